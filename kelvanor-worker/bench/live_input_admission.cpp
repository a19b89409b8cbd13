// Admitting a one-hour outing (216,000 rows at 60 Hz) into a started worker
// over its pipes, against `cat | cat` moving the same bytes in the same run:
// the `__input` requests of the recording as the desktop program sends them
// (every chunk of the recorded publication cut into "fragment" messages of at
// most 64 KiB whose bytes are JSON arrays).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <charconv>
#include <span>

#include "../../telemetry-lib/bench/hour_outing.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-worker/operation_router.hpp"
#include "kelvanor-worker/telemetry/fragment_request.hpp"
#include "kelvanor-worker/telemetry/telemetry_input.hpp"
#include "telemetry-lib/recorded/recorded_snapshot.hpp"
#include "worker_pipes.hpp"

namespace {

using kelvanor::application::Json;
using kelvanor::application::Uuid;
namespace telemetry = kelvanor::telemetry;
using namespace kelvanor::worker::bench;

constexpr std::size_t fragment_bytes = 65'536;

// The bytes of one road: the begin request, then frames each answered by one reply.
struct Transfer {
    std::string begin_frame;
    std::string frames;
    std::size_t frame_count = 0;
};

std::string begin_frame(const Uuid& id, const telemetry::RecordedSnapshot& snapshot) {
    const Json begin = {{"operation", "__input"},
                        {"source", ""},
                        {"context",
                         {{"kind", "begin"},
                          {"source", id.to_string()},
                          {"header", snapshot.header_json()},
                          {"through", 0}}}};
    return framed(begin.dump());
}

void append_byte_array(std::string& out, std::span<const std::uint8_t> bytes) {
    out += '[';
    char digits[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, bytes[i]);
        out.append(digits, end);
    }
    out += ']';
}

// One "fragment" request, its members in the order of the input message.
std::string fragment_body(const Uuid& id, std::uint64_t ordinal, std::uint64_t revision,
                          std::span<const std::uint8_t> record, std::size_t offset) {
    const std::size_t length = std::min(fragment_bytes, record.size() - offset);
    std::string body =
        R"({"operation":"__input","source":"","context":{"kind":"fragment","source":")" +
        id.to_string() + R"(","ordinal":)" + std::to_string(ordinal) +
        R"(,"decision":"accepted","native_revision":)" + std::to_string(revision) +
        R"(,"offset":)" + std::to_string(offset) + R"(,"total":)" + std::to_string(record.size()) +
        R"(,"bytes":)";
    append_byte_array(body, record.subspan(offset, length));
    body += "}}";
    return body;
}

Transfer input_frames_transfer(const telemetry::TelemetryFile& file, const Uuid& id) {
    auto snapshot = *telemetry::RecordedSnapshot::capture(file.storage(), id.bytes);
    Transfer transfer{.begin_frame = begin_frame(id, snapshot), .frames = {}, .frame_count = 0};
    std::uint64_t ordinal = 0;
    while (auto chunk = *snapshot.next_chunk()) {
        ++ordinal;
        for (std::size_t offset = 0; offset < chunk->size(); offset += fragment_bytes) {
            transfer.frames +=
                framed(fragment_body(id, ordinal, snapshot.header().revision, *chunk, offset));
            ++transfer.frame_count;
        }
    }
    return transfer;
}

const Transfer& hour_transfer() {
    static const Transfer made = [] {
        Uuid id;
        id.bytes[0] = 4;
        return input_frames_transfer(telemetry::bench::hour_outing(), id);
    }();
    return made;
}

// Splits the frames where each one ends.
std::vector<std::string_view> frames_of(const Transfer& transfer) {
    std::vector<std::string_view> frames;
    const std::string_view all = transfer.frames;
    for (std::size_t at = 0; at < all.size();) {
        const std::size_t length = telemetry::little_endian::load_u32(
            reinterpret_cast<const std::uint8_t*>(all.data() + at));
        frames.push_back(all.substr(at, 4 + length));
        at += 4 + length;
    }
    return frames;
}

