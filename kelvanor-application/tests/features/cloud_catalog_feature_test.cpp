/*
 * Tests the feature that answers cloud status and turns catalog calls into worker jobs. A call is
 * checked first for its operation and arguments, then for a usable authorization, and only then
 * handed to the submitter, which here records jobs so that their context, token and completion
 * hook can be examined. Status and jobs draw on the same authorization slot, and a finished
 * download ends as a receipt in the shared store. Raising the generation by hand plays the part of
 * a new sign-in.
 */
#include "kelvanor-application/features/cloud_catalog_feature.hpp"
#include "kelvanor-application/features/cloud_session.hpp"

#include <gtest/gtest.h>

#include "support/run_task.hpp"
#include "support/temporary_folder.hpp"
#include "telemetry_fixture.hpp"

namespace kelvanor::application {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::RecordingSubmitter;

const char* unauthorized =
    "Orsolt Cloud authorization is unavailable or needs refreshing. Open Orsolt Cloud in "
    "Kelvanor and sign in or refresh the connection.";

// Holds the feature with the collaborators it shares, so a test can publish tokens, move the
// generation and read the recorded jobs from outside. Without a session slot stays null and the
// feature has no authorization source.
struct CloudFixture {
    explicit CloudFixture(bool with_session = true) {
        if (with_session) {
            // Any value but the counter's starting 0 would do; a 7 in a reply then shows that it
            // was really read from here.
            generation->current = 7;
            slot = std::make_shared<CloudAuthorizationSlot>("https://cloud.example", generation);
        }
        // The feature is made in the constructor's body because slot gets its value only there,
        // after the member initializers have run.
        feature = std::make_unique<CloudCatalogFeature>(submitter, receipts, blocking, slot);
    }

    Outcome call(std::string operation, Json arguments) {
        return testing::run_task(
            io,
            feature->run_background(std::move(operation), std::move(arguments), client, nullptr));
    }

