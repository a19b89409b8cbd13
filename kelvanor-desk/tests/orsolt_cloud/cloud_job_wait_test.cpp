#include "kelvanor-desk/orsolt_cloud/cloud_job_wait.hpp"

#include "orsolt_cloud/upload_server.hpp"
#include "telemetry-lib/util/log.hpp"

#include <spdlog/sinks/ringbuffer_sink.h>

#include <map>
#include <string>
#include <vector>

namespace kelvanor::desk {
namespace {

using testing::CloudTestServer;
using testing::json_reply;
using testing::TestReply;

constexpr CloudWaitPace quick_wait{.job_interval = std::chrono::milliseconds(1),
                                   .import_interval = std::chrono::milliseconds(1),
                                   .limit = std::chrono::milliseconds(200)};

std::string import_record_reply(const std::string& state, const std::string& created = "",
                                const std::string& detail = "") {
    std::string error;
    if (!detail.empty()) {
        error = R"(,"error":{"type":"about:blank","title":"Failed","status":422,"code":"x",)"
                R"("detail":")" +
                detail + R"(","requestId":"r"})";
    }
    return R"({"id":"imp-1","kind":"outing","state":")" + state +
           R"(","files":[],"createdResourceIds":[)" + created +
           R"(],"createdAt":"","updatedAt":"","expiresAt":"")" + error + "}";
}

using CloudJobWaitTest = testing::UploadTest;

// The error records a wait wrote while `run` ran.
template <typename F>
std::vector<std::string> logged_errors(F run) {
    auto log = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
    telemetry::set_module_log_sinks({log});
    run();
    telemetry::set_module_log_sinks({});
    std::vector<std::string> errors;
    for (const auto& record : log->last_raw())
        if (record.level == spdlog::level::err)
            errors.emplace_back(record.payload.data(), record.payload.size());
    return errors;
}

orsolt::api::records::JobSummary running_job(std::optional<std::string> status_text) {
    return {.id = "j-1",
            .kind = "check",
            .state = "running",
            .progress_permille = 500,
            .status_text = std::move(status_text),
            .result = std::nullopt,
            .error = std::nullopt,
            .created_at = "",
            .updated_at = ""};
}

// A running job is shown by the service's own status text, exactly as it came, an empty one
// too; by the label when it has none or when the label is fixed. The service's word for its
// checksum pass reads as the verification it is.
TEST_F(CloudJobWaitTest, ARunningJobShowsItsStatusTextAsReceivedUnlessTheLabelIsFixed) {
    struct Case {
        std::optional<std::string> status_text;
        bool fixed_label;
        std::string shown;
    };
    const Case cases[] = {
        {std::nullopt, false, "Verifying a.kln"},
        {"", false, ""},
        {"Scanning laps", false, "Scanning laps"},
        {"Downloading object for checksum verification", false, "Verifying uploaded file"},
        {"Scanning laps", true, "Verifying a.kln"},
        {"", true, "Verifying a.kln"},
    };
    CloudTestServer api(std::map<std::string, std::vector<TestReply>>{
        {"GET /v1/jobs/j-1", {json_reply(200, testing::job_json("j-1", "succeeded"))}}});
    auto session = signed_in(api);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status_text.value_or("no status text"));
        std::vector<CloudJobProgress> shown;
        const auto waited = wait_for_cloud_job(
            *session, running_job(c.status_text), "Verifying a.kln", nullptr, c.fixed_label, 100,
            300, [&](CloudJobProgress p) { shown.push_back(std::move(p)); }, quick_wait);
        ASSERT_TRUE(waited.has_value()) << waited.error();
        ASSERT_EQ(shown.size(), 1U);
        EXPECT_EQ(shown[0].text, c.shown);
        EXPECT_EQ(shown[0].per_mille, 200);
    }
}

