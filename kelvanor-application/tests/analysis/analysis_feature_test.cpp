/*
 * Runs analysis operations through the feature's background path and its published read path, as a
 * client would. An operation name and JSON arguments go in, and JSON or an error comes back.
 * evaluate_context queues a job and answers with an id, which job_status, wait_for_job and
 * cancel_job then take. The published snapshot supplies the data a script reads and the revision a
 * request may insist on.
 */
#include "kelvanor-application/analysis/analysis_feature.hpp"

#include <gtest/gtest.h>

#include "service_fixture.hpp"

namespace kelvanor::application {
namespace {

using testing::client_a;
using testing::client_b;
using testing::ServiceFixture;

// Without a workspace the documents map has no such key at all, instead of a null document, and a
// script then reads data.workspace as nil.
SnapshotRef snapshot_with_workspace(std::uint64_t revision, std::optional<Json> workspace) {
    auto snapshot = std::make_shared<PublishedSnapshot>();
    snapshot->revision = revision;
    if (workspace) {
        snapshot->documents["workspace"] = std::make_shared<const Json>(*workspace);
    }
    return snapshot;
}

struct FeatureFixture : ServiceFixture {
    // The base is constructed first, so service exists when feature is built from it, and feature
    // is destroyed before it.
    FeatureFixture() : ServiceFixture(KELVANOR_ANALYSIS_PROGRAM), feature(service) {}

    // Drives the coroutine to its end on the fixture's io, so tests get a plain synchronous
    // outcome. The snapshot may stay null for operations that need just a job id.
    Outcome background(std::string operation, Json arguments, const Uuid& client,
                       SnapshotRef snapshot = nullptr) {
        return testing::run_task(
            io, feature.run_background(std::move(operation), std::move(arguments), client,
                                       std::move(snapshot)));
    }

