/*
 * Checks the publication's own logic against fake snapshots: which arguments it refuses, what it
 * passes on, and which error code it gives a failure. Calls go from the publication into
 * FakeSnapshots, which notes page and projection requests and returns a FakeCapture or a chunk
 * source that yields one chunk and then fails. Tests that need those notes keep a shared pointer
 * to the fake, and can also switch a failure on while the publication is using it. The fakes
 * report plain strings, so the error codes seen in the tests are added outside them.
 */
#include "kelvanor-application/telemetry_sources/recorded_source_publication.hpp"

#include <gtest/gtest.h>

#include "telemetry-lib/telemetry_files/building.hpp"

namespace kelvanor::application {
namespace {

using telemetry::ChannelName;

// Three rows at 0, 1 and 2 s with only the five mandatory channels, and neither video nor events.
// The fakes ignore the file they are given, but event queries do page it.
telemetry::TelemetryFile recording() {
    const std::vector<std::optional<double>> zeros(3, 0.0);
    auto channel = [&](const char* name, telemetry::CanonicalUnit unit) {
        return telemetry::TelemetryChannel{telemetry::ChannelValues::from_optional_floats(zeros),
                                           ChannelName("t", name), unit};
    };
    telemetry::TelemetrySamples samples{
        .display_name = std::nullopt,
        .start_time = std::nullopt,
        .timestamps = {0.0, 1.0, 2.0},
        .channels = {channel("speed", telemetry::CanonicalUnit::Speed),
                     channel("heading", telemetry::CanonicalUnit::Angle),
                     channel("latitude", telemetry::CanonicalUnit::Angle),
                     channel("longitude", telemetry::CanonicalUnit::Angle),
                     channel("distance", telemetry::CanonicalUnit::Distance)},
        .mandatory_channel_names = telemetry::MandatoryChannelNames::for_system("t"),
        .video_files = {},
        .video_positions = std::nullopt,
        .finish_point = std::nullopt,
        .metadata = {},
        .is_exact = false,
        .source = telemetry::TelemetrySource::Csv};
    return *telemetry::TelemetryFile::from_samples(std::move(samples));
}

// Plays back its steps in order, errors included, and once they are used up reports the end on
// every further call.
struct FixedChunks final : RecordedChunkSource {
    std::vector<std::expected<std::optional<std::vector<std::uint8_t>>, std::string>> steps;
    std::size_t at = 0;
    std::expected<std::optional<std::vector<std::uint8_t>>, std::string> next() override {
        return at < steps.size() ? steps[at++] : std::optional<std::vector<std::uint8_t>>();
    }
};

// The first next() gives two bytes and the second gives the failure, so a test has to step twice
// to see the error.
std::unique_ptr<RecordedChunkSource> one_chunk_then_failure(std::string failure) {
    auto source = std::make_unique<FixedChunks>();
    source->steps = {std::vector<std::uint8_t>{1, 2}, std::unexpected(std::move(failure))};
    return source;
}

// The chunk count is only a number to announce; an accepted transfer gives one chunk and then
// fails, whatever the count says.
struct FakeCapture final : RecordedCapture {
    std::uint64_t chunks = 0;
    bool record_fails = false;
    std::uint64_t transfer_chunk_count() const override { return chunks; }
    std::expected<std::unique_ptr<RecordedChunkSource>, std::string> start_transfer(
        std::uint64_t through) const override {
        // A fixed bound that does not depend on the announced count, so a test can see that the
        // capture decides: 10 is accepted although 9 chunks are announced.
        if (through > 10) {
            return std::unexpected("Transfer boundary exceeds the completed recording.");
        }
        return one_chunk_then_failure("Recorded transfer chunk exceeds its byte limit.");
    }
    std::expected<Json, std::string> projection_record() const override {
        // Fails only after the capture itself has succeeded, which is a different case from a
        // refused capture_projection.
        if (record_fails) {
            return std::unexpected("Transfer boundary exceeds the completed recording.");
        }
        return Json::object({{"projection_source_records", Json::array()}});
    }
};

// The recorded snapshot as the tests need it: captures of up to 512 channels,
// projections of known channels, and raw pages inside three rows.
struct FakeSnapshots final : RecordedSnapshotService {
    // Mutable because the overridden methods are const. A call is noted before it can be refused,
    // so refused ones are listed too.
    mutable std::vector<RecordedRowsRequest> requests;
    mutable std::vector<std::vector<ChannelName>> projections;
    // Copied into a projection's capture when that is made, so it affects only captures made after
    // it is set.
    bool record_fails = false;

