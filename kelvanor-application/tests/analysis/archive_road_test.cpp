// A live source's archived inputs streamed into the built analysis worker:
// only the records after the worker's boundary, each in order, up to the
// captured boundary and its native revision.
#include <gtest/gtest.h>

#include "kelvanor-application/analysis/analysis_service_submitter.hpp"
#include "kelvanor-application/analysis/job_execution.hpp"
#include "service_fixture.hpp"
#include "telemetry-lib/telemetry_files/akln/akln_frame.hpp"
#include "telemetry-lib/telemetry_files/akln/akln_header_json.hpp"

namespace kelvanor::application {
namespace {

using testing::run_task;

// Both sides of a test share this header: samples() encodes rows against its channel list and
// live_source() publishes it as JSON. Its ids are fixed, so separate calls describe the same
// stream.
telemetry::AklnStreamHeader live_header() {
    telemetry::AklnStreamHeader header;
    header.protocol = telemetry::supported_protocol();
    header.logical_session_id[0] = 7;
    header.stream_epoch_id[0] = 1;
    header.mandatory_channel_names = telemetry::MandatoryChannelNames::for_system("t");
    // The order of these names is the column order. samples() fills row.values by position, so a
    // channel moved here has to move there too.
    for (const char* name : {"speed", "heading", "latitude", "longitude", "distance"}) {
        header.channels.push_back({telemetry::ChannelName("t", name),
                                   telemetry::CanonicalUnit::None, telemetry::ChannelType::Float});
    }
    // Computed after the loop because it covers the mandatory names and the channel list; a
    // channel pushed later would be left out of the fingerprint.
    header.schema_fingerprint =
        telemetry::schema_fingerprint(header.mandatory_channel_names, header.channels);
    return header;
}

// Encodes one frame of consecutive rows with ids first to first + count - 1. Callers choose first
// and sequence so that frames follow on: samples(0, 50, 1) ends at id 49 and samples(50, 5, 2)
// continues from id 50.
std::vector<std::uint8_t> samples(std::uint64_t first, std::uint64_t count,
                                  std::uint64_t sequence) {
    static const telemetry::AklnStreamHeader header = live_header();
    telemetry::AklnSamples frame;
    for (std::uint64_t id = first; id < first + count; ++id) {
        telemetry::AklnSampleRow row;
        row.id = id;
        // Ten rows make a second: id 50 lies at 5.0 s, with longitude 14.0005 and distance 50.
        row.time = static_cast<double>(id) / 10.0;
        row.values = {1.0, 0.0, 47.0, 14.0 + static_cast<double>(id) * 1e-5,
                      static_cast<double>(id)};
        frame.rows.push_back(row);
    }
    return *telemetry::encode_frame(frame, sequence, &header.channels);
}

ArchivedInput accepted(std::uint64_t ordinal, std::uint64_t revision,
                       std::vector<std::uint8_t> payload) {
    ArchivedInput input;
    input.ordinal = ordinal;
    input.decision = InputDecision::accepted;
    input.native_revision = revision;
    input.payload = std::move(payload);
    return input;
}

// A skipped input has no payload and no native revision, yet it takes up an ordinal, so the
// numbering of the records stays unbroken.
ArchivedInput skipped(std::uint64_t ordinal) {
    ArchivedInput input;
    input.ordinal = ordinal;
    input.decision = InputDecision::skipped;
    return input;
}

// Links a run of entries to the older segment before it; a null previous ends the chain. The
// entries must not be empty, because their front and back give the ordinal range.
std::shared_ptr<const ArchiveSegment> segment(std::vector<ArchivedInput> entries,
                                              std::shared_ptr<const ArchiveSegment> previous) {
    auto made = std::make_shared<ArchiveSegment>();
    made->first_ordinal = entries.front().ordinal;
    made->last_ordinal = entries.back().ordinal;
    // Moved only after both ordinals are read, since entries can no longer be relied on to hold
    // them afterwards.
    made->entries = std::move(entries);
    made->previous = std::move(previous);
    return made;
}

// The boundary and revision are passed apart from the segments, so a test can capture a point
// earlier than the archive reaches, or one that the archive cannot back. The last byte tells the
// source ids apart.
SourceSnapshot live_source(std::uint8_t last, std::uint64_t through,
                           std::optional<std::uint64_t> revision,
                           std::shared_ptr<const ArchiveSegment> newest) {
    SourceSnapshot source;
    source.id.bytes[0] = 0x30;
    source.id.bytes[15] = last;
    source.header = telemetry::akln_stream_header_to_json(live_header());
    source.through = through;
    source.native_revision = revision;
    source.newest_segment = std::move(newest);
    return source;
}

// Records 1 to 4 in two segments; record 3 was skipped.
std::shared_ptr<const ArchiveSegment> four_records() {
    std::vector<ArchivedInput> older;
    older.push_back(accepted(1, 10, samples(0, 50, 1)));
    older.push_back(accepted(2, 11, samples(50, 5, 2)));
    std::vector<ArchivedInput> newer;
    newer.push_back(skipped(3));
    // Ordinal 4 carries frame sequence 3, as the skipped record used up an ordinal but no frame.
    // Its rows 55 to 59 follow directly on rows 50 to 54.
    newer.push_back(accepted(4, 12, samples(55, 5, 3)));
    return segment(std::move(newer), segment(std::move(older), nullptr));
}

// Holds one spawned worker process for the length of a test. The io context is declared before the
// process, so it is destroyed after it; the process was spawned on that context's executor.
struct Worker {
    asio::io_context io;
    WorkerProcess process;
    JobHandles job{
        .tracker = Responsiveness::create(), .token = JobToken(), .application_job = true};

