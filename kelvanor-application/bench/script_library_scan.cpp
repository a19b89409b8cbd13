// Scanning a script library of 2,000 scripts in 40 folders: the lock, the
// recovery pass and reading every source.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "kelvanor-application/scripts/library_writes.hpp"

namespace {

namespace fs = std::filesystem;

// Writes a script library into a temporary directory and times scan_script_library over it. The
// constructor creates 40 folders of 50 files and the destructor removes the whole tree, so the
// benchmark, which holds it as a local, builds it before timing and cleans up on every return
// path.
struct Library {
    Library() {
        char pattern[] = "/tmp/kelvanor-scan-XXXXXX";
        root = ::mkdtemp(pattern);
        const std::string body(1500, 'x');
        for (int folder = 0; folder < 40; ++folder) {
            const fs::path dir = root / ("folder" + std::to_string(folder));
            fs::create_directories(dir);
            for (int n = 0; n < 50; ++n) {
                // The stream is a temporary, so each file is flushed and closed at the end of this
                // statement, before any scan.
                std::ofstream(dir / ("script" + std::to_string(n) + ".luau"))
                    << "-- " << body << "\nreturn " << n << "\n";
            }
        }
    }
    ~Library() { fs::remove_all(root); }
    fs::path root;
};

void BM_ScanTwoThousandScripts(benchmark::State& state) {
    Library library;
    std::size_t scripts = 0;
    for (auto _ : state) {
        auto scan = kelvanor::application::scan_script_library(library.root);
        if (!scan) {
            state.SkipWithError(scan.error().message.c_str());
            return;
        }
        // Keeps the count of the latest scan for the counter below.
        scripts = scan->scripts.size();
        benchmark::DoNotOptimize(scan);
    }
    state.counters["scripts"] = static_cast<double>(scripts);
}
BENCHMARK(BM_ScanTwoThousandScripts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
