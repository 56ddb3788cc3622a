#include "platform/Prefs.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <limits>

#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Paths.h"

namespace tr {
namespace {

constexpr int kFormat = 1;

std::string timeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm {};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

bool readInt(const Json& v, int& out) {
    if (v.is_number_integer() && !v.is_number_unsigned()) {
        auto n = v.get<std::int64_t>();
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) return false;
        out = static_cast<int>(n);
        return true;
    }
    if (v.is_number_unsigned()) {
        auto n = v.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return false;
        out = static_cast<int>(n);
        return true;
    }
    return false;
}

bool readFloat(const Json& v, float& out) {
    if (!v.is_number()) return false;
    double d = v.get<double>();
    // Converting a double beyond the float range is undefined; such values are skipped.
    if (!std::isfinite(d) || std::fabs(d) > FLT_MAX) return false;
    out = static_cast<float>(d);
    return true;
}

}  // namespace

PrefStore::PrefStore() = default;

PrefStore::PrefStore(std::string dataDir) : dataDir_(std::move(dataDir)) {
    path_ = joinPath(dataDir_, "prefs.json");
    makeDirs(dataDir_);
    load();
}

void PrefStore::load() {
    if (!fileExists(path_)) return;
    std::string err;
    auto text = readFile(path_, &err);
    if (!text) {
        moveAside(err);
        return;
    }
    auto parsed = parseJson(*text, &err);
    if (!parsed) {
        moveAside(text->empty() ? "empty file" : "not JSON");
        return;
    }
    const Json& root = *parsed;
    const Json* format = member(root, "format");
    int formatNo = 0;
    if (!root.is_object() || !format || !readInt(*format, formatNo) || formatNo != kFormat) {
        moveAside("not a preference file of format 1");
        return;
    }
    const Json* sections[3] = {member(root, "int"), member(root, "float"), member(root, "string")};
    for (const Json* s : sections) {
        if (s && !s->is_object()) {
            moveAside("a section is not an object");
            return;
        }
    }
    // A value of the wrong type is skipped on its own; the rest of the file still counts.
    if (sections[0])
        for (auto it = sections[0]->begin(); it != sections[0]->end(); ++it) {
            int n;
            if (readInt(it.value(), n)) values_[it.key()] = n;
        }
    if (sections[1])
        for (auto it = sections[1]->begin(); it != sections[1]->end(); ++it) {
            float f;
            if (readFloat(it.value(), f)) values_[it.key()] = f;
        }
    if (sections[2])
        for (auto it = sections[2]->begin(); it != sections[2]->end(); ++it) {
            if (it.value().is_string()) values_[it.key()] = it.value().get<std::string>();
        }
}

void PrefStore::moveAside(const std::string& reason) {
    std::string base = path_ + ".corrupt-" + timeStamp();
    std::string dest = base;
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
    if (!values_.empty()) dirty_ = true;
    values_.clear();
}

std::string PrefStore::serialize() const {
    Json ints = Json::object(), floats = Json::object(), strings = Json::object();
    for (const auto& [key, v] : values_) {
        if (const int* i = std::get_if<int>(&v)) ints[key] = *i;
        else if (const float* f = std::get_if<float>(&v)) floats[key] = std::isfinite(*f) ? Json(*f) : Json();
        else strings[key] = std::get<std::string>(v);
    }
    Json root = {{"format", kFormat}, {"int", ints}, {"float", floats}, {"string", strings}};
    // Strings are bytes to the game; ill-formed UTF-8 must not stop the write, so such
    // bytes are written as U+FFFD.
    return root.dump(1, '\t', false, Json::error_handler_t::replace) + "\n";
}

bool PrefStore::save() { return write(true); }

bool PrefStore::flushIfDirty() { return dirty_ ? write(false) : true; }

bool PrefStore::write(bool explicitCall) {
    if (path_.empty()) {
        dirty_ = false;
        return true;
    }
    makeDirs(dataDir_);
    std::string err;
    if (!writeFileAtomic(path_, serialize(), &err)) {
        if (explicitCall || !failureLogged_) logLine("prefs: save failed: " + err);
        failureLogged_ = true;
        return false;
    }
    failureLogged_ = false;
    dirty_ = false;
    return true;
}

}  // namespace tr
