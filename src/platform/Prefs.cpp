#include "platform/Prefs.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <limits>
#include <optional>

#include "platform/Clock.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace tr {
namespace {

constexpr int kFormat = 1;
// The real file is a few KB. Far past that it is no preference file of ours, and reading
// and writing it back at every save would cost the player seconds and hundreds of MB.
constexpr std::size_t kMaxFileBytes = 1024 * 1024;
// Values sit two levels down; anything nested past this is a bomb, kept out of the tree.
constexpr int kMaxDepth = 32;

std::string timeStamp() { return clockText("%Y%m%d-%H%M%S", false); }

// Ints saturate: a value past the int range still says "very large" to the code that
// bounds it, instead of vanishing.
int saturate(long double n) {
    // The bounds are tested before the cast, as converting a value outside the int range is
    // undefined. 2^40 becomes 2147483647.
    if (n <= static_cast<long double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (n >= static_cast<long double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(n);
}

// An int as this program writes it, or as hand edits and other writers leave it: a whole
// number (1, 1.0, 2^40) or a string of decimal digits ("10", "-3").
std::optional<int> readInt(const Json& v) {
    // is_number_integer is true for unsigned numbers too. Those are read as 64-bit unsigned below,
    // so a value past the signed range saturates high instead of turning negative.
    if (v.is_number_integer() && !v.is_number_unsigned()) return saturate(static_cast<long double>(v.get<std::int64_t>()));
    if (v.is_number_unsigned()) return saturate(static_cast<long double>(v.get<std::uint64_t>()));
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (!std::isfinite(d) || d != std::trunc(d)) return std::nullopt;
        return saturate(d);
    }
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        // The index skips one sign. "-12" starts at 1, builds 1 and then 12, and is negated at the
        // end; an empty string, a lone sign or more than 40 digits is refused.
        size_t i = !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
        if (i == s.size() || s.size() - i > 40) return std::nullopt;
        long double n = 0;
        for (size_t k = i; k < s.size(); ++k) {
            if (s[k] < '0' || s[k] > '9') return std::nullopt;
            n = n * 10 + (s[k] - '0');
        }
        return saturate(s[0] == '-' ? -n : n);
    }
    return std::nullopt;
}

std::optional<float> readFloat(const Json& v) {
    // Whole numbers count as floats here, but unlike in readInt a string of digits does not.
    if (!v.is_number()) return std::nullopt;
    double d = v.get<double>();
    // Converting a double beyond the float range is undefined; such values are skipped.
    if (!std::isfinite(d) || std::fabs(d) > FLT_MAX) return std::nullopt;
    return static_cast<float>(d);
}

std::string shortDump(const Json& v) { return escapeForLog(dumpBounded(v, 60), 80); }

}  // namespace

SaveFailure failureOf(int errorCode) {
    switch (errorCode) {
    case 0: return SaveFailure::None;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG:
        return SaveFailure::DiskFull;
    case EROFS:
    case EACCES:
    case EPERM:
        return SaveFailure::ReadOnly;
    default: return SaveFailure::Other;
    }
}

PrefStore::PrefStore() = default;

PrefStore::PrefStore(std::string dataDir) : dataDir_(std::move(dataDir)) {
    // The path must be set before load, which reads it. A failure to make the folder is not
    // reported here; write tries again before each save.
    path_ = joinPath(dataDir_, "prefs.json");
    makeDirs(dataDir_);
    load();
}

void PrefStore::load() {
    for (const std::string& gone : removeStaleTemporaries(path_))
        logLine("prefs: cleared " + gone + ", left by an interrupted write");
    // A symlinked prefs.json is followed (the player may keep it elsewhere), and its writes
    // go beside the file it names; a dangling one reads as no file.
    if (auto target = resolveLinks(path_); target && *target != path_ && fileExists(*target))
        for (const std::string& gone : removeStaleTemporaries(*target))
            logLine("prefs: cleared " + gone + ", left by an interrupted write");
    if (!fileExists(path_)) return;
    std::string err;
    auto raw = readFile(path_, &err, kMaxFileBytes);
    if (!raw) {
        moveAside(err);
        return;
    }
    // A stray byte inside one string must not cost every other key.
    size_t replaced = 0;
    std::string text = replaceIllFormedUtf8(*raw, &replaced);
    // One number past a double or one value nested a hundred thousand deep costs that
    // key, not the file: both are kept as values no key type reads.
    JsonLimits limits;
    limits.maxDepth = kMaxDepth;
    limits.cutTooDeep = true;
    limits.keepHugeNumbers = true;
    auto parsed = parseJson(text, &err, limits);
    if (!parsed || !parsed->is_object()) {
        moveAside(text.empty() ? "empty file" : parsed ? "not a JSON object" : "not JSON");
        return;
    }
    if (replaced > 0)
        logLine("prefs: " + std::to_string(replaced) + " ill-formed UTF-8 byte(s) in " + path_ + " read as U+FFFD");
    const Json& root = *parsed;
    const Json* format = member(root, "format");
    // 1, 1.0 and "1" all say format 1; anything else may be a newer program's file, which
    // is kept aside rather than half-read.
    std::optional<int> formatNo = format ? readInt(*format) : std::nullopt;
    if (!formatNo || *formatNo != kFormat) {
        moveAside("not a preference file of format 1");
        return;
    }
    auto section = [&](const char* name) -> const Json* {
        const Json* s = member(root, name);
        if (s && !s->is_object()) {
            logLine(std::string("prefs: section \"") + name + "\" is not an object (" + shortDump(*s) + "): read as empty");
            return nullptr;
        }
        return s;
    };
    // Each key is salvaged on its own: one odd value costs that key and nothing else.
    auto unreadable = [](const char* type, const std::string& key, const Json& v) {
        logLine(std::string("prefs: ") + type + " " + escapeForLog(key, 60) + " unreadable (" + shortDump(v) + "): skipped");
    };
    if (const Json* ints = section("int"))
        for (auto it = ints->begin(); it != ints->end(); ++it) {
            if (auto n = readInt(it.value())) values_[it.key()] = *n;
            else unreadable("int", it.key(), it.value());
        }
    if (const Json* floats = section("float"))
        for (auto it = floats->begin(); it != floats->end(); ++it) {
            if (auto f = readFloat(it.value())) values_[it.key()] = *f;
            else unreadable("float", it.key(), it.value());
        }
    if (const Json* strings = section("string"))
        for (auto it = strings->begin(); it != strings->end(); ++it) {
            if (it.value().is_string()) values_[it.key()] = it.value().get<std::string>();
            else unreadable("string", it.key(), it.value());
        }
    // Written in this program's form (one key a line, bad bytes as U+FFFD) a file just under
    // the bound can come out over it, and the next start would refuse what this one saved:
    // the store never holds more than it can write and read back.
    if (serialize().size() > kMaxFileBytes) {
        values_.clear();
        moveAside("larger than " + sizeText(kMaxFileBytes) + " once written");
    }
}

