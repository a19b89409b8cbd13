/*
 * Exports a lap or an outing together with its video and checks the file, the error text and the
 * progress that come back. An export starts with a POST whose reply already holds a job; a
 * finished job is used at once, and a running one is read again until it ends or the caller
 * cancels. Job replies are built by splicing JSON text, so each case states just the members that
 * matter to it. Both tests record progress as pairs of text and per mille.
 */
#include <gtest/gtest.h>

#include "kelvanor-desk/orsolt_cloud/cloud_video_export.hpp"
#include "orsolt_cloud/upload_server.hpp"
#include "telemetry-lib/util/log.hpp"

#include <spdlog/sinks/ringbuffer_sink.h>

namespace kelvanor::desk {
namespace {

using testing::CloudTestServer;
using testing::json_reply;

// The 1 ms interval keeps repeated job reads quick, and the 10 s limit bounds a wait that never
// ends.
constexpr ExportWaitPace quick{.interval = std::chrono::milliseconds(1),
                               .limit = std::chrono::milliseconds(10'000)};

const std::string exported_artifact =
    R"({"id":"a-x","kind":"telemetryXkln","state":"ready","fileName":"lap.xkln",)"
    R"("contentType":"x","recordingId":"r-1"})";

// The rest is pasted in after updatedAt, so it must be empty or begin with a comma. Progress stays
// at 500 in every state, even "succeeded", which lets the tests see when the reported value is not
// simply derived from it.
std::string export_job(const std::string& state, const std::string& rest = "") {
    return R"({"id":"j-x","kind":"export","state":")" + state +
           R"(","progressPermille":500,"createdAt":"","updatedAt":"")" + rest + "}";
}

// The sink captures the address of this object, which therefore has to outlive the export and stay
// in place.
struct Seen {
    std::vector<std::pair<std::string, std::uint16_t>> progress;
    ExportProgressSink sink() {
        return [this](std::string text, std::uint16_t per_mille) {
            progress.emplace_back(std::move(text), per_mille);
        };
    }
};

using VideoExport = testing::UploadTest;

TEST_F(VideoExport, AnExportEndsWithTheFileItsJobNamesOrWithWhyThereIsNone) {
    struct Case {
        const char* name;
        std::string first_job;
        std::optional<std::string> artifact_id;  // else the failure below
        std::string failure;
    };
    // A cancelled or failed job without a detail is described by its state. A succeeded job still
    // fails the export when its result is missing, is a list, or holds a null artifact, and these
    // three share one message.
    const Case cases[] = {
        {"done at once",
         export_job("succeeded", R"(,"result":{"artifact":)" + exported_artifact + "}"), "a-x", ""},
        {"failed with the cloud's detail",
         export_job("failed", R"(,"error":{"type":"about:blank","title":"F","status":422,)"
                              R"("code":"x","detail":"The video is damaged.","requestId":"r"})"),
         std::nullopt, "The video is damaged."},
        {"failed without detail", export_job("failed"), std::nullopt,
         "The cloud operation is failed."},
        {"cancelled", export_job("cancelled"), std::nullopt, "The cloud operation is cancelled."},
        {"no result", export_job("succeeded"), std::nullopt,
         "The video-with-telemetry export finished without a downloadable file."},
        {"a list for a result", export_job("succeeded", R"(,"result":[1])"), std::nullopt,
         "The video-with-telemetry export finished without a downloadable file."},
        {"a null artifact", export_job("succeeded", R"(,"result":{"artifact":null})"), std::nullopt,
         "The video-with-telemetry export finished without a downloadable file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloudTestServer api({{"POST /v1/laps/lap-1/exports/xkln",
                              {json_reply(202, R"({"job":)" + c.first_job + "}")}}});
        auto session = signed_in(api);
        Seen seen;
        // The ring buffer keeps the last 16 records, so the log can be inspected after the call.
        auto log = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
        telemetry::set_module_log_sinks({log});
        auto artifact =
            export_lap_with_video(*session, "lap-1", "v-1", nullptr, seen.sink(), quick);
        // The sinks are cleared before the first assertion on the result, because a failing ASSERT
        // returns at once and would leave this sink installed for later tests.
        telemetry::set_module_log_sinks({});
        std::vector<std::string> errors;
        for (const auto& record : log->last_raw())
            if (record.level == spdlog::level::err)
                errors.emplace_back(record.payload.data(), record.payload.size());
        // A job the service ended is logged whole, every field it came with.
        if (c.first_job.find(R"("state":"failed")") != std::string::npos) {
            ASSERT_EQ(errors.size(), 1U);
            EXPECT_TRUE(errors[0].starts_with("Orsolt Cloud download job failed: ")) << errors[0];
            for (const char* field : {R"("id":"j-x")", R"("kind":"export")",
                                      R"("progressPermille":500)", R"("createdAt":"")"})
                EXPECT_NE(errors[0].find(field), std::string::npos) << field << " in " << errors[0];
        }
        // A finished job reports 350 whatever its own progress says: the 500 in the reply would
        // have given 175.
        if (c.artifact_id) {
            ASSERT_TRUE(artifact.has_value()) << artifact.error();
            EXPECT_EQ(artifact->id, *c.artifact_id);
            EXPECT_EQ(
                seen.progress,
                (std::vector<std::pair<std::string, std::uint16_t>>{{lap_export_label, 350}}));
        } else {
            ASSERT_FALSE(artifact.has_value());
            EXPECT_EQ(artifact.error(), c.failure);
        }
        ASSERT_EQ(api.requests().size(), 1U) << "a finished job is not read again";
        // A lap export names its video by artifact id, whereas the outing export below sends a
        // recording id.
        EXPECT_EQ(api.requests()[0].body, R"({"videoArtifactId":"v-1"})");
    }
}

