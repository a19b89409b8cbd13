// Reading a one-hour IBT recording: the records of amg.ibt repeated with
// rising session times up to about 200,000 records.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "parallel_floor.hpp"
#include "run_folder.hpp"
#include "telemetry-lib/telemetry_files/importers/ibt/ibt_reader.hpp"

namespace {

using namespace kelvanor::telemetry;

std::int32_t i32_at(const std::vector<char>& bytes, std::size_t at) {
    std::int32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

std::string one_hour_recording() {
    const std::string path = bench::run_file("hour.ibt").string();
    if (std::filesystem::exists(path)) {
        return path;
    }
    std::ifstream in(std::string(KELVANOR_TESTDATA_DIR) + "/ibt/amg.ibt", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::int32_t variables = i32_at(bytes, 24);
    const std::int32_t table = i32_at(bytes, 28);
    const std::size_t length = static_cast<std::size_t>(i32_at(bytes, 36));
    const std::size_t first = static_cast<std::size_t>(i32_at(bytes, 52));
    std::size_t session_time = 0;
    for (std::int32_t v = 0; v < variables; ++v) {
        const char* header = bytes.data() + table + v * 144;
        if (std::strcmp(header + 16, "SessionTime") == 0) {
            session_time = static_cast<std::size_t>(
                i32_at(bytes, static_cast<std::size_t>(table + v * 144 + 4)));
        }
    }
    const std::size_t records = (bytes.size() - first) / length;
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(first));
    double first_time;
    double last_time;
    std::memcpy(&first_time, bytes.data() + first + session_time, 8);
    std::memcpy(&last_time, bytes.data() + first + (records - 1) * length + session_time, 8);
    const double span = last_time - first_time + 1.0 / 60.0;
    std::vector<char> record(length);
    for (int copy = 0; copy * records < 200000; ++copy) {
        for (std::size_t r = 0; r < records; ++r) {
            std::memcpy(record.data(), bytes.data() + first + r * length, length);
            double time;
            std::memcpy(&time, record.data() + session_time, 8);
            time += copy * span;
            std::memcpy(record.data() + session_time, &time, 8);
            out.write(record.data(), static_cast<std::streamsize>(length));
        }
    }
    return path;
}

void BM_ReadOneHourIbt(benchmark::State& state) {
    const std::string path = one_hour_recording();
    std::uint64_t samples = 0;
    for (auto _ : state) {
        auto file = read_ibt_file(path);
        if (!file) {
            state.SkipWithError(file.error().text().c_str());
            return;
        }
        samples = file->sample_count();
        benchmark::DoNotOptimize(samples);
    }
    state.counters["records"] = static_cast<double>(samples);
}
BENCHMARK(BM_ReadOneHourIbt)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- the first read in a fresh process ----
//
// A warm repetition reuses the heap of the last one; a user opens a file in a
// process whose heap has never held it. Each iteration below starts this
// program again in a child process that does one thing and reports how long it
// took: either read the file with the reader, or only read the same file in
// large blocks and first-touch as many bytes as the decoded columns hold. The
// ratio of the two is the reader's cost over the floor of its input and output.

constexpr const char* child_flag = "--fresh-ibt-child";

// Bytes of the decoded columns: eight per record for every variable of a known type.
std::size_t decoded_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> head(112);
    in.read(head.data(), 112);
    const std::int32_t variables = i32_at(head, 24);
    const std::int32_t table = i32_at(head, 28);
    const std::size_t length = static_cast<std::size_t>(i32_at(head, 36));
    const std::size_t first = static_cast<std::size_t>(i32_at(head, 52));
    std::vector<char> headers(static_cast<std::size_t>(variables) * 144);
    in.seekg(table);
    in.read(headers.data(), static_cast<std::streamsize>(headers.size()));
    std::size_t known = 0;
    for (std::int32_t v = 0; v < variables; ++v) {
        const std::int32_t type = i32_at(headers, static_cast<std::size_t>(v) * 144);
        known += type >= 0 && type <= 5 ? 1 : 0;
    }
    const std::size_t records = (std::filesystem::file_size(path) - first) / length;
    return records * known * 8;
}

void read_and_touch(const std::string& path, std::size_t bytes) {
    FILE* in = std::fopen(path.c_str(), "rb");
    std::vector<char> block(std::size_t{1} << 20);
    std::size_t sum = 0;
    while (std::size_t got = std::fread(block.data(), 1, block.size(), in)) {
        sum += static_cast<unsigned char>(block[got - 1]);
    }
    std::fclose(in);
    char* columns = static_cast<char*>(std::malloc(bytes));
    std::memset(columns, static_cast<int>(sum & 1), bytes);
    benchmark::DoNotOptimize(columns);
    std::free(columns);
}

int run_child(const std::string& mode, const std::string& path, std::size_t bytes) {
    const auto start = std::chrono::steady_clock::now();
    if (mode == "read") {
        auto file = read_ibt_file(path);
        if (!file) {
            return 1;
        }
        benchmark::DoNotOptimize(file->sample_count());
    } else if (mode == "floor") {
        kelvanor::telemetry::bench::read_and_touch_in_parallel(path, bytes);
    } else {
        read_and_touch(path, bytes);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.9f\n", took.count());
    return 0;
}

// Runs this program as a child in the given mode; its reported seconds.
std::optional<double> time_in_child(const std::string& mode, const std::string& path,
                                    std::size_t bytes) {
    const std::string command = "/proc/" + std::to_string(::getpid()) + "/exe " + child_flag + " " +
                                mode + " '" + path + "' " + std::to_string(bytes);
    FILE* child = ::popen(command.c_str(), "r");
    double seconds = 0.0;
    const bool read = child != nullptr && std::fscanf(child, "%lf", &seconds) == 1;
    const bool ok = child != nullptr && ::pclose(child) == 0 && read;
    return ok ? std::optional<double>(seconds) : std::nullopt;
}

void fresh_process(benchmark::State& state, const std::string& mode) {
    const std::string path = one_hour_recording();
    const std::size_t bytes = decoded_bytes(path);
    for (auto _ : state) {
        const auto seconds = time_in_child(mode, path, bytes);
        if (!seconds) {
            state.SkipWithError("the child process failed");
            return;
        }
        state.SetIterationTime(*seconds);
    }
    state.counters["decoded_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_FreshProcessReadsIbt(benchmark::State& state) {
    fresh_process(state, "read");
}
void BM_FreshProcessOnlyReadsAndTouches(benchmark::State& state) {
    fresh_process(state, "touch");
}
BENCHMARK(BM_FreshProcessReadsIbt)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_FreshProcessOnlyReadsAndTouches)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

// Fresh-process reads beside runs of the parallel floor (the same bytes read
// and the decoded bytes first touched on all cores), interleaved so that both
// meet the same load; the ratio of their medians.
void BM_FreshProcessReadOverParallelFloor(benchmark::State& state) {
    const std::string path = one_hour_recording();
    const std::size_t bytes = decoded_bytes(path);
    std::vector<double> reads;
    std::vector<double> floors;
    for (auto _ : state) {
        const auto read = time_in_child("read", path, bytes);
        const auto floor = time_in_child("floor", path, bytes);
        if (!read || !floor) {
            state.SkipWithError("the child process failed");
            return;
        }
        reads.push_back(*read);
        floors.push_back(*floor);
        state.SetIterationTime(*read);
    }
    const auto read = kelvanor::telemetry::bench::spread_of(reads);
    const auto floor = kelvanor::telemetry::bench::spread_of(floors);
    state.counters["median_read_ms"] = read.median * 1e3;
    state.counters["median_floor_ms"] = floor.median * 1e3;
    state.counters["read_over_floor"] = read.median / floor.median;
}
BENCHMARK(BM_FreshProcessReadOverParallelFloor)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(7);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == child_flag) {
        return run_child(argv[2], argv[3], std::stoull(argv[4]));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