    AnalysisFeature feature;
};

TEST(AnalysisFeature, EvaluatedScriptsReadThePublishedWorkspaceAndTheirJobsAreAwaited) {
    FeatureFixture fixture;
    // Revision 4 matches the snapshot_revision sent below, so the request is accepted. The script
    // takes the length of pages, and the three entries give the value 3 checked later.
    const auto snapshot =
        snapshot_with_workspace(4, Json{{"pages", Json::array({"Basic", "Brakes", "Tyres"})}});
    auto queued = fixture.background(
        "evaluate_context", {{"source", "#data.workspace.pages"}, {"snapshot_revision", 4}},
        client_a, snapshot);
    ASSERT_TRUE(queued) << queued.error().message;
    EXPECT_EQ((*queued)["state"], "queued");
    EXPECT_EQ((*queued)["snapshot_revision"], 4);
    EXPECT_EQ((*queued)["retry_after_ms"], 250);
    const std::string id = (*queued)["id"];
    // How far the job has got by now depends on timing, so the test asks for a status without
    // fixing its state.
    auto status = fixture.feature.read_published("job_status", nullptr, snapshot, {{"id", id}});
    ASSERT_TRUE(status);
    auto done = fixture.background("wait_for_job", {{"id", id}, {"timeout_ms", 10'000}}, client_a);
    ASSERT_TRUE(done) << done.error().message;
    EXPECT_EQ((*done)["status"]["state"], "completed") << done->dump();
    EXPECT_EQ((*done)["result"]["value"], 3);
    // A zero timeout returns at once, which is enough here because the job has already finished.
    // With include_result false the record still says that a result is available.
    auto light = fixture.background(
        "wait_for_job", {{"id", id}, {"timeout_ms", 0}, {"include_result", false}}, client_a);
    EXPECT_EQ((*light)["result_available"], true);

    auto nothing = fixture.background("evaluate_context", {{"source", "data.workspace == nil"}},
                                      client_a, snapshot_with_workspace(5, std::nullopt));
    auto empty = fixture.background("wait_for_job",
                                    {{"id", (*nothing)["id"]}, {"timeout_ms", 10'000}}, client_a);
    EXPECT_EQ((*empty)["result"]["value"], true);
}

TEST(AnalysisFeature, RefusalsComeBeforeAnyJobIsQueued) {
    FeatureFixture fixture;
    // Revision 9 is one ahead of the 8 that the first case asks for, which makes that request a
    // conflict.
    const auto snapshot = snapshot_with_workspace(9, Json::object());
    struct Case {
        const char* operation;
        Json arguments;
        ErrorCode code;
        const char* message;  // null: the decoder's own text
    };
    // No job has this identity. The 10'001 ms wait uses it too and still gets the limit message,
    // so the bound on waits is checked before the job is looked up.
    const std::string unknown = Uuid::random_v4().to_string();
    const Case cases[] = {
        {"evaluate_context",
         {{"source", "1"}, {"snapshot_revision", 8}},
         ErrorCode::conflict,
         "The object changed; inspect it before retrying."},
        {"evaluate_context",
         {{"source", "1"}, {"extra", 1}},
         ErrorCode::invalid_arguments,
         nullptr},
        {"wait_for_job",
         {{"id", unknown}, {"timeout_ms", 10'001}},
         ErrorCode::invalid_arguments,
         "Job waits are limited to 10 seconds."},
        {"wait_for_job",
         {{"id", unknown}, {"timeout_ms", 0}},
         ErrorCode::not_found,
         "Job is unknown or expired."},
        {"wait_for_job",
         {{"id", "not-a-uuid"}, {"timeout_ms", 0}},
         ErrorCode::invalid_arguments,
         nullptr},
        {"cancel_job",
         {{"id", unknown}},
         ErrorCode::not_found,
         "No pending job with this identity."},
        {"job_status", {{"id", unknown}}, ErrorCode::not_found, "Unknown analysis operation."},
    };
    for (const Case& c : cases) {
        auto result = fixture.background(c.operation, c.arguments, client_a, snapshot);
        ASSERT_FALSE(result) << c.operation << c.arguments.dump();
        EXPECT_EQ(result.error().code, c.code) << c.operation << c.arguments.dump();
        if (c.message != nullptr) {
            EXPECT_EQ(result.error().message, c.message) << c.operation;
        }
    }
    // An evaluate_context request that is refused must not leave a queued job behind.
    EXPECT_TRUE(fixture.service.jobs()->empty());
    // job_status is unknown to the background path but valid as a published read, where a missing
    // job has its own message.
    auto missing =
        fixture.feature.read_published("job_status", nullptr, snapshot, {{"id", unknown}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Job is unknown or its retained result expired.");
}

TEST(AnalysisFeature, OnlyTheSubmittingClientCancelsItsJob) {
    FeatureFixture fixture;
    // The endless loop cannot finish by itself, so the job is still pending when both cancel calls
    // arrive.
    auto queued = fixture.background("evaluate_context", {{"source", "while true do end"}},
                                     client_a, snapshot_with_workspace(1, Json::object()));
    ASSERT_TRUE(queued);
    const Json id = (*queued)["id"];
    // A refused cancel has to leave the job pending, or the owner's own cancel below would find
    // nothing to stop.
    auto foreign = fixture.background("cancel_job", {{"id", id}}, client_b);
    ASSERT_FALSE(foreign);
    EXPECT_EQ(foreign.error().message, "A client can cancel only its own jobs.");
    auto own = fixture.background("cancel_job", {{"id", id}}, client_a);
    ASSERT_TRUE(own);
    EXPECT_EQ((*own)["cancellation_requested"], true);
    // The cancel call confirms the request, not the outcome, so the final state is read by waiting
    // for the job.
    auto done = fixture.background("wait_for_job", {{"id", id}, {"timeout_ms", 10'000}}, client_a);
    EXPECT_EQ((*done)["status"]["state"], "cancelled");
}

}  // namespace
}  // namespace kelvanor::application
