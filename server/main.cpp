// halvern-server: the maker's service server for the app's start-up checks
// and web pages. `serve` answers HTTP; `admin` changes the data.
#include <signal.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Admin.h"
#include "HalvernServer.h"
#include "HalvernStore.h"

namespace {

void usage(std::ostream& out) {
    out << "usage: halvern-server serve [--host 127.0.0.1] [--port 8765] [--db FILE] [--log FILE]\n"
           "                            [--web-root DIR]   (a built web game, served under /play/)\n"
           "       halvern-server admin [--db FILE] SUBCOMMAND ...   (halvern-server admin help)\n"
           "--port 0 picks a free port. The first line on stdout is \"listening on HOST:PORT\".\n";
}

int serve(const std::vector<std::string>& args) {
    std::string host = "127.0.0.1";
    int port = 8765;
    std::string dbPath = "halvern-server.db";
    std::string logPath;
    halvern::ServerOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (i + 1 >= args.size() || (a != "--host" && a != "--port" && a != "--db" && a != "--log" && a != "--web-root")) {
            std::cerr << "serve: bad argument " << a << "\n";
            usage(std::cerr);
            return 2;
        }
        const std::string& v = args[++i];
        if (a == "--host") host = v;
        if (a == "--db") dbPath = v;
        if (a == "--log") logPath = v;
        if (a == "--web-root") options.webRoot = v;
        if (a == "--port") {
            size_t used = 0;
            try {
                port = std::stoi(v, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            if (used != v.size() || port < 0 || port > 65535) {
                std::cerr << "serve: bad port " << v << "\n";
                return 2;
            }
        }
    }

    std::unique_ptr<std::ofstream> logFile;
    std::ostream* logOut = &std::cerr;
    if (!logPath.empty()) {
        logFile = std::make_unique<std::ofstream>(logPath, std::ios::app);
        if (!*logFile) {
            std::cerr << "serve: cannot open log " << logPath << "\n";
            return 1;
        }
        logOut = logFile.get();
    }

    std::unique_ptr<halvern::HalvernStore> store;
    try {
        store = std::make_unique<halvern::HalvernStore>(dbPath);
    } catch (const std::exception& e) {
        std::cerr << "serve: " << e.what() << "\n";
        return 1;
    }

    // Ctrl-C and kill stop the server cleanly: the signals are taken by one
    // thread with sigwait, so the request threads never see them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    halvern::RequestLog log(*logOut);
    halvern::HalvernServer server(*store, log, options);
    std::string error;
    int bound = server.bind(host, port, &error);
    if (bound < 0) {
        std::cerr << "serve: " << error << "\n";
        return 1;
    }
    std::cout << "listening on " << host << ":" << bound << std::endl;

    std::thread stopper([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        server.stop();
    });
    bool ok = server.run();
    // Wake the stopper if the server ended on its own.
    if (stopper.joinable()) {
        pthread_kill(stopper.native_handle(), SIGTERM);
        stopper.join();
    }
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        usage(args.empty() ? std::cerr : std::cout);
        return args.empty() ? 2 : 0;
    }
    std::string cmd = args[0];
    args.erase(args.begin());
    if (cmd == "serve") return serve(args);
    if (cmd == "admin") return halvern::runAdmin(args, std::cout, std::cerr);
    std::cerr << "unknown command " << cmd << "\n";
    usage(std::cerr);
    return 2;
}
