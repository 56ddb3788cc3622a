// Progress of all stages: loads every stage's opened squares at start-up and writes the
// setting defaults; carries the main background music.
#pragma once

#include <vector>

#include "common/BoardSize.h"
#include "platform/Audio.h"

namespace tr {

class DataMng : public Component {
public:
    // Class-wide statics: their first values, and the reset to them, are in DataMng.cpp.
    static CompRef<DataMng> mng;
    static std::string Area;
    static CompRef<AudioSource> mainBgm;
    static ObjRef mainBgmObj;
    static inline const int stgCnt = 16;
    // openPoint[stage][cell], 1 = opened.
    static std::vector<std::vector<int>> openPoint;

    void Awake() override;

    // The stored count of a stage's opened squares, read within 0..64: a count edited or
    // damaged past either end is taken as that end, so nothing adds to a huge number.
    static int OpenCnt(int stage);
};

}  // namespace tr
