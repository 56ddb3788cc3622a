// The service server inside another program: the game runs it on a loopback
// port when no service address is configured. Nothing of the HTTP or database
// libraries shows through this header.
#pragma once

#include <memory>
#include <string>

namespace halvern {

struct EmbeddedOptions {
    // A built web game served under /play/; empty: none.
    std::string webRoot;
    // Request log, appended to and rotated at 4 MiB; empty: requests are not logged.
    std::string logPath;
    // Loopback port; 0: a free one the system picks.
    int port = 0;
};

class HalvernStore;

// What the server serves from: its file, a new file in place of a damaged one (kept beside
// it as NAME.corrupt-<time>), or, when the folder cannot be written, a database in memory.
struct DatabaseState {
    enum Kind { File, Reseeded, Memory } kind = File;
    // What happened and why, for the log; "" for File.
    std::string note;
};

class EmbeddedServer {
public:
    EmbeddedServer();
    ~EmbeddedServer();  // stops the server
    EmbeddedServer(const EmbeddedServer&) = delete;
    EmbeddedServer& operator=(const EmbeddedServer&) = delete;

    // Opens the SQLite database at dbPath (created and seeded when new) and serves it on
    // 127.0.0.1. A database that cannot be used does not stop it (database() says what it
    // serves instead). On failure (no port, no web root, no log) returns false and, when
    // error is not null, says why. Starting a running server fails.
    bool start(const std::string& dbPath, std::string* error, const EmbeddedOptions& options = {});
    // What the last start serves from.
    const DatabaseState& database() const { return database_; }
    // The bound port while running; 0 otherwise.
    int port() const;
    bool running() const { return port() != 0; }
    // Finishes the requests in flight, then closes the database. Safe to call twice.
    void stop();

private:
    std::unique_ptr<HalvernStore> openStore(const std::string& dbPath);
    struct Impl;
    std::unique_ptr<Impl> impl_;
    DatabaseState database_;
};

}  // namespace halvern
