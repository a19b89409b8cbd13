/*
 * Writes a recording to an archive through a file the caller has opened, then checks the receipt
 * and reads the samples back. On the successful path the receipt returned by the writer is what
 * opens the receiver, which is then called until it yields a file. The refusal cases share one
 * loop and look at both the error text and the state of the caller's file afterwards.
 */
#include "telemetry-lib/native_import/configured_source_archive.hpp"

#include <gtest/gtest.h>

#include "native_import/native_import_fixture.hpp"
#include "telemetry-lib/native_import/configured_source_receiver.hpp"

namespace kelvanor::telemetry {
namespace {

using testing::rich_file;
using testing::ScratchFolder;
using testing::test_identity;

// Handed to the writer as its timeout text, and expected back word for word when the deadline has
// passed.
constexpr const char* sink_text = "Track transfer exceeded its execution slice.";

// The x mode makes fopen fail if the path already exists, so a test needs a fresh name for each
// archive.
std::FILE* created(const std::filesystem::path& path) {
    return std::fopen(path.c_str(), "wbx");
}

ExecutionInstant in_ten_seconds() {
    return execution_clock_tick(std::chrono::steady_clock::now()) + std::chrono::seconds(10);
}

TEST(ConfiguredSourceArchive, IsReadBackAsTheSameSamplesAndMatchesItsReceipt) {
    const ScratchFolder folder;
    const TelemetryFile source = rich_file(150, 2);
    const auto path = folder.file("configured.knimport");
    auto receipt = write_configured_source_archive(source.storage(), test_identity, created(path),
                                                   in_ten_seconds(), sink_text);
    ASSERT_TRUE(receipt) << receipt.error();
    EXPECT_EQ(receipt->bytes, std::filesystem::file_size(path));

    auto receiver = open_configured_source(NativeArchiveReader::open(path).value(), test_identity,
                                           source, *receipt);
    ASSERT_TRUE(receiver) << receiver.error();
    std::optional<TelemetryFile> received;
    // An empty step means that more calls are needed; an error ends the test through the
    // assertion.
    while (!received) {
        auto step = receiver->receive_configured_source();
        ASSERT_TRUE(step) << step.error();
        received = std::move(*step);
    }
    const TelemetryFileState before = source.state_copy();
    const TelemetryFileState after = received->state_copy();
    // The pointed-to values are compared, because the received file has its own state.
    EXPECT_EQ(*after.timestamps, *before.timestamps);
    EXPECT_EQ(*after.sample_ids, *before.sample_ids);
    EXPECT_EQ(*after.channels, *before.channels);
}

// The caller's file is neither removed nor replaced after a refusal: it keeps
// what was written before it, here nothing at all.
TEST(ConfiguredSourceArchive, RefusalsLeaveTheCallersFileAsFarAsItWasWritten) {
    const ScratchFolder folder;
    const TelemetryFile sealed = rich_file(40, 0);
    const TelemetryFile live = rich_file(40, 0);
    // An input boundary marks the recording as still being received, here with 20 of its 40
    // samples.
    live.storage().write()->input_boundary = 20;
    struct Case {
        const char* name;
        const TelemetryFile* source;
        ExecutionInstant deadline;
        std::string message;
    };
    const std::vector<Case> cases = {
        // The header is refused by the writer, with the caller's text.
        {"a deadline already passed", &sealed,
         execution_clock_tick(std::chrono::steady_clock::now()), sink_text},
        {"a source still being received", &live, in_ten_seconds(),
         "A live file requires sealed input publication."},
    };
    for (const Case& c : cases) {
        const auto path = folder.file(c.name);
        auto receipt = write_configured_source_archive(c.source->storage(), test_identity,
                                                       created(path), c.deadline, sink_text);
        ASSERT_FALSE(receipt) << c.name;
        EXPECT_EQ(receipt.error(), c.message) << c.name;
        ASSERT_TRUE(std::filesystem::exists(path)) << c.name;
        EXPECT_EQ(std::filesystem::file_size(path), 0u) << c.name;
        // No sibling with the .partial suffix may appear either, since the writer works on the
        // handle it was given.
        EXPECT_FALSE(std::filesystem::exists(path.string() + ".partial")) << c.name;
    }
}

}  // namespace
}  // namespace kelvanor::telemetry