// A job or an import that failed on the service is logged whole: every field it came with, so
// that the failure can be followed up from the log alone.
TEST_F(CloudJobWaitTest, AFailedJobOrImportIsLoggedWithEveryFieldItCameWith) {
    const std::string failed_job =
        R"({"id":"j-7","kind":"verify","state":"failed","progressPermille":640,)"
        R"("statusText":"Reading laps","result":{"checked":3},)"
        R"("error":{"type":"about:blank","title":"Failed","status":422,"code":"bad_file",)"
        R"("detail":"The file is not telemetry.","requestId":"req-9"},)"
        R"("createdAt":"2026-12-28T06:00:00Z","updatedAt":"2026-12-28T06:01:30Z"})";
    const std::string failed_import =
        R"({"id":"imp-1","kind":"outing","state":"cancelled","files":[{"clientFileId":"c-4",)"
        R"("state":"stored","artifactId":"art-5"}],"jobId":"j-8","createdResourceIds":[],)"
        R"("createdAt":"2026-12-28T05:00:00Z","updatedAt":"2026-12-28T05:02:00Z",)"
        R"("expiresAt":"2026-12-29T05:00:00Z"})";
    CloudTestServer api(std::map<std::string, std::vector<TestReply>>{
        {"GET /v1/jobs/j-7", {json_reply(200, failed_job)}},
        {"GET /v1/imports/imp-1", {json_reply(200, failed_import)}}});
    auto session = signed_in(api);
    struct Case {
        const char* name;
        std::function<std::string()> wait;  // the wait's failure
        std::string failure;
        std::string prefix;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"a job",
         [&] {
             auto job = running_job(std::nullopt);
             job.id = "j-7";
             return wait_for_cloud_job(*session, job, "Verifying a.kln", nullptr, false, 0, 1000,
                                       {}, quick_wait)
                 .error();
         },
         "The file is not telemetry.",
         "Orsolt Cloud job failed: ",
         {R"("id":"j-7")", R"("kind":"verify")", R"("progressPermille":640)",
          R"("statusText":"Reading laps")", R"("result":{"checked":3})", R"("code":"bad_file")",
          R"("requestId":"req-9")", R"("createdAt":"2026-12-28T06:00:00Z")",
          R"("updatedAt":"2026-12-28T06:01:30Z")"}},
        {"an import",
         [&] {
             return wait_for_import_resource(*session, "imp-1", nullptr, 900, 950, {}, quick_wait)
                 .error();
         },
         "The import is cancelled.",
         "Orsolt Cloud import failed: ",
         {R"("id":"imp-1")", R"("state":"cancelled")", R"("artifactId":"art-5")",
          R"("jobId":"j-8")", R"("updatedAt":"2026-12-28T05:02:00Z")",
          R"("expiresAt":"2026-12-29T05:00:00Z")"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string failure;
        const auto errors = logged_errors([&] { failure = c.wait(); });
        EXPECT_EQ(failure, c.failure);
        ASSERT_EQ(errors.size(), 1U);
        EXPECT_TRUE(errors[0].starts_with(c.prefix)) << errors[0];
        for (const std::string& field : c.fields)
            EXPECT_NE(errors[0].find(field), std::string::npos) << field << " in " << errors[0];
    }
}

// An import ends the wait once it names what it made, or once it failed or was cancelled, in
// its own words; one that reports success without naming anything is read until the limit.
TEST_F(CloudJobWaitTest, AnImportWaitEndsWithItsResourceOrSaysWhyItHasNone) {
    struct Case {
        const char* name;
        std::vector<TestReply> replies;
        std::string expected;  // the resource, or the failure
        bool succeeds;
    };
    const std::string gone = "The completed import did not return a resource ID.";
    const std::vector<Case> cases = {
        {"two resources: the first",
         {json_reply(200, import_record_reply("processing")),
          json_reply(200, import_record_reply("completed", R"("o-1","o-2")"))},
         "o-1",
         true},
        {"failed without a detail",
         {json_reply(200, import_record_reply("failed"))},
         "The import is failed.",
         false},
        {"cancelled without a detail",
         {json_reply(200, import_record_reply("cancelled"))},
         "The import is cancelled.",
         false},
        {"failed with a detail",
         {json_reply(200, import_record_reply("failed", "", "Bad file."))},
         "Bad file.",
         false},
        {"succeeded but names nothing",
         {json_reply(200, import_record_reply("succeeded"))},
         gone,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloudTestServer api(
            std::map<std::string, std::vector<TestReply>>{{"GET /v1/imports/imp-1", c.replies}});
        auto session = signed_in(api);
        std::vector<CloudJobProgress> shown;
        const auto waited = wait_for_import_resource(
            *session, "imp-1", nullptr, 900, 950,
            [&](CloudJobProgress p) { shown.push_back(std::move(p)); }, quick_wait);
        ASSERT_EQ(waited.has_value(), c.succeeds);
        EXPECT_EQ(c.succeeds ? *waited : waited.error(), c.expected);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front().text, "Finalizing cloud resource");
        EXPECT_EQ(shown.back().per_mille, c.succeeds ? 950 : 900);
    }
}

}  // namespace
}  // namespace kelvanor::desk
