// Progress of all stages: loads every stage's opened squares at start-up and writes the
// setting defaults; carries the main background music.
#pragma once

#include <vector>

#include "platform/Audio.h"

namespace tr {

class DataMng : public Component {
public:
    static inline CompRef<DataMng> mng;
    static inline std::string Area;
    static inline CompRef<AudioSource> mainBgm;
    static inline ObjRef mainBgmObj;
    static inline const int stgCnt = 16;
    // openPoint[stage][cell], 1 = opened.
    static inline std::vector<std::vector<int>> openPoint = std::vector<std::vector<int>>(16, std::vector<int>(64, 0));

    void Awake() override;

    // The stored count of a stage's opened squares, read within 0..64: a count edited or
    // damaged past either end is taken as that end, so nothing adds to a huge number.
    static int OpenCnt(int stage);
};

}  // namespace tr
