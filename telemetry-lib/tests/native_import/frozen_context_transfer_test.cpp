#include "telemetry-lib/native_import/frozen_context_transfer.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>

#include "execution_clock/held_clock.hpp"
#include "native_import/native_import_fixture.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::telemetry {
namespace {

using testing::rich_file;
using testing::ScratchFolder;
using testing::test_identity;

ExecutionInstant in_ten_seconds() {
    return execution_clock_tick(std::chrono::steady_clock::now()) + std::chrono::seconds(10);
}

Lap whole_lap_of(const TelemetryFile& file) {
    Lap lap;
    lap.file = std::make_shared<const TelemetryFile>(file);
    lap.end = static_cast<double>(file.sample_count() - 1);
    return lap;
}

TEST(FrozenContextTransfer, RefusesAPassedDeadlineAndLapsOfAnotherStorage) {
    const ScratchFolder folder;
    const TelemetryFile file = rich_file(300, 2);
    const TelemetryFile twin = rich_file(300, 2);  // same content, another storage
    const ExecutionInstant passed = execution_clock_tick(std::chrono::steady_clock::now());
    struct Case {
        std::string name;
        std::vector<Lap> laps;
        ExecutionInstant deadline;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a deadline already passed", {}, passed, "Frozen context transfer was cancelled."},
        {"129 laps", std::vector<Lap>(129, whole_lap_of(file)), in_ten_seconds(),
         "Frozen context requires at most 128 laps from the exact source."},
        {"a lap of a twin file",
         {whole_lap_of(twin)},
         in_ten_seconds(),
         "Frozen context requires at most 128 laps from the exact source."},
    };
    for (const Case& c : cases) {
        const auto path = folder.file(c.name);
        auto receipt = transfer_frozen_context(file.storage(), c.laps, test_identity,
                                               {.file = std::fopen(path.c_str(), "wb"),
                                                .deadline = c.deadline,
                                                .timeout_text = "timed out"});
        ASSERT_FALSE(receipt) << c.name;
        EXPECT_EQ(receipt.error(), c.message) << c.name;
        EXPECT_EQ(std::filesystem::file_size(path), 0u) << c.name;
    }
}

TEST(FrozenContextTransfer, ALiveFileIsSealedInTheCopyAndItsPrefixGoesToTheReceipt) {
    const ScratchFolder folder;
    const TelemetryFile file = rich_file(300, 2);
    file.storage().write()->input_boundary = 120;
    const auto path = folder.file("frozen");
    auto receipt = transfer_frozen_context(
        file.storage(), {}, test_identity,
        {.file = std::fopen(path.c_str(), "wb"), .deadline = in_ten_seconds(), .timeout_text = ""});
    ASSERT_TRUE(receipt) << receipt.error();
    EXPECT_EQ(receipt->laps, 0u);
    EXPECT_EQ(receipt->confirmed_prefix, 120u);
    EXPECT_EQ(receipt->bytes, std::filesystem::file_size(path));
    // The source itself stays live.
    EXPECT_EQ(file.storage().read()->input_boundary, 120u);
}

// No samples chunk is started once the caller's deadline has passed, and the caller's text
// says so; the sink's own text is left for a deadline that passes while a frame is written.
TEST(NativeSamplesWriting, NoChunkIsStartedAfterTheCallersDeadline) {
    const ScratchFolder folder;
    const TelemetryFile file = rich_file(300, 2);
    struct Case {
        const char* name;
        bool callers_deadline;
        bool passed;
        std::string refusal;  // none: every chunk is written
    };
    const std::vector<Case> cases = {
        {"both deadlines passed", true, true, "Frozen context transfer was cancelled."},
        {"no deadline of the caller's", false, true, "slice over"},
        {"both deadlines ahead", true, false, ""},
    };
    for (const Case& c : cases) {
        testing::HeldClock clock;
        const ExecutionInstant deadline = clock.now() + std::chrono::seconds(10);
        auto snapshot = RecordedSnapshot::capture(file.storage(), test_identity).value();
        const TelemetryFileState state = file.state_copy();
        auto writer = testing::writer_at(folder.file(c.name), testing::header_for(file),
                                         NativeArchiveDeadline{deadline, "slice over"});
        ASSERT_TRUE(writer) << writer.error();
        if (c.passed) {
            clock.pass(deadline);
        }
        const std::optional<SamplesDeadline> stop =
            c.callers_deadline ? std::optional(SamplesDeadline{deadline,
                                                               "Frozen context transfer "
                                                               "was cancelled."})
                               : std::nullopt;
        const auto written = write_native_samples(*writer, snapshot, state, stop);
        EXPECT_EQ(written ? "" : written.error(), c.refusal) << c.name;
    }
}

// A write at the deadline is refused with the sink's text, one a nanosecond before it is
// taken: the header's writes as well as a frame's.
TEST(NativeArchiveWriter, AWriteAtItsDeadlineIsRefusedWithTheTimeoutText) {
    const ScratchFolder folder;
    const NativeImportHeader header = testing::header_for(rich_file(10, 0));
    testing::HeldClock clock;
    const ExecutionInstant now = clock.now();
    auto late =
        testing::writer_at(folder.file("late"), header, NativeArchiveDeadline{now, "slice over"});
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), "slice over");
    EXPECT_EQ(std::filesystem::file_size(folder.file("late")), 0u);

    const ExecutionInstant deadline = now + std::chrono::nanoseconds(1);
    auto writer = testing::writer_at(folder.file("in time"), header,
                                     NativeArchiveDeadline{deadline, "slice over"});
    ASSERT_TRUE(writer) << writer.error();
    EXPECT_TRUE(writer->write_frame(NativeArchiveFrameKind::Laps, std::vector<std::uint8_t>{1}));
    clock.pass(deadline);
    auto refused = writer->write_frame(NativeArchiveFrameKind::End, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "slice over");
    EXPECT_EQ(writer->finish().error(), "Native archive is incomplete.");
}

