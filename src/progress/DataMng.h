// Progress of all stages: loads every stage's opened squares at start-up and writes the
// setting defaults; carries the main background music.
#pragma once

#include <vector>

#include "platform/Engine.h"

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
};

}  // namespace tr