    std::expected<std::shared_ptr<const RecordedCapture>, std::string> capture(
        const telemetry::TelemetryFile&, const std::array<std::uint8_t, 16>&) const override {
        auto capture = std::make_shared<FakeCapture>();
        capture->chunks = 9;
        return capture;
    }
    std::expected<std::shared_ptr<const RecordedCapture>, std::string> capture_projection(
        const telemetry::TelemetryFile&, const std::array<std::uint8_t, 16>&,
        const std::vector<ChannelName>& channels) const override {
        projections.push_back(channels);
        if (channels.empty()) {
            return std::unexpected(
                "Projected recorded dependencies exceed the source channel limit.");
        }
        auto capture = std::make_shared<FakeCapture>();
        // The count shows which capture was used: two channels announce 2 chunks, while a capture
        // of the whole source announces 9.
        capture->chunks = channels.size();
        capture->record_fails = record_fails;
        return capture;
    }
    std::expected<std::unique_ptr<RecordedChunkSource>, std::string> prepare_raw_projection(
        const telemetry::TelemetryFile&, const RecordedRowsRequest& request) const override {
        requests.push_back(request);
        // Offsets 0 to 2 are the three rows of recording().
        if (request.offset > 2) {
            return std::unexpected("Raw page offset is outside this snapshot.");
        }
        return one_chunk_then_failure("Raw transfer chunk exceeds one MiB.");
    }
};

// Gives the JSON text of n channels named c0, c1 and so on, to reach a channel limit exactly or
// pass it by one; 0 gives an empty array.
std::string channels(int n) {
    std::string text = "[";
    for (int i = 0; i < n; ++i) {
        text +=
            (i ? "," : "") + std::string(R"({"system":"t","name":"c)") + std::to_string(i) + "\"}";
    }
    return text + "]";
}

TEST(RecordedSourcePublication, QueriesAreCheckedBeforeAnyWork) {
    auto rows = std::make_shared<FakeSnapshots>();
    // The publication answers with the 7 it was built with; asking the fake for a capture would
    // have given 9.
    const RecordedSourcePublication publication(recording(), {}, 7, rows);
    EXPECT_EQ(publication.transfer_chunk_count(), 7u);
    struct Case {
        const char* name;
        std::string arguments;
        std::optional<std::string> refusal;  // nothing: a job or no job
        // False for a query that is not answered, which is a success without a job.
        bool job = true;
    };
    const std::string en_dash_events = "Use 1\u2013128 events per page.";
    const std::string raw_limits =
        "Use 1\u201316 channels, 1\u20134096 rows and at most 32768 values.";
    // 4096 x 8 is 32768 values, exactly the limit, and 4096 x 9 is 36864. A million rows pass for
    // export because the publication leaves that page's limits to the snapshot service. Equal
    // event bounds are a valid range. The last row passes the publication's own checks and is
    // refused by the fake, whose offsets end at 2.
    const Case cases[] = {
        {"events limit 0", R"({"query":"events","start":0,"end":10,"limit":0})", en_dash_events},
        {"events limit 129", R"({"query":"events","start":0,"end":10,"limit":129})",
         en_dash_events},
        {"events limit 128", R"({"query":"events","start":0,"end":10,"limit":128})", {}},
        {"events reversed", R"({"query":"events","start":10,"end":5,"limit":8})",
         "Use an ordered finite event time range."},
        {"events equal bounds", R"({"query":"events","start":5,"end":5,"limit":8})", {}},
        {"events without end", R"({"query":"events","start":5,"limit":8})", "missing field `end`"},
        {"raw without limit", R"({"query":"raw","offset":0,"count":5,"channels":[]})",
         "Missing recorded range count."},
        {"plot without count", R"({"query":"plot","offset":0,"limit":5,"channels":[]})",
         "Missing recorded range count."},
        {"raw 4096 x 8",
         R"({"query":"raw","offset":0,"limit":4096,"channels":)" + channels(8) + "}",
         {}},
        {"raw 4096 x 9",
         R"({"query":"raw","offset":0,"limit":4096,"channels":)" + channels(9) + "}", raw_limits},
        {"raw no channels", R"({"query":"raw","offset":0,"limit":1,"channels":[]})", raw_limits},
        {"export of a million rows",
         R"({"query":"export","offset":0,"count":1000000,"channels":)" + channels(1) + "}",
         {}},
        {"raw as an array", R"(["raw",1,2,null,)" + channels(1) + "]", {}},
        {"capital R", R"({"query":"Raw","offset":0,"limit":1,"channels":[]})", {}, false},
        {"no channels member", R"({"query":"raw","offset":0,"limit":1})",
         "missing field `channels`"},
        {"no query", R"({"offset":0,"channels":[]})", "missing field `query`"},
        {"offset past the snapshot", R"({"query":"aggregate","offset":9,"count":1,"channels":[]})",
         "Raw page offset is outside this snapshot."},
    };
    for (const Case& c : cases) {
        auto arguments = telemetry::json::Json::parse(c.arguments);
        auto result = publication.query(arguments);
        if (c.refusal) {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error().code, ErrorCode::invalid_arguments) << c.name;
            EXPECT_EQ(result.error().message, *c.refusal) << c.name;
            continue;
        }
        ASSERT_TRUE(result) << c.name << ": " << result.error().message;
        EXPECT_EQ(result->has_value(), c.job) << c.name;
    }
    // Only row queries that passed the checks reach the fake: raw 4096 x 8, export, raw as an
    // array, then aggregate at offset 9. The indices below therefore follow the order of the
    // table, and a new accepted row query placed before these shifts them.
    ASSERT_GE(rows->requests.size(), 3u);
    EXPECT_EQ(rows->requests[0].rows, 4096u);
    EXPECT_EQ(rows->requests[1].rows, 1000000u);
    EXPECT_EQ(rows->requests[0].kind, RecordedRowsKind::raw_page);
    EXPECT_EQ(rows->requests[1].kind, RecordedRowsKind::page_projection);
    // The array ["raw",1,2,null,...] arrives as offset 1, two rows and channel c0.
    EXPECT_EQ(rows->requests[2], (RecordedRowsRequest{1, 2, {ChannelName("t", "c0")}}));
}

TEST(RecordedSourcePublication, EventJobsPageTheRecordingsEvents) {
    const RecordedSourcePublication publication(recording(), {}, 1,
                                                std::make_shared<FakeSnapshots>());
    // The fake scripts nothing for events, so this job works on the recording itself. That has no
    // events, so the loop checks only that the job steps without error to its end.
    auto job = publication.query(
        telemetry::json::Json::parse(R"({"query":"events","start":0,"end":2,"limit":8})"));
    ASSERT_TRUE(job && *job);
    int chunks = 0;
    while (true) {
        auto chunk = (**job)->step();
        ASSERT_TRUE(chunk) << chunk.error().message;
        if (!*chunk) {
            break;
        }
        ++chunks;
    }
    EXPECT_GE(chunks, 1);  // at least the header and the end mark
}

// The chunk source fails with a plain string on its second step. The job reports it as
// unavailable, whereas a refusal by query() itself is invalid_arguments.
TEST(RecordedSourcePublication, StepFailuresCarryTheirCodes) {
    const RecordedSourcePublication publication(recording(), {}, 1,
                                                std::make_shared<FakeSnapshots>());
    auto rows = publication.query(telemetry::json::Json::parse(
        R"({"query":"raw","offset":0,"limit":1,"channels":[{"system":"t","name":"speed"}]})"));
    ASSERT_TRUE(rows && *rows);
    EXPECT_TRUE((**rows)->step());
    auto failed = (**rows)->step();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, ErrorCode::unavailable);
    EXPECT_EQ(failed.error().message, "Raw transfer chunk exceeds one MiB.");
}