    asio::io_context io;
    Uuid client = Uuid::random_v4();
    std::shared_ptr<JobToken::Generation> generation = std::make_shared<JobToken::Generation>();
    std::shared_ptr<CloudAuthorizationSlot> slot;
    std::shared_ptr<RecordingSubmitter> submitter = std::make_shared<RecordingSubmitter>();
    std::shared_ptr<DownloadReceipts> receipts = std::make_shared<DownloadReceipts>();
    std::shared_ptr<asio::thread_pool> blocking = std::make_shared<asio::thread_pool>(1);
    std::unique_ptr<CloudCatalogFeature> feature;
};

TEST(CloudCatalogFeature, TheDescriptorSaysTheQueriesAreAuthorizedAndRunInTheWorker) {
    CloudFixture f;
    const FeatureDescriptor descriptor = f.feature->descriptor();
    EXPECT_EQ(descriptor.id, "cloud_catalog");
    EXPECT_EQ(descriptor.description,
              "Authorized Orsolt Cloud catalog queries in the isolated worker");
    EXPECT_EQ(descriptor.version, 1u);
}

TEST(CloudCatalogFeature, StatusTellsWhetherANewJobCouldBeAuthorized) {
    CloudFixture none(false);
    EXPECT_EQ(
        none.feature->read(Json(), Json::object())->dump(),
        R"({"available":false,"next_step":"Orsolt Cloud is unavailable in this application instance."})");
    CloudFixture f;
    // Five seconds are less than the slot's margin of ten, so the token counts as unavailable
    // before it expires. Comparing the whole text also fixes the order of the keys and would
    // expose any token in the reply.
    f.slot->publish(7, "secret", CloudClock::now() + 5s);
    EXPECT_EQ(
        f.feature->read(Json(), Json::object())->dump(),
        R"({"available":false,"authorization_generation":7,"endpoint":"https://cloud.example",)"
        R"("next_step":"Open Orsolt Cloud in Kelvanor and sign in or refresh the connection."})");
    f.slot->publish(7, "secret", CloudClock::now() + 60s);
    const Json status = *f.feature->read(Json(), Json::object());
    EXPECT_EQ(status["available"], true);
    EXPECT_TRUE(status["next_step"].is_null());
    // Status takes no arguments, and an unexpected one is refused, not ignored.
    EXPECT_FALSE(f.feature->read(Json(), Json{{"x", 1}}).has_value());
}

// Signed out, the session's source makes status name the sign-in step and
// refuses every catalog call before anything is queued.
TEST(CloudCatalogFeature, ASignedOutSessionRefusesEveryCatalogCall) {
    const CloudSession session("https://cloud.example");
    asio::io_context io;
    auto submitter = std::make_shared<RecordingSubmitter>();
    const CloudCatalogFeature feature(submitter, std::make_shared<DownloadReceipts>(),
                                      std::make_shared<asio::thread_pool>(1),
                                      session.authorization_source());
    const Json status = *feature.read(Json(), Json::object());
    EXPECT_EQ(status["available"], false);
    EXPECT_EQ(status["authorization_generation"], 0);
    EXPECT_EQ(status["endpoint"], "https://cloud.example");
    EXPECT_EQ(status["next_step"],
              "Open Orsolt Cloud in Kelvanor and sign in or refresh the connection.");
    // Each call is well formed, so it passes the argument checks and only the missing sign-in is
    // left to refuse it.
    const std::pair<const char*, Json> calls[] = {
        {"organizations", Json::object()},
        {"list", {{"resource", "laps"}}},
        {"detail", {{"resource", "laps"}, {"id", "l1"}}},
        {"download_artifact",
         {{"resource", "laps"},
          {"id", "l1"},
          {"artifact_id", "a1"},
          {"destination", "/tmp/l.kln"}}},
    };
    for (const auto& [operation, arguments] : calls) {
        const Outcome refused = testing::run_task(
            io, feature.run_background(operation, arguments, Uuid::random_v4(), nullptr));
        ASSERT_FALSE(refused) << operation;
        EXPECT_EQ(refused.error().code, ErrorCode::unavailable) << operation;
        EXPECT_EQ(refused.error().message, unauthorized) << operation;
    }
    EXPECT_TRUE(submitter->taken().empty());
}

TEST(CloudCatalogFeature, RequestsAreCheckedBeforeTheAuthorizationIsLookedAt) {
    const std::string filters = "Use a page size from 1 to 100 and at most 32 tags.";
    const std::string artifact =
        "Choose an outing, lap or track-definition artifact and an absolute destination filename.";
    const std::string value =
        "Cloud filter values must be at most 2048 bytes without control characters.";
    const std::string id = "Use an exact cloud resource ID returned by the catalog.";
    struct Case {
        const char* name;
        std::string operation;
        Json arguments;
        ErrorCode code;
        std::string message;
    };
    // The limits are tested one step outside: 0 and 101 for the page size, 33 tags, 2049 bytes of
    // query. The fixture has no token, so each specific message also proves that the arguments
    // were checked before the authorization. The unknown operation is a prefix of
    // download_artifact, so names must match in full. Only the last entry is valid, and it gets as
    // far as the authorization.
    const std::vector<Case> cases = {
        {"an unknown operation", "download", Json::object(), ErrorCode::not_found,
         "Unknown cloud catalog operation."},
        {"no page",
         "list",
         {{"resource", "laps"}, {"filters", {{"limit", 0}}}},
         ErrorCode::invalid_arguments,
         filters},
        {"a page too large",
         "list",
         {{"resource", "laps"}, {"filters", {{"limit", 101}}}},
         ErrorCode::invalid_arguments,
         filters},
        {"33 tags",
         "list",
         {{"resource", "laps"}, {"filters", {{"tags", std::vector<std::string>(33, "t")}}}},
         ErrorCode::invalid_arguments,
         filters},
        {"a query with a line feed",
         "list",
         {{"resource", "laps"}, {"filters", {{"q", "a\nb"}}}},
         ErrorCode::invalid_arguments,
         value},
        {"a query too long",
         "list",
         {{"resource", "laps"}, {"filters", {{"q", std::string(2049, 'q')}}}},
         ErrorCode::invalid_arguments,
         value},
        {"a slashed id",
         "detail",
         {{"resource", "laps"}, {"id", "a/b"}},
         ErrorCode::invalid_arguments,
         id},
        {"an event download",
         "download_artifact",
         {{"resource", "events"},
          {"id", "e1"},
          {"artifact_id", "a1"},
          {"destination", "/tmp/e.zip"}},
         ErrorCode::invalid_arguments,
         artifact},
        {"a name ending in a full stop",
         "download_artifact",
         {{"resource", "laps"}, {"id", "l1"}, {"artifact_id", "a1"}, {"destination", "/tmp/l."}},
         ErrorCode::invalid_arguments,
         artifact},
        {"a name with a colon",
         "download_artifact",
         {{"resource", "laps"}, {"id", "l1"}, {"artifact_id", "a1"}, {"destination", "/tmp/l:x"}},
         ErrorCode::invalid_arguments,
         artifact},
        {"a valid list without a sign-in",
         "list",
         {{"resource", "laps"}},
         ErrorCode::unavailable,
         unauthorized},
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps the check for an empty submitter independent of the
        // cases before it.
        CloudFixture f;  // signed in to nothing
        auto refused = f.call(c.operation, c.arguments);
        ASSERT_FALSE(refused.has_value()) << c.name;
        EXPECT_EQ(refused.error().code, c.code) << c.name;
        EXPECT_EQ(refused.error().message, c.message) << c.name;
        EXPECT_TRUE(f.submitter->taken().empty()) << c.name;
    }
    // A missing source is refused with the same message as a source without a token, so callers
    // need not tell the two apart.
    CloudFixture none(false);
    EXPECT_EQ(none.call("organizations", Json::object()).error().message, unauthorized);
}

TEST(CloudCatalogFeature, AJobCarriesItsAuthorizationAndEndsWithIt) {
    CloudFixture f;
    f.slot->publish(7, "secret", CloudClock::now() + 60s);
    auto first = f.call("list", {{"resource", "laps"}});
    auto second = f.call("organizations", Json::object());
    ASSERT_TRUE(first.has_value()) << first.error().message;
    ASSERT_TRUE(second.has_value());
    // The reply goes back to the caller and must show neither token nor endpoint; the token
    // belongs only in the job's context, checked below.
    EXPECT_EQ(first->dump().find("secret"), std::string::npos);
    EXPECT_EQ(first->dump().find("cloud.example"), std::string::npos);
    EXPECT_EQ((*first)["authorization_generation"], 7);
    EXPECT_EQ((*second)["authorization_generation"], 7);
    const auto taken = f.submitter->taken();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].request.operation, "cloud_catalog");
    const Json& context = taken[0].request.context;
    EXPECT_EQ(context["access_token"], "secret");
    EXPECT_EQ(context["request"]["operation"], "list");
    // A list writes no file, so it has no staging path; a download does get one.
    EXPECT_TRUE(context["staging_path"].is_null());
    // Organizations takes no arguments, and the request holds the operation alone, with no empty
    // or null fields added.
    EXPECT_EQ(taken[1].request.context["request"].dump(), R"({"operation":"organizations"})");
    ASSERT_TRUE(taken[0].token.has_value());
    EXPECT_FALSE(taken[0].token->cancel_state());
    // Going from 7 to 8 cancels the job through the token submitted with it, without another call
    // to the feature.
    f.generation->current = 8;  // a new sign-in
    EXPECT_TRUE(taken[0].token->cancel_state());
}

