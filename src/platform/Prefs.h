// The preference store: typed keys (int, float, string) in one JSON file, prefs.json in
// the data folder. A key has one type; reading it as another type gives the default.
// Changes are kept in memory and written by save(), or by flushIfDirty() which the
// engine calls at the end of every frame. Every write replaces the file atomically.
#pragma once

#include <map>
#include <string>
#include <variant>

namespace tr {

// Why a write did not reach the disk, as far as the player can act on it.
enum class SaveFailure { None, DiskFull, ReadOnly, Other };
// The failure an errno names (0: none).
SaveFailure failureOf(int errorCode);

class PrefStore {
public:
    // Memory only: nothing is read or written; save() succeeds at once.
    PrefStore();
    // Loads dataDir/prefs.json, creating the folder if missing, and clears temporary files
    // that interrupted writes left. Odd values are salvaged key by key (a whole number
    // written as 1.0 or "10" is that int, ill-formed UTF-8 reads as U+FFFD, a section of the
    // wrong type reads as empty) and what cannot be read is logged once by key and skipped.
    // Only a file that cannot be read at all (not JSON, not a regular file, another format)
    // is moved aside (prefs.json.corrupt-<time>) with one log line, and the store starts empty.
    // So is a file over 1 MB (the real one is a few KB). A value nested past 32 levels or a
    // number beyond a double is one unreadable key.
    explicit PrefStore(std::string dataDir);

    bool hasKey(const std::string& key) const;
    int getInt(const std::string& key, int def = 0) const;
    float getFloat(const std::string& key, float def = 0.0f) const;
    std::string getString(const std::string& key, const std::string& def = "") const;

    // Setting a key of another type replaces it with the new type.
    void setInt(const std::string& key, int value);
    void setFloat(const std::string& key, float value);
    void setString(const std::string& key, const std::string& value);
    void deleteKey(const std::string& key);
    void deleteAll();

    // Writes the store to disk now. False (with a log line) when the file cannot be written;
    // the changes stay in memory and dirty.
    bool save();
    // save() when something changed since the last successful write; true otherwise.
    bool flushIfDirty();
    bool dirty() const { return dirty_; }
    // Why the last write failed; None once one succeeded.
    SaveFailure lastFailure() const { return lastFailure_; }
    // The file, or "" for a memory-only store.
    const std::string& path() const { return path_; }

    // The file's content as save() would write it.
    std::string serialize() const;

private:
    using Value = std::variant<int, float, std::string>;
    void load();
    void moveAside(const std::string& reason);
    void set(const std::string& key, Value v);
    bool write(bool explicitCall);

    std::string dataDir_;
    std::string path_;
    std::map<std::string, Value> values_;
    bool dirty_ = false;
    // Failed end-of-frame writes are logged once until a write succeeds again, not every frame.
    bool failureLogged_ = false;
    SaveFailure lastFailure_ = SaveFailure::None;
};

}  // namespace tr
