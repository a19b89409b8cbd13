// The analysis worker's figures: how soon a started worker answers its first
// request over its pipes, and how long a batch of sixteen queries over an
// admitted one-hour outing takes in the worker.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <map>
#include <span>
#include <thread>

#include "../../telemetry-lib/bench/hour_outing.hpp"
#include "kelvanor-platform/contained_process.hpp"
#include "kelvanor-worker/operation_router.hpp"
#include "kelvanor-worker/telemetry/fragment_request.hpp"
#include "kelvanor-worker/telemetry/telemetry_batch.hpp"
#include "kelvanor-worker/telemetry/telemetry_input.hpp"
#include "telemetry-lib/recorded/recorded_snapshot.hpp"
#include "telemetry-lib/util/little_endian.hpp"

namespace {

using kelvanor::application::Json;
using kelvanor::application::Uuid;
namespace worker = kelvanor::worker;
namespace telemetry = kelvanor::telemetry;

// The benchmarks need a reply, not a result: nothing here looks at what the worker says about this
// request, only that a frame comes back. Its 60 bytes make a 64-byte frame whose length prefix is
// 3C 00 00 00.
constexpr const char* unknown_request =
    R"({"operation":"no_such_operation","source":"","context":null})";

std::string unknown_frame() {
    const std::string body = unknown_request;
    // The prefix counts the body alone, not its own four bytes, and goes lowest byte first: a
    // 300-byte body gets 2C 01 00 00. A reader on the other side relies on this count to find
    // where the next frame starts.
    const auto length =
        telemetry::little_endian::u32_bytes(static_cast<std::uint32_t>(body.size()));
    return std::string(length.begin(), length.end()) + body;
}

// Takes bytes off the descriptor and throws them away. A pipe may hand over fewer bytes than asked
// for, so it loops until the count is used up; a count of zero succeeds without a read. End of
// input and a read error both give false.
bool read_exactly(int fd, std::size_t count) {
    // One static buffer serves each call and is overwritten each time. That works because replies
    // are read on the benchmark's own thread, while the helper threads write or use buffers of
    // their own; two threads calling this at once would race on it.
    static char buffer[65'536];
    while (count > 0) {
        const ssize_t got = ::read(fd, buffer, std::min(count, sizeof buffer));
        if (got <= 0) {
            return false;
        }
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

void BM_WorkerStartToFirstReply(benchmark::State& state) {
    const std::string body = unknown_request;
    const auto length =
        telemetry::little_endian::u32_bytes(static_cast<std::uint32_t>(body.size()));
    const std::string frame = std::string(length.begin(), length.end()) + body;
    for (auto _ : state) {
        // The clock is read before the spawn, so the figure covers creating the process, its
        // start-up and the handling of one request.
        const auto started = std::chrono::steady_clock::now();
        auto child = kelvanor::platform::spawn_contained_process(
            KELVANOR_ANALYSIS_PROGRAM, {KELVANOR_ANALYSIS_PROGRAM, "--persistent"}, {});
        if (!child) {
            state.SkipWithError("the worker did not start");
            return;
        }
        // The frame goes out in a single write and a short write counts as a failure. On the way
        // back only the four length bytes are awaited: their arrival marks the moment of the
        // answer, and the reply's body is left in the pipe.
        if (::write(child->stdin_fd(), frame.data(), frame.size()) !=
                static_cast<ssize_t>(frame.size()) ||
            !read_exactly(child->stdout_fd(), 4)) {
            state.SkipWithError("the worker did not answer");
            return;
        }
        const auto answered = std::chrono::steady_clock::now();
        // The time is handed over by hand, which the UseManualTime setting of the registration
        // requires. Closing the input and waiting for the worker follow after this, so its
        // shutdown is not in the figure.
        state.SetIterationTime(std::chrono::duration<double>(answered - started).count());
        ::close(child->release_stdin());
        // The worker's input is closed before the wait. With the input still open, a persistent
        // worker could sit waiting for another request while this process waits for it to end.
        child->wait();
    }
    // A goal printed beside the measured time for comparison; nothing here checks the result
    // against it.
    state.counters["target_ms"] = 30;
}
BENCHMARK(BM_WorkerStartToFirstReply)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

// Builds the context of one fragment: at most 65,536 bytes of the chunk from the offset on, with
// the whole chunk's size as the total. The offset must not exceed the chunk's size, or the
// unsigned subtraction would wrap. A 150,000-byte chunk goes out at offsets 0, 65,536 and 131,072,
// with 65,536, 65,536 and 18,928 bytes.
Json fragment(const Uuid& id, std::uint64_t ordinal, std::uint64_t revision,
              const std::vector<std::uint8_t>& chunk, std::size_t offset) {
    const std::size_t length = std::min<std::size_t>(65'536, chunk.size() - offset);
    return {{"kind", "fragment"},
            {"source", id.to_string()},
            {"ordinal", ordinal},
            {"decision", "accepted"},
            {"native_revision", revision},
            {"offset", offset},
            {"total", chunk.size()},
            {"bytes",
             std::vector<std::uint8_t>(chunk.begin() + offset, chunk.begin() + offset + length)}};
}

// Feeds the outing straight to the input handler, without pipes or frames: one begin, then the
// fragments of each chunk in rising offset. The returned ordinal of the last chunk is what the
// queries later pass as their `through`.
std::uint64_t admit_hour_outing(worker::WorkerTelemetryState& state, const Uuid& id) {
    const telemetry::TelemetryFile file = telemetry::bench::hour_outing();
    auto snapshot = *telemetry::RecordedSnapshot::capture(file.storage(), id.bytes);
    worker::handle_telemetry_input(state, {{"kind", "begin"},
                                           {"source", id.to_string()},
                                           {"header", snapshot.header_json()},
                                           {"through", 0}});
    // The begin announces `through` as 0 and the first chunk gets ordinal 1, so after the loop the
    // ordinal equals the number of chunks. The loop ends when the snapshot hands out an empty
    // value.
    std::uint64_t ordinal = 0;
    while (auto chunk = *snapshot.next_chunk()) {
        ++ordinal;
        for (std::size_t offset = 0; offset < chunk->size(); offset += 65'536) {
            worker::handle_telemetry_input(
                state, fragment(id, ordinal, snapshot.header().revision, *chunk, offset));
        }
    }
    return ordinal;
}

// Sixteen queries, four of each kind (raw, plot, resampled, laps), or the
// four of one kind when `only` names its position.
Json hour_batch(const Uuid& id, std::uint64_t through, std::uint64_t revision, int only = -1) {
    const Json channels = Json::array({{{"system", "bench"}, {"name", "speed"}},
                                       {{"system", "bench"}, {"name", "heading"}},
                                       {{"system", "bench"}, {"name", "latitude"}},
                                       {{"system", "bench"}, {"name", "distance"}}});
    Json queries = Json::array();
    // The four passes differ in their raw and resampled queries only. Raw offsets are 0, 50,000,
    // 100,000 and 150,000; resampled ranges start at 0, 600, 1,200 and 1,800, each 500 points at
    // steps of 0.5. The plot and laps queries repeat unchanged, the plot over 216,000 rows, as
    // many as an hour at 60 Hz holds.
    for (std::uint64_t i = 0; i < 4; ++i) {
        const Json base = {
            {"source", id.to_string()}, {"through", through}, {"native_revision", revision}};
        Json raw = base;
        raw.update(
            {{"query", "raw"}, {"offset", i * 50'000}, {"limit", 500}, {"channels", channels}});
        Json plot = base;
        plot.update({{"query", "plot"},
                     {"offset", 0},
                     {"count", 216'000},
                     {"max_points", 300},
                     {"channels", channels}});
        Json resampled = base;
        resampled.update({{"query", "resampled"},
                          {"start", 600.0 * static_cast<double>(i)},
                          {"step", 0.5},
                          {"count", 500},
                          {"interpolation", "linear"},
                          {"channels", channels}});
        Json laps = base;
        laps.update({{"query", "laps"}, {"offset", 0}, {"limit", 16}, {"sectors", true}});
        int position = 0;
        for (Json* query : {&raw, &plot, &resampled, &laps}) {
            // The order of the list above gives the positions: 0 raw, 1 plot, 2 resampled, 3 laps.
            // With `only` at 2, raw and plot are passed over, resampled is taken and laps is not,
            // so four passes give four queries. A negative `only` takes everything, and the
            // position is then not even advanced. Reordering the list would change what the
            // benchmark's arguments mean.
            if (only < 0 || only == position++) {
                queries.push_back(std::move(*query));
            }
        }
    }
    return {{"queries", queries}};
}

// Admission and the building of the batch happen once before the loop, so the measured part is the
// batch handler alone, called directly on the state in this process.
void BM_TelemetryBatchOfSixteenOverAnHour(benchmark::State& state) {
    worker::WorkerTelemetryState telemetry_state;
    Uuid id;
    id.bytes[0] = 1;
    const std::uint64_t through = admit_hour_outing(telemetry_state, id);
    // The queries must carry the revision the admitted source has, so it is read back from the
    // state. This needs the admission to have gone through: `at` throws for an id that is not
    // there.
    const std::uint64_t revision = *telemetry_state.sources.at(id).native_revision;
    const Json batch = hour_batch(id, through, revision, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A reply that is an error stops the benchmark with its message, so a refused batch is not
        // timed as a fast one. DoNotOptimize then keeps the compiler from dropping a result that
        // nobody reads.
        auto reply = worker::handle_telemetry_batch(telemetry_state, batch);
        if (!reply) {
            state.SkipWithError(reply.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(reply);
    }
    state.counters["target_ms"] = 40;
}
// -1: the mixed batch of sixteen; 0 to 3: four queries of one kind, to see
// where the time goes.
BENCHMARK(BM_TelemetryBatchOfSixteenOverAnHour)
    ->Arg(-1)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond);

// The hour outing as the desktop program sends it: the begin, then every
// chunk of its recorded publication in "fragment" requests of at most 64 KiB.
struct HourTransfer {
    std::string begin_frame{};
    std::vector<std::string> frames{};
    // The size of the outing as plain columns, not as JSON. The import benchmarks and the plain
    // pipe copy base their bytes per second on it, which makes their rates comparable with each
    // other.
    std::uint64_t decoded_column_bytes = 0;
    // The size of the fragment frames as sent, length prefixes included; the begin frame is not
    // counted.
    std::uint64_t frame_bytes = 0;
    std::uint64_t through = 0;  // the last record's ordinal
    std::uint64_t revision = 0;
};

// Puts the four-byte little-endian length in front of a body. Code that reads a stored frame in
// this process skips these four bytes again with `substr(4)`.
std::string framed(const std::string& body) {
    const auto length =
        telemetry::little_endian::u32_bytes(static_cast<std::uint32_t>(body.size()));
    return std::string(length.begin(), length.end()) + body;
}

// Prepares all frames ahead of time, so that capturing the outing and writing its JSON stay out of
// the measured loops. The id must be the one later used in queries, since the snapshot, the begin
// and the fragments all carry it.
HourTransfer hour_transfer(const Uuid& id) {
    const telemetry::TelemetryFile file = telemetry::bench::hour_outing();
    auto snapshot = *telemetry::RecordedSnapshot::capture(file.storage(), id.bytes);
    HourTransfer transfer;
    const Json begin = {{"operation", "__input"},
                        {"source", ""},
                        {"context",
                         {{"kind", "begin"},
                          {"source", id.to_string()},
                          {"header", snapshot.header_json()},
                          {"through", 0}}}};
    transfer.begin_frame = framed(begin.dump());
    // What the worker holds once admitted: a time and a value column per channel.
    transfer.decoded_column_bytes = file.sample_count() * (file.channels().size() + 1) * 8;
    std::uint64_t ordinal = 0;
    while (auto chunk = *snapshot.next_chunk()) {
        ++ordinal;
        for (std::size_t offset = 0; offset < chunk->size(); offset += 65'536) {
            const Json request = {
                {"operation", "__input"},
                {"source", ""},
                {"context", fragment(id, ordinal, snapshot.header().revision, *chunk, offset)}};
            transfer.frames.push_back(framed(request.dump()));
            transfer.frame_bytes += transfer.frames.back().size();
        }
    }
    transfer.through = ordinal;
    transfer.revision = snapshot.header().revision;
    return transfer;
}

// A write to a pipe may take only part of the bytes, so it continues from where the last one
// stopped until everything is out. It blocks while the pipe is full, which is why large transfers
// run it beside a thread that reads the other end. An empty string succeeds without a write.
bool write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// Reads one reply frame whole; false at the end of the output.
bool read_reply(int fd) {
    // The length itself may arrive in pieces, hence the loop. The body is then read off so that
    // the next call starts at a length again, but it is not examined: true means that a reply
    // came, not that the worker accepted the request.
    std::uint8_t length[4];
    std::size_t got = 0;
    while (got < 4) {
        const ssize_t n = ::read(fd, length + got, 4 - got);
        if (n <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return read_exactly(fd, telemetry::little_endian::load_u32(length));
}

// One reply per fragment frame. The reply to the begin is not included, because admit_over_pipes
// reads that one by itself before the fragments go out.
std::size_t reply_count(const HourTransfer& transfer) {
    return transfer.frames.size();
}

bool write_transfer(int fd, const HourTransfer& transfer) {
    for (const auto& frame : transfer.frames) {
        if (!write_all(fd, frame)) {
            return false;
        }
    }
    return true;
}

// The begin, then every frame of the transfer, answered one by one.
bool admit_over_pipes(kelvanor::platform::ChildProcess& child, const HourTransfer& transfer,
                      benchmark::State& state, bool time_begin) {
    // With `time_begin` false this pauses a running clock and starts it again after the begin's
    // reply. A caller whose clock is stopped must therefore pass true, which leaves the clock
    // alone; false would set it running in the middle of untimed work.
    if (!time_begin) {
        state.PauseTiming();
    }
    if (!write_all(child.stdin_fd(), transfer.begin_frame) || !read_reply(child.stdout_fd())) {
        return false;
    }
    if (!time_begin) {
        state.ResumeTiming();
    }
    // The frames are written while the worker takes the earlier ones; the
    // replies still come one per frame, in order.
    std::thread writer([&, fd = child.stdin_fd()] { write_transfer(fd, transfer); });
    bool answered = true;
    for (std::size_t i = 0; i < reply_count(transfer) && answered; ++i) {
        answered = read_reply(child.stdout_fd());
    }
    // The join must come before the return. The thread refers to the caller's transfer and uses
    // the child's input descriptor, and destroying a thread object that is still joinable ends the
    // program.
    writer.join();
    return answered;
}

// Drops every admitted source, as the desktop program does when it lets go of them.
bool retain_nothing(kelvanor::platform::ChildProcess& child) {
    // The list names the sources to keep; left empty, it keeps none. Waiting for the reply makes
    // sure that the worker has dealt with this request before the next transfer starts.
    const Json retain = {{"operation", "__input"},
                         {"source", ""},
                         {"context", {{"kind", "retain"}, {"sources", Json::array()}}}};
    return write_all(child.stdin_fd(), framed(retain.dump())) && read_reply(child.stdout_fd());
}

// Admitting the hour outing into a started worker over its pipes, every
// fragment answered in turn. Arg(0): the transfer after the begin; Arg(1):
// the begin (which reserves room for the announced rows) too;
// Arg(2): both, in a worker that admitted and dropped the outing before, as
// a session's worker does when its sources change.
void BM_NativeImportTransferOverPipes(benchmark::State& state) {
    Uuid id;
    id.bytes[0] = 2;
    const HourTransfer transfer = hour_transfer(id);
    // Arg 0 gives false and false, Arg 1 times the begin, and Arg 2 times the begin in a worker
    // that has already taken the outing once.
    const bool time_begin = state.range(0) >= 1;
    const bool admitted_before = state.range(0) == 2;
    for (auto _ : state) {
        state.PauseTiming();
        auto child = kelvanor::platform::spawn_contained_process(
            KELVANOR_ANALYSIS_PROGRAM, {KELVANOR_ANALYSIS_PROGRAM, "--persistent"}, {});
        // One request is answered before the clock starts again, so the worker's start-up is over
        // and does not count towards the transfer.
        if (!child || !write_all(child->stdin_fd(), unknown_frame()) ||
            !read_reply(child->stdout_fd())) {
            state.SkipWithError("the worker did not start");
            return;
        }
        // This first admission runs with the clock paused. It passes true for `time_begin` even
        // though the begin is not to be timed here, since false would start the clock again inside
        // the call.
        if (admitted_before &&
            (!admit_over_pipes(*child, transfer, state, true) || !retain_nothing(*child))) {
            state.SkipWithError("the worker did not take the outing");
            return;
        }
        state.ResumeTiming();
        if (!admit_over_pipes(*child, transfer, state, time_begin)) {
            state.SkipWithError("the worker did not take the outing");
            return;
        }
        // Ending the worker is left out of the time, and the clock is started again afterwards so
        // that the next pass can pause it in its turn.
        state.PauseTiming();
        ::close(child->release_stdin());
        child->wait();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * transfer.decoded_column_bytes));
    state.counters["frames"] = static_cast<double>(reply_count(transfer));
    state.counters["target_GBps"] = 1;
}
// Real time is used because the worker does its share in another process, which the processor time
// of this one would not show.
BENCHMARK(BM_NativeImportTransferOverPipes)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same frames read and admitted in this process, without the pipes.
void BM_NativeImportTransferInProcess(benchmark::State& state) {
    Uuid id;
    id.bytes[0] = 2;
    const HourTransfer transfer = hour_transfer(id);
    // The stored begin frame is turned back into JSON after its four length bytes, and only the
    // context is kept, as the input handler takes that part and not the whole request.
    const Json begin = Json::parse(transfer.begin_frame.substr(4))["context"];
    for (auto _ : state) {
        state.PauseTiming();
        worker::WorkerSession session;
        worker::handle_telemetry_input(session.telemetry, begin);
        state.ResumeTiming();
        for (const auto& frame : transfer.frames) {
            // The view points into the stored frame, so no copy of the body is made for the
            // reader; the transfer outlives the loop. Reading and admitting are timed together,
            // fragment by fragment.
            auto fragment = worker::read_fragment_request(std::string_view(frame).substr(4));
            if (!fragment) {
                state.SkipWithError("a frame did not read");
                return;
            }
            auto result = worker::handle_fragment_request(*fragment, id, session);
            if (result.error) {
                state.SkipWithError(result.error->message.c_str());
                return;
            }
        }
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * transfer.decoded_column_bytes));
}
BENCHMARK(BM_NativeImportTransferInProcess)->Unit(benchmark::kMillisecond);

// The begin alone in this process: reading the header and reserving room
// for the announced rows.
void BM_NativeImportBeginInProcess(benchmark::State& state) {
    Uuid id;
    id.bytes[0] = 2;
    const HourTransfer transfer = hour_transfer(id);
    const Json begin = Json::parse(transfer.begin_frame.substr(4))["context"];
    for (auto _ : state) {
        state.PauseTiming();
        // The session lives on the heap so that it can be destroyed at a chosen point. The reset
        // further down runs with the clock paused, which keeps the release of the reserved memory
        // out of the begin's figure.
        auto session = std::make_unique<worker::WorkerSession>();
        state.ResumeTiming();
        auto begun = worker::handle_telemetry_input(session->telemetry, begin);
        if (!begun) {
            state.SkipWithError(begun.error().message.c_str());
            return;
        }
        state.PauseTiming();
        session.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NativeImportBeginInProcess)->Unit(benchmark::kMillisecond);

// The same frame bytes plainly written through a pipe of the default size to
// a thread that reads them into one buffer.
void BM_PlainPipeCopyOfTheTransfer(benchmark::State& state) {
    Uuid id;
    id.bytes[0] = 2;
    const HourTransfer transfer = hour_transfer(id);
    std::string bytes;
    // The frames are joined beforehand, so the loop measures moving bytes and not walking over
    // many strings.
    for (const auto& frame : transfer.frames) {
        bytes += frame;
    }
    std::string received(bytes.size(), '\0');
    for (auto _ : state) {
        int ends[2];
        if (::pipe(ends) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        // The reader has to run at the same time: the pipe holds far less than the transfer, and
        // the write below would block for good without someone emptying it. It stops when the
        // buffer is full, or earlier at the end of the input.
        std::thread reader([&, fd = ends[0]] {
            std::size_t got = 0;
            while (got < received.size()) {
                const ssize_t n = ::read(fd, received.data() + got, received.size() - got);
                if (n <= 0) {
                    break;
                }
                got += static_cast<std::size_t>(n);
            }
            ::close(fd);
        });
        write_all(ends[1], bytes);
        ::close(ends[1]);
        reader.join();
    }
    // The rate counts decoded column bytes although the frames' bytes are what was copied. That
    // makes it a direct yardstick for the import benchmarks; `frame_MB` shows how much really
    // passed through the pipe.
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * transfer.decoded_column_bytes));
    state.counters["frame_MB"] = static_cast<double>(transfer.frame_bytes) / 1e6;
}
BENCHMARK(BM_PlainPipeCopyOfTheTransfer)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------- JSON input

// A wide outing: the hour outing's channels and 123 more, for ten minutes at 60 Hz.
telemetry::TelemetryFile wide_outing() {
    constexpr std::size_t rows = 36'000;
    constexpr std::size_t extra_channels = 123;
    auto samples = telemetry::TelemetrySamples::with_names(
        telemetry::MandatoryChannelNames::for_system("bench"));
    samples.timestamps.resize(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        samples.timestamps[i] = static_cast<double>(i) / 60.0;
    }
    // Fills one channel with a value per row, from the row's time and index, and appends it. The
    // times above use the same `rows` and the same division by 60, so every column has the length
    // of the time column and matches it row by row.
    auto channel = [&](const std::string& name, auto value_at, telemetry::CanonicalUnit unit) {
        std::vector<double> values(rows);
        for (std::size_t i = 0; i < rows; ++i) {
            values[i] = value_at(static_cast<double>(i) / 60.0, i);
        }
        samples.channels.push_back(
            telemetry::TelemetryChannel{telemetry::ChannelValues::floats(std::move(values)),
                                        telemetry::ChannelName("bench", name), unit});
    };
    using telemetry::CanonicalUnit;
    channel(
        "speed", [](double t, std::size_t) { return 40 + 20 * std::sin(t / 7); },
        CanonicalUnit::Speed);
    channel(
        "heading", [](double t, std::size_t) { return std::fmod(t * 3, 360.0); },
        CanonicalUnit::Angle);
    channel(
        "latitude", [](double t, std::size_t) { return 47.2 + 1e-4 * std::sin(t / 90); },
        CanonicalUnit::Angle);
    channel(
        "longitude", [](double t, std::size_t) { return 14.7 + 1e-4 * std::cos(t / 90); },
        CanonicalUnit::Angle);
    channel(
        "distance", [](double t, std::size_t) { return t * 40; }, CanonicalUnit::Distance);
    // The factor `c + 1` gives each extra channel a sine of its own: at row 1,000 the first holds
    // sin(1) and the last sin(123). With the five channels above and the time column this makes
    // 129 columns.
    for (std::size_t c = 0; c < extra_channels; ++c) {
        channel(
            "extra" + std::to_string(c),
            [c](double, std::size_t i) { return std::sin(static_cast<double>(i * (c + 1)) / 1e3); },
            CanonicalUnit::Speed);
    }
    auto file = telemetry::TelemetryFile::from_samples(std::move(samples));
    if (!file) {
        throw std::runtime_error(file.error().message);
    }
    return *file;
}

// How a client writes its JSON: as the desktop program does (compact, members
// in the order of the input messages), or spaced, with the members in another
// order, as a general JSON writer may.
enum class JsonLayout { compact, spaced };

void append_bytes_array(std::string& out, std::span<const std::uint8_t> bytes, JsonLayout layout) {
    out += '[';
    // Three digits are the most a byte needs, 255 being the largest, and to_chars writes no
    // terminating zero. The bytes 7 and 255 come out as [7,255] when compact and as [7, 255] when
    // spaced.
    char digits[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            out += layout == JsonLayout::compact ? "," : ", ";
        }
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, bytes[i]);
        out.append(digits, end);
    }
    out += ']';
}

// Writes the text by hand because the order of members and the spacing are the point of the
// comparison. In both layouts `bytes` is the last member of the context, so the array can be
// appended directly and the open braces closed after it. Both carry the same values.
std::string json_fragment_body(const Uuid& id, std::uint64_t ordinal, std::uint64_t revision,
                               std::span<const std::uint8_t> chunk, std::size_t offset,
                               JsonLayout layout) {
    const std::size_t length = std::min<std::size_t>(65'536, chunk.size() - offset);
    const std::string n = std::to_string(ordinal);
    const std::string r = std::to_string(revision);
    const std::string o = std::to_string(offset);
    const std::string t = std::to_string(chunk.size());
    std::string body;
    // Each byte takes at most five characters, three digits and a comma with a space, and 512 more
    // leave room for the other members. For a full fragment that is 65,536 * 5 + 512 = 328,192
    // characters, so the string need not grow while it is filled.
    body.reserve(length * 5 + 512);
    if (layout == JsonLayout::compact) {
        body += R"({"operation":"__input","source":"","context":{"kind":"fragment","source":")" +
                id.to_string() + R"(","ordinal":)" + n +
                R"(,"decision":"accepted","native_revision":)" + r + R"(,"offset":)" + o +
                R"(,"total":)" + t + R"(,"bytes":)";
        append_bytes_array(body, chunk.subspan(offset, length), layout);
        body += "}}";
    } else {
        body += R"({"context": {"source": ")" + id.to_string() + R"(", "kind": "fragment", )" +
                R"("total": )" + t + R"(, "offset": )" + o + R"(, "ordinal": )" + n +
                R"(, "native_revision": )" + r + R"(, "decision": "accepted", "bytes": )";
        append_bytes_array(body, chunk.subspan(offset, length), layout);
        body += R"(}, "source": "", "operation": "__input"})";
    }
    return body;
}

// An outing as a client written from the input messages sends it: the
// begin, then every chunk of its recorded publication in fragments of at most
// 64 KiB whose bytes are JSON arrays of numbers, each answered in turn.
struct JsonTransfer {
    std::string begin_frame;
    std::string frames;  // every fragment frame, one after the other
    // The frames lie in one string without separators other than their length prefixes, so the
    // number of replies to wait for has to be kept apart.
    std::size_t frame_count = 0;
};

JsonTransfer json_transfer(const telemetry::TelemetryFile& file, const Uuid& id,
                           JsonLayout layout) {
    auto snapshot = *telemetry::RecordedSnapshot::capture(file.storage(), id.bytes);
    const Json begin = {{"operation", "__input"},
                        {"source", ""},
                        {"context",
                         {{"kind", "begin"},
                          {"source", id.to_string()},
                          {"header", snapshot.header_json()},
                          {"through", 0}}}};
    JsonTransfer transfer{.begin_frame = framed(begin.dump()), .frames = {}};
    std::uint64_t ordinal = 0;
    while (auto chunk = *snapshot.next_chunk()) {
        ++ordinal;
        // The test for offset 0 lets an empty chunk through once, so it still gets a frame with an
        // empty array and its ordinal is not skipped.
        for (std::size_t offset = 0; offset < chunk->size() || offset == 0; offset += 65'536) {
            transfer.frames += framed(json_fragment_body(id, ordinal, snapshot.header().revision,
                                                         *chunk, offset, layout));
            ++transfer.frame_count;
            if (chunk->empty()) {
                break;
            }
        }
    }
    return transfer;
}

// Makes each combination of outing and layout on first use and keeps it until the program ends.
// The library may call a benchmark function several times while it looks for an iteration count,
// and several benchmarks share the same data. The returned reference stays valid because map
// entries do not move and none are erased.
const JsonTransfer& json_transfer_of(bool wide, JsonLayout layout) {
    static std::map<std::pair<bool, JsonLayout>, JsonTransfer> made;
    const auto key = std::make_pair(wide, layout);
    if (!made.contains(key)) {
        Uuid id;
        id.bytes[0] = 3;
        const telemetry::TelemetryFile file =
            wide ? wide_outing() : telemetry::bench::hour_outing();
        made.emplace(key, json_transfer(file, id, layout));
    }
    return made.at(key);
}

// Every reply of the transfer, read while the frames are written.
bool admit_json_over_pipes(kelvanor::platform::ChildProcess& child, const JsonTransfer& transfer) {
    if (!write_all(child.stdin_fd(), transfer.begin_frame) || !read_reply(child.stdout_fd())) {
        return false;
    }
    // All fragment frames go out as one long write from a second thread, while this one takes the
    // replies; doing both in turn on one thread could block both pipes. The begin was answered
    // before, so the replies counted here belong to fragments alone.
    std::thread writer([&, fd = child.stdin_fd()] { write_all(fd, transfer.frames); });
    bool answered = true;
    for (std::size_t i = 0; i < transfer.frame_count && answered; ++i) {
        answered = read_reply(child.stdout_fd());
    }
    writer.join();
    return answered;
}

// Arg 0: the narrow hour outing (6 columns), or the wide one (129 columns);
// Arg 1: compact or spaced JSON. Bytes are the frames' bytes, as for the copy below.
// Processor time of every worker this process has waited for, in seconds.
double children_cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    // Joins whole seconds and microseconds, so 1 s and 250,000 µs give 1.25. User and system time
    // are then added together.
    auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_JsonFragmentAdmissionOverPipes(benchmark::State& state) {
    const JsonTransfer& transfer =
        json_transfer_of(state.range(0) == 1, static_cast<JsonLayout>(state.range(1)));
    // The system's totals for children grow over the whole run, including workers of earlier
    // benchmarks. Both readings are therefore taken before the loop and subtracted afterwards. A
    // child enters the totals once it has been waited for, so the wait in each pass is needed for
    // the figures.
    const double cpu_before = children_cpu_seconds();
    rusage faults_before{};
    ::getrusage(RUSAGE_CHILDREN, &faults_before);
    for (auto _ : state) {
        state.PauseTiming();
        auto child = kelvanor::platform::spawn_contained_process(
            KELVANOR_ANALYSIS_PROGRAM, {KELVANOR_ANALYSIS_PROGRAM, "--persistent"}, {});
        if (!child || !write_all(child->stdin_fd(), unknown_frame()) ||
            !read_reply(child->stdout_fd())) {
            state.SkipWithError("the worker did not start");
            return;
        }
        state.ResumeTiming();
        if (!admit_json_over_pipes(*child, transfer)) {
            state.SkipWithError("the worker did not take the outing");
            return;
        }
        state.PauseTiming();
        ::close(child->release_stdin());
        child->wait();
        state.ResumeTiming();
    }
    // The begin frame is counted because, unlike in the Arg(0) case of the native import, its
    // exchange is inside the timed part.
    state.SetBytesProcessed(static_cast<std::int64_t>(
        state.iterations() * (transfer.frames.size() + transfer.begin_frame.size())));
    state.counters["frames"] = static_cast<double>(transfer.frame_count);
    // The worker runs in background mode (nice, batch scheduling), so on a busy machine its
    // wall time says more about the other load than about it: its own processor time too.
    state.counters["worker_cpu_ms"] =
        (children_cpu_seconds() - cpu_before) * 1e3 / static_cast<double>(state.iterations());
    rusage faults_after{};
    ::getrusage(RUSAGE_CHILDREN, &faults_after);
    // Minor page faults per pass, over the worker's whole life: start-up and exit are in it, as
    // they are in its processor time, although the wall time leaves them out.
    state.counters["worker_faults"] =
        static_cast<double>(faults_after.ru_minflt - faults_before.ru_minflt) /
        static_cast<double>(state.iterations());
}
BENCHMARK(BM_JsonFragmentAdmissionOverPipes)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Reading the fragment frames alone, in this process: the fast path's share
// of the admission.
void BM_JsonFragmentReading(benchmark::State& state) {
    const JsonTransfer& transfer =
        json_transfer_of(state.range(0) == 1, static_cast<JsonLayout>(state.range(1)));
    for (auto _ : state) {
        // Walks from frame to frame by the prefixes: a frame at 0 with a 60-byte body puts the
        // next one at 64. The step at the end must add the four prefix bytes to the length, or the
        // next length would be read from the middle of a body.
        for (std::size_t at = 0; at < transfer.frames.size();) {
            const std::size_t length = telemetry::little_endian::load_u32(
                reinterpret_cast<const std::uint8_t*>(transfer.frames.data() + at));
            auto fragment = worker::read_fragment_request(
                std::string_view(transfer.frames).substr(at + 4, length));
            if (!fragment) {
                state.SkipWithError("a frame did not read");
                return;
            }
            benchmark::DoNotOptimize(fragment);
            at += 4 + length;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * transfer.frames.size()));
}
BENCHMARK(BM_JsonFragmentReading)->Args({0, 0})->Args({0, 1})->Unit(benchmark::kMillisecond);

// The same bytes through two plain pipes and a relaying thread, as `cat | cat` moves them.
void BM_JsonFragmentPipeCopy(benchmark::State& state) {
    const JsonTransfer& transfer =
        json_transfer_of(state.range(0) == 1, static_cast<JsonLayout>(state.range(1)));
    // Begin and fragments together, the same bytes that BM_JsonFragmentAdmissionOverPipes counts,
    // so the two rates can be set side by side.
    const std::string bytes = transfer.begin_frame + transfer.frames;
    std::string received(bytes.size(), '\0');
    constexpr std::size_t piece = 131'072;
    for (auto _ : state) {
        int first[2];
        int second[2];
        if (::pipe(first) != 0 || ::pipe(second) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        // The relay passes on the end of the data as well as the data. Its read returns 0 once the
        // writing end of the first pipe is closed; it then closes the second pipe's writing end,
        // which lets the reader see the end too.
        std::thread relay([&, in = first[0], out = second[1]] {
            std::vector<char> buffer(piece);
            for (ssize_t n; (n = ::read(in, buffer.data(), buffer.size())) > 0;) {
                write_all(out, std::string(buffer.data(), static_cast<std::size_t>(n)));
            }
            ::close(in);
            ::close(out);
        });
        std::thread reader([&, fd = second[0]] {
            std::size_t got = 0;
            // The check for a full buffer comes first, since a read of zero bytes would return 0
            // and look like the end of the input.
            for (ssize_t n; got < received.size() &&
                            (n = ::read(fd, received.data() + got,
                                        std::min(piece, received.size() - got))) > 0;) {
                got += static_cast<std::size_t>(n);
            }
            ::close(fd);
        });
        write_all(first[1], bytes);
        ::close(first[1]);
        relay.join();
        reader.join();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_JsonFragmentPipeCopy)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ------------------------------------------------------- a batch over pipes

// Sixteen queries over the admitted hour outing in a started worker: Arg(0)
// sent one by one, each waiting for its reply; Arg(1) as one batch.
void BM_BatchAgainstItsQueriesOverPipes(benchmark::State& state) {
    Uuid id;
    id.bytes[0] = 2;
    const HourTransfer transfer = hour_transfer(id);
    auto child = kelvanor::platform::spawn_contained_process(
        KELVANOR_ANALYSIS_PROGRAM, {KELVANOR_ANALYSIS_PROGRAM, "--persistent"}, {});
    // The outing is admitted once, before the loop, and the same worker serves all passes. Passing
    // true keeps admit_over_pipes from touching the clock, which does not run yet at this point.
    if (!child || !admit_over_pipes(*child, transfer, state, true)) {
        state.SkipWithError("the worker did not take the outing");
        return;
    }
    const Json batch = hour_batch(id, transfer.through, transfer.revision);
    std::vector<std::string> alone;
    // The single requests are cut from the batch itself, so both arguments ask the same sixteen
    // queries in the same order. The difference between them is the framing, the waiting between
    // requests and whatever the worker does differently for a batch.
    for (const Json& query : batch["queries"]) {
        alone.push_back(
            framed(Json{{"operation", "telemetry"}, {"source", ""}, {"context", query}}.dump()));
    }
    const std::string together =
        framed(Json{{"operation", "telemetry_batch"}, {"source", ""}, {"context", batch}}.dump());
    const bool as_batch = state.range(0) == 1;
    for (auto _ : state) {
        if (as_batch) {
            if (!write_all(child->stdin_fd(), together) || !read_reply(child->stdout_fd())) {
                state.SkipWithError("no batch reply");
                return;
            }
            continue;
        }
        // Each query waits for its reply before the next is sent, so one pass costs sixteen round
        // trips against one for the batch.
        for (const std::string& frame : alone) {
            if (!write_all(child->stdin_fd(), frame) || !read_reply(child->stdout_fd())) {
                state.SkipWithError("no query reply");
                return;
            }
        }
    }
    ::close(child->release_stdin());
    child->wait();
}
BENCHMARK(BM_BatchAgainstItsQueriesOverPipes)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

// Supplies `main`, which runs the benchmarks registered above; it stands outside the unnamed
// namespace because `main` must be a global function.
BENCHMARK_MAIN();