TEST(CloudCatalogFeature, ADownloadRecordsItsCloudOrigin) {
    const fs::path folder = fs::canonical(testing::make_temporary_folder("cloud-download-"));
    const fs::path destination = folder / "track.ktrck";
    {
        // The inner scope destroys the fixture, and with it the thread pool, before the folder is
        // removed.
        CloudFixture f;
        f.slot->publish(7, "secret", CloudClock::now() + 60s);
        auto reply = f.call("download_artifact", {{"resource", "track_definitions"},
                                                  {"id", "t1"},
                                                  {"artifact_id", "a1"},
                                                  {"destination", destination}});
        ASSERT_TRUE(reply.has_value()) << reply.error().message;
        auto taken = f.submitter->taken();
        ASSERT_EQ(taken.size(), 1u);
        // The job is given a partial path in the destination's own folder. The folder was resolved
        // when it was made, so the two can be compared directly.
        const fs::path partial = taken[0].request.context["staging_path"].get<std::string>();
        EXPECT_EQ(partial.parent_path(), folder);
        // This stands for the worker's report. It has to pass the hook's checks: the path equals
        // the destination, the checksum is 64 hexadecimal digits and the size is above zero.
        AnalysisResult outcome{.value = Json{{"path", destination.string()},
                                             {"sha256", std::string(64, 'c')},
                                             {"bytes", 10}}};
        // The recording submitter runs no job, so the test calls the hook itself. The random id
        // acts as the job's id and returns as download_id, which then finds the receipt.
        taken[0].completion_hook(Uuid::random_v4(), outcome);
        ASSERT_FALSE(outcome.error) << outcome.error->message;
        const auto id = parse_uuid((*outcome.value)["download_id"].get<std::string>());
        // std::get throws if the origin holds another kind, so this line also checks that a cloud
        // origin was recorded.
        const auto& origin = std::get<records::downloads::CloudOrigin>(
            f.receipts->current()->at(*id)->receipt.origin.value);
        // The call named the resource with an underscore, while the receipt keeps the hyphenated
        // form.
        EXPECT_EQ(origin.resource, "track-definitions");
        EXPECT_EQ(origin.artifact_id, "a1");
        EXPECT_EQ(origin.authorization_generation, 7u);
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace kelvanor::application
