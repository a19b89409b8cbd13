#include "kelvanor-desk/orsolt_cloud/cloud_job_wait.hpp"

#include "orsolt_cloud/upload_server.hpp"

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