    Worker() {
        auto spawned = spawn_analysis_worker(io.get_executor(), KELVANOR_ANALYSIS_PROGRAM);
        if (!spawned) {
            // A constructor has no result to hand back, and a recorded failure alone would let the
            // test go on without a process, so the program stops here.
            ADD_FAILURE() << spawned.error().message;
            std::abort();
        }
        process = std::move(*spawned);
    }
    ~Worker() { terminate_worker(std::move(process)); }

    // Runs the transfer to its end. The count is what this one call sent, not the total the worker
    // holds.
    std::expected<std::uint64_t, ApplicationError> transfer(const SourceSnapshot& source) {
        return run_task(io, transfer_recorded_input(job, process, source));
    }
};

TEST(ArchiveRoad, OnlyTheRecordsAfterTheWorkersBoundaryAreSent) {
    Worker worker;
    const auto newest = four_records();
    // Captured at record 2: the archive's later records stay behind.
    const SourceSnapshot at_two = live_source(1, 2, 11, newest);
    auto first = worker.transfer(at_two);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(*first, 2u);
    const SourceSnapshot at_four = live_source(1, 4, 12, newest);
    auto rest = worker.transfer(at_four);
    ASSERT_TRUE(rest) << rest.error().message;
    // Records 3 and 4: the skipped record is sent and counted like an accepted one.
    EXPECT_EQ(*rest, 2u);
    auto again = worker.transfer(at_four);
    ASSERT_TRUE(again) << again.error().message;
    // The worker already stands at boundary 4, so a repeated transfer succeeds and sends nothing.
    EXPECT_EQ(*again, 0u);

    // Held to the boundary, a published revision the worker did not reach still fails.
    auto stale = worker.transfer(live_source(1, 4, 13, newest));
    // Nothing is left to send at boundary 4, and the last accepted record carries revision 12, so
    // revision 13 cannot be reached.
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error().message,
              "The analysis worker did not reach the published telemetry revision.");
}

TEST(ArchiveRoad, AGapOrAMissingSegmentIsRefused) {
    std::vector<ArchivedInput> gapped;
    gapped.push_back(accepted(1, 10, samples(0, 50, 1)));
    gapped.push_back(accepted(2, 11, samples(50, 5, 2)));
    // Ordinal 3 is absent altogether, where four_records() has a skipped entry in its place. Rows
    // and frame sequences still follow on, which leaves the ordinal as the only break.
    gapped.push_back(accepted(4, 12, samples(55, 5, 3)));
    const struct {
        const char* name;
        SourceSnapshot source;
        ErrorCode code;
        const char* message;
    } cases[] = {
        {"ordinals 1, 2, 4", live_source(2, 4, 12, segment(std::move(gapped), nullptr)),
         ErrorCode::unavailable, "The telemetry archive has a missing input boundary."},
        {"no archive", live_source(3, 3, 12, nullptr), ErrorCode::worker_failed,
         "The analysis worker did not reach the published telemetry revision."},
    };
    for (const auto& c : cases) {
        // Each case gets its own worker, so nothing sent before a refusal is still held when the
        // next case runs.
        Worker worker;
        auto sent = worker.transfer(c.source);
        ASSERT_FALSE(sent) << c.name;
        EXPECT_EQ(sent.error().code, c.code) << c.name;
        EXPECT_EQ(sent.error().message, c.message) << c.name;
    }
}

TEST(ArchiveRoad, ACapturedLiveSourceRunsAsAJob) {
    testing::ServiceFixture fixture(KELVANOR_ANALYSIS_PROGRAM);
    // The inspect query below has to name the same source id, boundary 4 and revision 12 as this
    // captured boundary.
    auto boundary = std::make_shared<AcceptedBoundary>();
    boundary->source_id = Uuid::random_v4();
    boundary->last_ordinal = 4;
    boundary->native_revision = 12;
    boundary->newest_segment = four_records();
    auto snapshot = std::make_shared<CatalogSnapshot>();
    snapshot->boundary = boundary;
    snapshot->metadata =
        std::make_shared<const Json>(telemetry::akln_stream_header_to_json(live_header()));
    const Json inspect = {{"source", boundary->source_id.to_string()},
                          {"through", 4},
                          {"native_revision", 12},
                          {"query", "inspect"}};
    const AnalysisServiceSubmitter submitter(fixture.service);
    AnalysisSubmission submission{
        .client = testing::client_a,
        .request = {.operation = "telemetry", .source = "", .context = inspect},
        .inputs = {snapshot},
        .staging = nullptr};
    auto id = run_task(fixture.io, submitter.submit(std::move(submission)));
    ASSERT_TRUE(id) << id.error().message;
    const Json record = fixture.finished(*id);
    ASSERT_EQ(testing::state_of(record), "completed") << record.dump().substr(0, 1000);
    // The answer names boundary 4, so the job ran on the whole archive and not on an earlier part
    // of it.
    EXPECT_EQ(record["result"]["value"]["input_boundary"], 4) << record.dump().substr(0, 1000);
}

}  // namespace
}  // namespace kelvanor::application
