// Files and folders the program keeps. Every path is a folder joined with a fixed file
// name; nothing here takes a file name from outside input.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tr {

// $XDG_DATA_HOME/tamble-reversi, else ~/.local/share/tamble-reversi.
std::string defaultDataDir();
// $XDG_CACHE_HOME/tamble-reversi, else ~/.cache/tamble-reversi.
std::string defaultCacheDir();

// The folder that holds the program's assets/ and config/: the program's own folder in a
// build tree, else the data folder of the install prefix the program was installed to
// (<prefix>/share/tamble-reversi beside <prefix>/bin). programDir when neither has them.
std::string appResourceDir(const std::string& programDir);

// dir + "/" + name, without doubling a trailing slash.
std::string joinPath(const std::string& dir, std::string_view name);

// Creates the folder and its missing parents; true when it exists as a folder afterwards.
bool makeDirs(const std::string& dir);
// True when the file is gone afterwards (a missing file is no failure).
bool removeFile(const std::string& path);
// True for an existing file or folder.
bool fileExists(const std::string& path);
// The whole content of a regular file; none when it is missing, no regular file, unreadable
// or longer than maxBytes (read no further than that). A named pipe or device is refused
// without blocking on it.
std::optional<std::string> readFile(const std::string& path, std::string* error = nullptr,
                                    std::size_t maxBytes = static_cast<std::size_t>(-1));
// "1 MB", "300 KB", "12 bytes": a size for a message.
std::string sizeText(std::size_t bytes);

// Replaces the file so that a crash at any moment leaves either the old or the new content:
// the bytes go to a temporary file of a unique name in the same folder (path + ".tmp-XXXXXX"),
// are flushed to the disk, and the temporary file is renamed over the old one; then the
// folder entry is flushed too. On failure the old file is untouched, the temporary file is
// gone, `error` (when given) says why and `errorCode` gets the errno of the step that failed.
// A path that is a symbolic link is written through to the file it names (the temporary
// file beside that file), so the link stays; a link to a missing folder is replaced.
bool writeFileAtomic(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                     int* errorCode = nullptr);

// Where the chain of symbolic links at `path` ends (relative links read from their own
// folder); `path` itself when it is no link. None for a loop or a chain over 40 links.
std::optional<std::string> resolveLinks(const std::string& path);

// Clears what interrupted writes of `path` left behind: temporary files, symlinks and
// folders named path + ".tmp" or path + ".tmp-XXXXXX". Call it only while owning the folder,
// as another writer's temporary file would go too. Returns what was cleared, for the log.
std::vector<std::string> removeStaleTemporaries(const std::string& path);

// Whether the folder takes a new file now: 0 when a few KB could be written there (the file,
// .write-probe.tmp-XXXXXX, is removed again), else the errno that stopped it (EROFS, EACCES,
// ENOSPC, ...). Call it only while owning the folder. The write faults of tests apply (to
// dir + "/.write-probe").
int folderWriteError(const std::string& dir);

// Tests make writes fail: while set, writeFileAtomic (and folderWriteError) asks it about
// each target path and fails with the errno it returns (0 = write normally).
void setWriteFaultForTests(std::function<int(const std::string& path)> fault);

}  // namespace tr