// Counted by the signal that interrupts the writer; each moves the writer's clock an hour on.
volatile std::sig_atomic_t interruptions = 0;

void count_interruption(int) {
    interruptions = interruptions + 1;
}

// Fills the pipe that `end` writes into, so that the next write into it waits.
void fill_pipe(int end) {
    const int flags = ::fcntl(end, F_GETFL);
    ::fcntl(end, F_SETFL, flags | O_NONBLOCK);
    const std::vector<std::uint8_t> fill(65536, 0);
    while (::write(end, fill.data(), fill.size()) > 0) {
    }
    ::fcntl(end, F_SETFL, flags);
}

// A write the system interrupts is made again, but only after the deadline is read once more:
// the time spent waiting may have used the slice.
TEST(NativeArchiveWriter, AnInterruptedWriteIsMadeAgainOnlyBeforeTheDeadline) {
    const NativeImportHeader header = testing::header_for(rich_file(10, 0));
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    fill_pipe(ends[1]);
    struct sigaction action {};
    action.sa_handler = count_interruption;  // without restarting the interrupted call
    struct sigaction previous {};
    ::sigaction(SIGUSR1, &action, &previous);
    interruptions = 0;
    std::atomic<bool> refused{false};
    std::string refusal;
    std::thread writing([&] {
        install_execution_clock([]() -> std::optional<ExecutionDuration> {
            return std::chrono::hours(1) * static_cast<int>(interruptions);
        });
        const ExecutionInstant deadline =
            execution_clock_tick(std::chrono::steady_clock::now()) + std::chrono::seconds(10);
        {
            auto writer = NativeArchiveWriter::create_in(
                ::fdopen(ends[1], "wb"), header, NativeArchiveDeadline{deadline, "slice over"});
            const auto written =
                writer ? writer->write_frame(NativeArchiveFrameKind::Samples,
                                             std::vector<std::uint8_t>(1048576, 5))
                       : std::expected<void, std::string>(std::unexpect, writer.error());
            refusal = written ? "" : written.error();
            refused = true;
        }
        remove_execution_clock();
    });
    // Interrupts the writer until it gives up (a writer that never does is let go after a
    // thousand interruptions), then takes what it wrote.
    for (int sent = 0; !refused && sent < 1000; ++sent) {
        ::pthread_kill(writing.native_handle(), SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::vector<std::uint8_t> taken(65536);
    while (::read(ends[0], taken.data(), taken.size()) > 0) {
    }
    writing.join();
    ::close(ends[0]);
    ::sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_EQ(refusal, "slice over");
    EXPECT_GT(interruptions, 0);
}

}  // namespace
}  // namespace kelvanor::telemetry