TEST(RecordedSourcePublication, TransfersAndProjectionsCaptureTheirChannels) {
    auto snapshots = std::make_shared<FakeSnapshots>();
    std::array<std::uint8_t, 16> identity{};
    // One byte differs from zero, so a projection that lost the identity and fell back to zeros
    // would fail the comparison below.
    identity[0] = 7;
    const RecordedSourcePublication whole(recording(), identity, 9, snapshots);

    auto job = whole.transfer(10);
    ASSERT_TRUE(job);
    EXPECT_TRUE((*job)->step());
    // A failure in the middle of a transfer has the same code as one at its start.
    EXPECT_EQ((*job)->step().error().code, ErrorCode::unavailable);
    auto late = whole.transfer(11);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().code, ErrorCode::unavailable);
    EXPECT_EQ(late.error().message, "Transfer boundary exceeds the completed recording.");
    EXPECT_TRUE(snapshots->projections.empty());  // the whole source, no projection

    // rpm is not in the recording. The fake accepts any list that is not empty, so this follows
    // the names through and does not look them up.
    const std::vector<ChannelName> picked = {ChannelName("t", "speed"), ChannelName("t", "rpm")};
    auto projection = whole.project(picked);
    ASSERT_TRUE(projection);
    EXPECT_TRUE(projection->record.contains("projection_source_records"));
    const auto& narrowed = *projection->publication;
    EXPECT_EQ(narrowed.selection(), picked);
    EXPECT_EQ(narrowed.source_identity(), identity);
    // Comes from the projection's capture, one per channel, and not from the 9 of the original.
    EXPECT_EQ(narrowed.transfer_chunk_count(), 2u);
    EXPECT_EQ(whole.selection(), std::nullopt);  // the original is unchanged
    ASSERT_TRUE(narrowed.transfer(0));
    EXPECT_EQ(snapshots->projections.back(), picked);

    // The fake refuses to capture an empty list, and that failure is reported as unavailable.
    auto refused = whole.project({});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::unavailable);
    // The publication holds this same object, so the switch affects its next projection. The
    // capture now succeeds and its record fails, which counts as internal and not as unavailable.
    snapshots->record_fails = true;
    auto unbuilt = whole.project(picked);
    ASSERT_FALSE(unbuilt);
    EXPECT_EQ(unbuilt.error().code, ErrorCode::internal);
}

}  // namespace
}  // namespace kelvanor::application
