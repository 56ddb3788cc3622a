// Every key of the preference store with its type and its default, declared once; the
// components read and write the store through these. Keys beginning with "set" are the
// player's settings, "rec" records and counters.
#pragma once

#include <string>

namespace tr {

struct IntPref {
    std::string key;
    int fallback;  // what an absent key reads as, and what writeDefault() stores

    int get() const;
    int get(int fallbackHere) const;
    void set(int value) const;
    bool stored() const;
    // Stores the default unless the key is there already.
    void writeDefault() const;
};

struct StringPref {
    std::string key;
    std::string fallback;

    std::string get() const;
    void set(const std::string& value) const;
    bool stored() const;
    void writeDefault() const;
};

namespace pref {

// The computer's strength 0, 1, 2.
inline const IntPref setStageLv{"setStageLv", 1};
// 0: the squares of every finished game are stored, 1: of won games only.
inline const IntPref setSaveMode{"setSaveMode", 1};
// 0: the player's legal cells are tinted.
inline const IntPref setPutMode{"setPutMode", 1};
// 0: the stage's opened squares are tinted on the board.
inline const IntPref setOpenMode{"setOpenMode", 1};
// 0: sound on, any other value off.
inline const IntPref setBgmFlag{"setBgmFlag", 0};
// The device identifier (16 characters), made at the first start.
inline const StringPref setUUIDmock{"setUUIDmock", ""};
// Written once at the first start, not read.
inline const IntPref recReviewCnt{"recReviewCnt", 1};
// Review calls still to go.
inline const IntPref recReviewPlayCnt{"recReviewPlayCnt", 5};
// Completed review flows.
inline const IntPref setReviewCnt{"setReviewCnt", 0};
// The tracking reminder's counter, and whether its longer interval was chosen ("True"/"False").
inline const IntPref recAttCnt{"recAttCnt", 0};
inline const StringPref recAttExtend{"recAttExtend", "False"};

// A stage's 64 opened flags joined by "," (all "0" at first), and their count (64 = complete).
StringPref recOpenPoint(int stage);
IntPref recOpenCnt(int stage);

}  // namespace pref
}  // namespace tr