TEST_F(VideoExport, ARunningExportIsReadAgainUntilItsFileIsReady) {
    // The POST answers "running", the first read adds a status text, and the second read brings
    // the result, so the wait has to go round twice.
    CloudTestServer api(
        {{"POST /v1/outings/o-1/exports/xkln",
          {json_reply(202, R"({"job":)" + export_job("running") + "}")}},
         {"GET /v1/jobs/j-x",
          {json_reply(200, export_job("running", R"(,"statusText":"Muxing video")")),
           json_reply(200, export_job("succeeded",
                                      R"(,"result":{"artifact":)" + exported_artifact + "}"))}}});
    auto session = signed_in(api);
    Seen seen;
    auto artifact = export_outing_with_video(*session, "o-1", "r-1", nullptr, seen.sink(), quick);
    ASSERT_TRUE(artifact.has_value()) << artifact.error();
    EXPECT_EQ(artifact->file_name, "lap.xkln");
    // Job progress is scaled to a range that ends at 350: 500 of 1000 gives 175. The cloud's
    // status text replaces the default label while it is present, and the label returns for the
    // final entry.
    EXPECT_EQ(seen.progress,
              (std::vector<std::pair<std::string, std::uint16_t>>{
                  {outing_export_label, 175}, {"Muxing video", 175}, {outing_export_label, 350}}));
    EXPECT_EQ(api.requests()[0].body, R"({"recordingId":"r-1"})");

    // A cancel before the next read ends the wait with the download's text.
    CloudTestServer slow({{"POST /v1/outings/o-1/exports/xkln",
                           {json_reply(202, R"({"job":)" + export_job("running") + "}")}}});
    auto second = signed_in(slow);
    // The flag is set by the first progress report, which comes from the POST reply. No job route
    // is scripted, and the count of one request shows that the cancel is noticed before any read.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto stopped = export_outing_with_video(
        *second, "o-1", "r-1", cancel, [&](std::string, std::uint16_t) { cancel->store(true); },
        quick);
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.error(), "The download was cancelled.");
    EXPECT_EQ(slow.requests().size(), 1U);
}

}  // namespace
}  // namespace kelvanor::desk