// Seconds from the first frame after the begin to the last reply. Pipelined:
// the frames are written while the worker takes the earlier ones (replies
// still come one per frame, in order); lockstep: each frame waits for the
// reply to the one before, as the input messages are exchanged one at a time.
std::optional<double> admission_seconds(const Transfer& transfer, bool lockstep) {
    auto child = started_worker();
    if (!child || !write_all(child->stdin_fd(), transfer.begin_frame) ||
        !read_reply(child->stdout_fd())) {
        return std::nullopt;
    }
    const int input = child->stdin_fd();
    const int output = child->stdout_fd();
    bool answered = true;
    const auto started = std::chrono::steady_clock::now();
    if (lockstep) {
        for (const std::string_view frame : frames_of(transfer)) {
            if (!write_all(input, frame) || !answered_without_error(output)) {
                answered = false;
                break;
            }
        }
    } else {
        std::thread writer([&] { write_all(input, transfer.frames); });
        for (std::size_t i = 0; i < transfer.frame_count && answered; ++i) {
            answered = answered_without_error(output);
        }
        writer.join();
    }
    const auto ended = std::chrono::steady_clock::now();
    ::close(child->release_stdin());
    child->wait();
    if (!answered) {
        return std::nullopt;
    }
    return std::chrono::duration<double>(ended - started).count();
}

// Processor time of every child this process has waited for, in seconds.
double children_cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Arg: pipelined (0) or lockstep (1), as the desktop program sends. Each iteration moves the bytes
// through `cat | cat` and into a fresh worker; the time is the worker's, and `of_floor` is the
// worker's rate over the pipeline's (target at least 0.5).
void BM_OutingAdmissionAgainstCatPipeline(benchmark::State& state) {
    const Transfer& transfer = hour_transfer();
    const bool lockstep = state.range(0) == 1;
    double floor_seconds = 0;
    double worker_seconds = 0;
    double worker_cpu_seconds = 0;
    for (auto _ : state) {
        const auto floor = cat_pipeline_seconds(transfer.frames);
        const double cpu_before = children_cpu_seconds();
        const auto admitted = admission_seconds(transfer, lockstep);
        worker_cpu_seconds += children_cpu_seconds() - cpu_before;
        if (!floor || !admitted) {
            state.SkipWithError("the pipeline or the worker did not take the outing");
            return;
        }
        floor_seconds += *floor;
        worker_seconds += *admitted;
        state.SetIterationTime(*admitted);
    }
    const double bytes = static_cast<double>(transfer.frames.size());
    const double iterations = static_cast<double>(state.iterations());
    state.counters["frame_MB"] = bytes / 1e6;
    state.counters["frames"] = static_cast<double>(transfer.frame_count);
    state.counters["worker_MBps"] = bytes * iterations / worker_seconds / 1e6;
    state.counters["floor_MBps"] = bytes * iterations / floor_seconds / 1e6;
    state.counters["of_floor"] = floor_seconds / worker_seconds;
    // The worker runs in background mode (nice, batch scheduling): on a busy machine its wall
    // time says more about the other load than about it. Its processor time, start included:
    state.counters["worker_cpu_ms"] = worker_cpu_seconds * 1e3 / iterations;
    state.counters["target"] = 0.5;
}
BENCHMARK(BM_OutingAdmissionAgainstCatPipeline)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The `__input` fragment requests read and admitted in this process, without
// pipes or replies: the worker's own share.
void BM_InputFramesInProcess(benchmark::State& state) {
    const Transfer& transfer = hour_transfer();
    const std::vector<std::string_view> frames = frames_of(transfer);
    const Json begin = Json::parse(transfer.begin_frame.substr(4))["context"];
    for (auto _ : state) {
        state.PauseTiming();
        auto session = std::make_unique<kelvanor::worker::WorkerSession>();
        if (!kelvanor::worker::handle_telemetry_input(session->telemetry, begin)) {
            state.SkipWithError("the begin was refused");
            return;
        }
        state.ResumeTiming();
        for (const std::string_view frame : frames) {
            auto fragment = kelvanor::worker::read_fragment_request(frame.substr(4));
            if (!fragment) {
                state.SkipWithError("a frame did not read");
                return;
            }
            const auto result =
                kelvanor::worker::handle_fragment_request(*fragment, Uuid(), *session);
            if (result.error) {
                state.SkipWithError(result.error->message.c_str());
                return;
            }
        }
        state.PauseTiming();
        session.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * transfer.frames.size()));
}
BENCHMARK(BM_InputFramesInProcess)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