void PrefStore::moveAside(const std::string& reason) {
    std::string base = path_ + ".corrupt-" + timeStamp();
    std::string dest = base;
    // Two moves within one second share a time stamp, so the names go on with "-2", "-3" up to
    // "-999". The check matters because rename would silently replace an existing file.
    for (int i = 2; fileExists(dest) && i < 1000; ++i) dest = base + "-" + std::to_string(i);
    if (!fileExists(dest) && std::rename(path_.c_str(), dest.c_str()) == 0) {
        logLine("prefs: " + path_ + " unreadable (" + reason + "), moved to " + dest + ", starting empty");
    } else {
        logLine("prefs: " + path_ + " unreadable (" + reason + ") and could not be moved aside, starting empty");
    }
}

bool PrefStore::hasKey(const std::string& key) const { return values_.count(key) > 0; }

int PrefStore::getInt(const std::string& key, int def) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    // The stored type must match: a key set as a float gives the default here, without conversion.
    const int* v = std::get_if<int>(&it->second);
    return v ? *v : def;
}

float PrefStore::getFloat(const std::string& key, float def) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    const float* v = std::get_if<float>(&it->second);
    return v ? *v : def;
}

std::string PrefStore::getString(const std::string& key, const std::string& def) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    const std::string* v = std::get_if<std::string>(&it->second);
    return v ? *v : def;
}

void PrefStore::set(const std::string& key, Value v) {
    auto it = values_.find(key);
    // Type and value are both compared, so float 1 over int 1 is a change. NaN never equals
    // itself, so setting it again marks the store dirty each time.
    if (it != values_.end() && it->second == v) return;
    values_[key] = std::move(v);
    dirty_ = true;
}

void PrefStore::setInt(const std::string& key, int value) { set(key, value); }
void PrefStore::setFloat(const std::string& key, float value) { set(key, value); }
void PrefStore::setString(const std::string& key, const std::string& value) { set(key, value); }

void PrefStore::deleteKey(const std::string& key) {
    if (values_.erase(key) > 0) dirty_ = true;
}

void PrefStore::deleteAll() {
    // Tested before the clear, as emptying an empty store needs no write.
    if (!values_.empty()) dirty_ = true;
    values_.clear();
}

std::string PrefStore::serialize() const {
    Json ints = Json::object(), floats = Json::object(), strings = Json::object();
    for (const auto& [key, v] : values_) {
        // JSON has no NaN or infinity, so such a float is written as null, which load logs and
        // skips; the key is then missing after a reload.
        if (const int* i = std::get_if<int>(&v)) ints[key] = *i;
        else if (const float* f = std::get_if<float>(&v)) floats[key] = std::isfinite(*f) ? Json(*f) : Json();
        else strings[key] = std::get<std::string>(v);
    }
    Json root = {{"format", kFormat}, {"int", ints}, {"float", floats}, {"string", strings}};
    // Strings are bytes to the game; ill-formed UTF-8 must not stop the write, so such
    // bytes are written as U+FFFD.
    return root.dump(1, '\t', false, Json::error_handler_t::replace) + "\n";
}

// Writes even when nothing has changed, and logs every failure.
bool PrefStore::save() { return write(true); }

bool PrefStore::flushIfDirty() { return dirty_ ? write(false) : true; }

bool PrefStore::write(bool explicitCall) {
    if (path_.empty()) {
        dirty_ = false;
        return true;
    }
    makeDirs(dataDir_);
    std::string err;
    int code = 0;
    if (!writeFileAtomic(path_, serialize(), &err, &code)) {
        if (explicitCall || !failureLogged_) logLine("prefs: save failed: " + err);
        failureLogged_ = true;
        lastFailure_ = failureOf(code);
        return false;
    }
    failureLogged_ = false;
    lastFailure_ = SaveFailure::None;
    dirty_ = false;
    return true;
}

}  // namespace tr
