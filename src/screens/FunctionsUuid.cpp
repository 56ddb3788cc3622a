// The device identifier drawn by the shell at first start.
#include <string_view>

#include "platform/Random.h"
#include "screens/CmnMng.h"
#include "screens/Functions.h"

namespace tr {

void Functions::makeUUID() {
    static constexpr std::string_view alphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string id;
    for (int i = 0; i < 16; ++i) id += alphabet[randomRange(0, static_cast<int>(alphabet.size()))];
    CmnMng::UUID = id;
}

}  // namespace tr
