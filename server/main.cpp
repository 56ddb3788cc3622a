// halvern-server: the maker's service server for the app's start-up checks
// and web pages. `serve` answers HTTP; `admin` changes the data.
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Admin.h"
#include "HalvernServer.h"
#include "HalvernStore.h"

namespace {

// Exit statuses of serve.
constexpr int kExitFailed = 1;
// main returns this too, for a missing or unknown command.
constexpr int kExitUsage = 2;
constexpr int kExitPortInUse = 3;

void usage(std::ostream& out) {
    out << "usage: halvern-server serve [--host 127.0.0.1] [--port 8765] [--db FILE|postgresql://...]\n"
           "                            [--log FILE] [--log-max-bytes N] [--web-root DIR] [--threads N]\n"
           "                            [--header-timeout SECONDS] [--idle-timeout SECONDS]\n"
           "                            [--trusted-proxy ADDRESS[/BITS]]... [--cache-seconds 1]\n"
           "       halvern-server admin [--db FILE|postgresql://...] [--create] SUBCOMMAND ...\n"
           "                            (halvern-server admin help)\n"
           "--port 0 picks a free port. The first line on stdout is \"listening on HOST:PORT\".\n";
}

// Accepts v only if the whole string is one number within low and high, both included. stod stops
// at the first character it cannot use, so "80x" gives used = 2 against a size of 3 and is
// refused. Empty text and numbers too big for a double throw and return false; NaN fails both
// comparisons.
bool parseNumber(const std::string& v, double low, double high, double& out) {
    size_t used = 0;
    try {
        out = std::stod(v, &used);
    } catch (const std::exception&) {
        return false;
    }
    return used == v.size() && out >= low && out <= high;
}

// Thousands of open connections need as many descriptors as the system allows us.
void raiseDescriptorLimit() {
    rlimit r{};
    // Raises the soft limit to the hard one, which needs no privilege. A failure is ignored: the
    // server then runs with the limit it was given.
    if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
        r.rlim_cur = r.rlim_max;
        setrlimit(RLIMIT_NOFILE, &r);
    }
}

int serve(const std::vector<std::string>& args) {
    std::string host = "127.0.0.1";
    int port = 8765;
    std::string dbPath = "halvern-server.db";
    std::string logPath;
    double logMaxBytes = 64.0 * 1024 * 1024;
    halvern::ServerOptions options;
    halvern::StoreOptions storeOptions;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        static const char* known[] = {"--host",    "--port",    "--db",             "--log",
                                      "--web-root", "--threads", "--header-timeout", "--idle-timeout",
                                      "--log-max-bytes", "--trusted-proxy", "--cache-seconds"};
        bool isKnown = false;
        for (const char* k : known) isKnown = isKnown || a == k;
        if (i + 1 >= args.size() || !isKnown) {
            std::cerr << "serve: bad argument " << a << "\n";
            usage(std::cerr);
            return kExitUsage;
        }
        const std::string& v = args[++i];
        double number = 0;
        auto needNumber = [&](double low, double high) {
            if (parseNumber(v, low, high, number)) return true;
            std::cerr << "serve: bad value for " << a << ": " << v << "\n";
            return false;
        };
        if (a == "--host") host = v;
        if (a == "--db") dbPath = v;
        if (a == "--log") logPath = v;
        if (a == "--web-root") options.webRoot = v;
        if (a == "--trusted-proxy") {
            // Checked here so that a typo is a usage error, not a proxy trusted by accident.
            halvern::AddressSet check;
            if (!check.add(v)) {
                std::cerr << "serve: bad value for --trusted-proxy (an address or ADDRESS/BITS): " << v << "\n";
                return kExitUsage;
            }
            options.trustedProxies.push_back(v);
        }
        if (a == "--port") {
            if (!needNumber(0, 65535) || number != static_cast<int>(number)) return kExitUsage;
            port = static_cast<int>(number);
        }
        if (a == "--threads") {
            if (!needNumber(1, 256)) return kExitUsage;
            options.threads = static_cast<int>(number);
        }
        if (a == "--header-timeout") {
            if (!needNumber(0.1, 3600)) return kExitUsage;
            options.headerSeconds = number;
        }
        if (a == "--idle-timeout") {
            if (!needNumber(0.1, 86400)) return kExitUsage;
            options.idleSeconds = number;
        }
        if (a == "--cache-seconds") {
            if (!needNumber(0, 60)) return kExitUsage;
            storeOptions.cacheSeconds = number;
        }
        if (a == "--log-max-bytes") {
            if (!needNumber(0, 1e15)) return kExitUsage;
            logMaxBytes = number;
        }
    }

    std::unique_ptr<halvern::RequestLog> log;
    if (!logPath.empty()) {
        log = std::make_unique<halvern::RequestLog>(logPath, static_cast<size_t>(logMaxBytes));
        if (!log->ok()) {
            std::cerr << "serve: cannot open log " << logPath << ": " << std::strerror(errno) << "\n";
            return kExitFailed;
        }
    } else {
        log = std::make_unique<halvern::RequestLog>(std::cerr);
    }

    // One registry for the HTTP side and the store, shown at /metrics.
    halvern::Metrics metrics;
    options.metrics = &metrics;

    std::unique_ptr<halvern::HalvernStore> store;
    try {
        // A database connection for each request thread, so that threads add throughput.
        storeOptions.connections = static_cast<size_t>(options.threads);
        store = std::make_unique<halvern::HalvernStore>(dbPath, halvern::HalvernStore::Open::CreateIfMissing,
                                                        storeOptions);
    } catch (const std::exception& e) {
        std::cerr << "serve: " << e.what() << "\n";
        return kExitFailed;
    }

    // Ctrl-C and kill stop the server cleanly: the signals are taken by one
    // thread with sigwait, so the request threads never see them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);
    raiseDescriptorLimit();
    // Each connection's buffers are one 32 KiB block: mapped on their own, they go
    // back to the system when the connection closes, instead of staying in the
    // allocator's heaps after a flood of thousands.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024);

    halvern::HalvernServer server(*store, *log, options);
    std::string error;
    int bound = server.bind(host, port, &error);
    if (bound < 0) {
        std::cerr << "serve: " << error << "\n";
        return error.find(" is in use") != std::string::npos ? kExitPortInUse : kExitFailed;
    }
    std::cout << "listening on " << host << ":" << bound << std::endl;

    std::thread stopper([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        server.stop();
    });
    bool ok = server.run();
    // Wake the stopper if the server ended on its own; stopping twice is harmless.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    try {
        store->checkpoint();
    } catch (const std::exception& e) {
        std::cerr << "serve: checkpoint: " << e.what() << "\n";
    }
    return ok ? 0 : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        // Help that was asked for goes to stdout with status 0; a call without arguments is an
        // error, on stderr with status 2.
        usage(args.empty() ? std::cerr : std::cout);
        return args.empty() ? kExitUsage : 0;
    }
    std::string cmd = args[0];
    args.erase(args.begin());
    if (cmd == "serve") return serve(args);
    if (cmd == "admin") return halvern::runAdmin(args, std::cout, std::cerr);
    std::cerr << "unknown command " << cmd << "\n";
    usage(std::cerr);
    return kExitUsage;
}
