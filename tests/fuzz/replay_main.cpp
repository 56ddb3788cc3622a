// Runs a fuzz target without libFuzzer, as an ordinary test: every file of the folders
// given (the committed corpus and the generated seeds) once, then a short run of mutations
// of the smaller ones (bytes flipped, set, cut, doubled, spliced from another input),
// TR_FUZZ_RUNS of them (300 by default) from a fixed seed (TR_FUZZ_SEED), so that a failure
// comes back the same on the next run. An input that fails, or runs longer than
// TR_FUZZ_TIMEOUT seconds (30 by default), is written to $TMPDIR/fuzz-failed-<target>
// before the program dies, to be replayed on its own.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// The sanitizers end the program without a signal; this is how they say so first.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

// Only inputs this small are mutated: the large seeds are there to be read once each.
constexpr size_t kMutateUpTo = 16 * 1024;

using Bytes = std::vector<std::uint8_t>;

// What runs now, where it goes should it fail (set up before any run, so that the handler
// only writes).
const Bytes* current = nullptr;
char failedPath[4096];

void keepCurrent() {
    if (!current) return;
    int fd = ::open(failedPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    size_t done = 0;
    while (done < current->size()) {
        ssize_t n = ::write(fd, current->data() + done, current->size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    static const char said[] = "\nfuzz replay: the failing input is kept in ";
    [[maybe_unused]] ssize_t a = ::write(2, said, sizeof said - 1);
    [[maybe_unused]] ssize_t b = ::write(2, failedPath, std::strlen(failedPath));
    [[maybe_unused]] ssize_t c = ::write(2, "\n", 1);
}

void onFatalSignal(int sig) {
    keepCurrent();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

unsigned timeoutSeconds = 30;

void run(const Bytes& input) {
    current = &input;
    ::alarm(timeoutSeconds);
    LLVMFuzzerTestOneInput(input.data(), input.size());
    ::alarm(0);
    current = nullptr;
}

Bytes mutate(const Bytes& from, const std::vector<Bytes>& pool, std::mt19937& rng) {
    Bytes b = from;
    auto below = [&](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(rng() % n); };
    static const std::uint8_t kTokens[] = {0, 0xff, 0x80, 0xc3, '"', '\\', '{', '}', '[', ']', ',', ':', '<',
                                           '>', '/', '\n', ' ', '-', '.', 'e', '0', '9', '#'};
    const int steps = 1 + static_cast<int>(rng() % 4);
    for (int s = 0; s < steps; ++s) {
        const size_t at = below(b.size() + 1);
        switch (rng() % 6) {
        case 0:
            if (!b.empty()) b[below(b.size())] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
            break;
        case 1:
            if (!b.empty()) b[below(b.size())] = kTokens[below(sizeof kTokens)];
            break;
        case 2:
            b.insert(b.begin() + static_cast<long>(at), kTokens[below(sizeof kTokens)]);
            break;
        case 3: {  // cut a piece out, or the end off
            const size_t n = std::min(b.size() - std::min(at, b.size()), 1 + below(64));
            b.erase(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
            break;
        }
        case 4: {  // a piece of itself again, as nesting and repeats grow
            if (b.empty()) break;
            const size_t from = below(b.size()), n = std::min(b.size() - from, 1 + below(256));
            Bytes piece(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + n));
            for (int k = 1 + static_cast<int>(rng() % 8); k > 0; --k)
                b.insert(b.begin() + static_cast<long>(at), piece.begin(), piece.end());
            break;
        }
        default: {  // a piece of another input
            const Bytes& other = pool[below(pool.size())];
            if (other.empty()) break;
            const size_t from = below(other.size()), n = std::min(other.size() - from, 1 + below(512));
            b.insert(b.begin() + static_cast<long>(at), other.begin() + static_cast<long>(from),
                     other.begin() + static_cast<long>(from + n));
            break;
        }
        }
    }
    return b;
}

long envNumber(const char* name, long fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    long n = std::strtol(v, &end, 10);
    return end && *end == '\0' && n >= 0 ? n : fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string target = std::filesystem::path(argv[0]).filename().string();
    const char* tmp = std::getenv("TMPDIR");
    std::snprintf(failedPath, sizeof failedPath, "%s/fuzz-failed-%s", tmp && *tmp ? tmp : "/tmp", target.c_str());
    for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGALRM}) ::signal(sig, onFatalSignal);
    timeoutSeconds = static_cast<unsigned>(envNumber("TR_FUZZ_TIMEOUT", 30));
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(keepCurrent);

    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        for (auto& e : std::filesystem::recursive_directory_iterator(argv[i], ec))
            if (e.is_regular_file()) files.push_back(e.path());
    }
    // The same order on every machine, so that the mutations are the same too.
    std::sort(files.begin(), files.end());
    std::vector<Bytes> small;
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        run(bytes);
        if (bytes.size() <= kMutateUpTo) small.push_back(std::move(bytes));
    }
    const long runs = small.empty() ? 0 : envNumber("TR_FUZZ_RUNS", 300);
    std::mt19937 rng(static_cast<std::uint32_t>(envNumber("TR_FUZZ_SEED", 1)));
    for (long i = 0; i < runs; ++i) run(mutate(small[static_cast<size_t>(i) % small.size()], small, rng));
    std::printf("replayed %zu inputs and %ld mutations of them\n", files.size(), runs);
    return files.empty() ? 1 : 0;
}
