/*
 * Builds the two-line notice texts: each public function supplies its own first line and takes the
 * second from causeLine, so the same failure gives the same advice in both.
 */
#include "progress/SaveNotice.h"

namespace tr {
namespace {

// The second line: what the player can do about it.
std::string causeLine(bool japanese, SaveFailure why) {
    switch (why) {
    case SaveFailure::DiskFull:
        return japanese ? "空き容量をご確認ください。" : "Please check the free disk space.";
    case SaveFailure::ReadOnly:
        return japanese ? "保存先のフォルダに書き込めません。" : "The data folder cannot be written to.";
    // Catches every cause without its own case, so the second line is never empty.
    default:
        return japanese ? "保存を続けて試みます。" : "The game keeps trying to save it.";
    }
}

}  // namespace

std::string resultNotSavedText(bool japanese, SaveFailure why) {
    return std::string(japanese ? "この結果を保存できませんでした。" : "This result could not be saved.") + "\n" +
           causeLine(japanese, why);
}

std::string progressNotSavedText(bool japanese, SaveFailure why) {
    return std::string(japanese ? "進行状況を保存できません。" : "Progress cannot be saved.") + "\n" +
           causeLine(japanese, why);
}

}  // namespace tr
