// Start-up cost of the built-in service: the server alone (a new database, seeded, and an
// existing one), and a headless boot to its first frame with the built-in service against
// one whose service address is configured, so the difference is what the service adds
// before the first frame.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/App.h"
#include "platform/Log.h"
#include "server/Embedded.h"

namespace tr {
namespace {

std::string tempDir() {
    char tmpl[] = "/tmp/tr-bench-startup-XXXXXX";
    const char* d = ::mkdtemp(tmpl);
    return d ? d : "/tmp";
}

void BM_EmbeddedServerStartNewDatabase(benchmark::State& state) {
    const std::string dir = tempDir();
    int n = 0;
    for (auto _ : state) {
        halvern::EmbeddedServer server;
        std::string err;
        if (!server.start(dir + "/db" + std::to_string(n++) + ".db", &err)) state.SkipWithError(err.c_str());
        server.stop();
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_EmbeddedServerStartNewDatabase)->Unit(benchmark::kMillisecond);

void BM_EmbeddedServerStartExistingDatabase(benchmark::State& state) {
    const std::string dir = tempDir();
    {
        halvern::EmbeddedServer seed;
        seed.start(dir + "/db.db", nullptr);
    }
    for (auto _ : state) {
        halvern::EmbeddedServer server;
        std::string err;
        if (!server.start(dir + "/db.db", &err)) state.SkipWithError(err.c_str());
        server.stop();
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_EmbeddedServerStartExistingDatabase)->Unit(benchmark::kMillisecond);

// Boot (settings, services, assets, the boot scene) and the first frame, headless.
void bootToFirstFrame(benchmark::State& state, bool builtIn) {
    setLogToStderr(false);
    const std::string dir = tempDir();
    for (auto _ : state) {
        AppOptions o;
        o.headless = true;
        o.dataDir = dir + "/data";
        o.cacheDir = dir + "/cache";
        if (!builtIn) o.serviceUrl = "http://127.0.0.1:9";
        App app(o, TR_BINARY_DIR);
        if (app.boot() != 0) {
            state.SkipWithError(app.error().c_str());
            break;
        }
        app.frame();
        state.PauseTiming();
        app.shutdown();
        state.ResumeTiming();
    }
    std::filesystem::remove_all(dir);
}
void BM_BootToFirstFrameBuiltInService(benchmark::State& state) { bootToFirstFrame(state, true); }
void BM_BootToFirstFrameConfiguredService(benchmark::State& state) { bootToFirstFrame(state, false); }
BENCHMARK(BM_BootToFirstFrameBuiltInService)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BootToFirstFrameConfiguredService)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tr

BENCHMARK_MAIN();
