/*
 * Ties each preference key to its type and default, and passes every read and write to the one
 * store in services(). That store must be set before these methods run.
 */
#include "common/PrefKeys.h"

#include "common/BoardSize.h"
#include "platform/Prefs.h"
#include "platform/Services.h"

namespace tr {
namespace {

PrefStore& store() { return *services().prefs; }

std::string zeroRecord() {
    std::string text;
    // Only the first flag goes without a comma, giving 64 zeros and 63 commas.
    for (int i = 0; i < kCellCount; ++i) text += i ? ",0" : "0";
    return text;
}

}  // namespace

int IntPref::get() const { return store().getInt(key, fallback); }
int IntPref::get(int fallbackHere) const { return store().getInt(key, fallbackHere); }
void IntPref::set(int value) const { store().setInt(key, value); }
bool IntPref::stored() const { return store().hasKey(key); }
// Tests for the key, not its value, so a choice the player stored survives later starts.
void IntPref::writeDefault() const {
    if (!stored()) set(fallback);
}

std::string StringPref::get() const { return store().getString(key, fallback); }
void StringPref::set(const std::string& value) const { store().setString(key, value); }
bool StringPref::stored() const { return store().hasKey(key); }
void StringPref::writeDefault() const {
    if (!stored()) set(fallback);
}

namespace pref {

// The stage number is part of the stored key, as in "recOpenPoint3"; changing the format would
// orphan saved progress.
StringPref recOpenPoint(int stage) { return {"recOpenPoint" + std::to_string(stage), zeroRecord()}; }
IntPref recOpenCnt(int stage) { return {"recOpenCnt" + std::to_string(stage), 0}; }

}  // namespace pref
}  // namespace tr
