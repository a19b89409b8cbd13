/*
 * Checks that ImportsFeature validates an inspection request, fills in its defaults and hands it
 * to the worker as one job. ImportsFixture runs a call to completion and records what was
 * submitted, so a test can compare the answer with what was sent. The argument table covers both
 * sides of each limit and requires that a refused request submits nothing. The remaining tests
 * cover a refusal by the submitter itself, the descriptor, and the entry points that imports do
 * not serve.
 */
#include "kelvanor-application/features/imports_feature.hpp"

#include <gtest/gtest.h>

#include "support/run_task.hpp"
#include "telemetry_fixture.hpp"

namespace kelvanor::application {
namespace {

using testing::RecordingSubmitter;

struct ImportsFixture {
    asio::io_context io;
    std::shared_ptr<RecordingSubmitter> submitter = std::make_shared<RecordingSubmitter>();
    // Declared after the submitter because it is built from it. Tests reach the same submitter to
    // read the jobs or to make it refuse.
    ImportsFeature feature{submitter};

    // The operation comes last with a default, so the many argument cases need only pass their
    // arguments. Each call acts as a new client.
    Outcome call(Json arguments, std::string operation = "inspect_file") {
        return testing::run_task(io,
                                 feature.run_background(std::move(operation), std::move(arguments),
                                                        Uuid::random_v4(), nullptr));
    }
};

// 64 hexadecimal digits, the written form of a SHA-256 digest. The content does not matter to
// these tests, only the shape.
const std::string revision(64, 'a');

TEST(ImportsFeature, AnInspectionIsHandedToTheWorkerWithItsDefaultsFilledIn) {
    ImportsFixture f;
    auto handle = f.call(Json{{"path", "/data/outings/amg.ibt"}});
    ASSERT_TRUE(handle.has_value()) << handle.error().message;
    EXPECT_TRUE(parse_uuid((*handle)["id"].get<std::string>()).has_value());
    EXPECT_EQ((*handle)["state"], "queued");
    EXPECT_EQ((*handle)["retry_after_ms"], 250);
    ASSERT_EQ(f.submitter->taken().size(), 1u);
    const WorkerRequest request = f.submitter->taken()[0].request;
    EXPECT_EQ(request.operation, "inspect_file");
    EXPECT_EQ(request.source, "");
    // The request is compared as text, so the order of its members counts too. The absent revision
    // is sent as an explicit null, and the offset and limit as 0 and 128.
    EXPECT_EQ(
        request.context.dump(),
        R"({"path":"/data/outings/amg.ibt","expected_revision":null,"offset":0,"limit":128})");
}

TEST(ImportsFeature, ArgumentsAreCheckedInOrderBeforeAnythingIsSent) {
    const std::string path_message = "Choose an absolute local telemetry file path.";
    // This message covers both offset and limit. The cases that expect it get everything else
    // right, so no other check can answer in its place.
    const std::string page_message =
        "Channel pages contain 1..512 choices; offset is at most 65536.";
    // A revision is required once the offset is above 0, so that later pages are tied to the file
    // the first one came from. If given on the first page it is optional but must still be well
    // formed, so "abc" is refused there too.
    const std::string revision_message =
        "Use the file's SHA-256 revision when reading another channel page.";
    struct Case {
        const char* name;
        Json arguments;
        std::string message;  // empty: accepted
    };
    // One slash, 32763 letters and the four characters of ".ibt" give exactly 32768 bytes, the
    // longest path accepted. The case that adds an "x" goes one byte over.
    const std::string long_path = "/" + std::string(32'763, 'a') + ".ibt";
    // The two bytes C2 85 are the UTF-8 form of the control character U+0085, so a check of single
    // bytes below 0x20 would miss it. Its literal is split because a hexadecimal escape would
    // otherwise take in the following "b" as another digit. The case with every check broken fixes
    // the order: the path is reported before the page and the revision. Hexadecimal digits may be
    // upper case in a revision.
    const std::vector<Case> cases = {
        {"the last offset with a revision",
         {{"path", "/a.vbo"}, {"offset", 65536}, {"expected_revision", revision}},
         ""},
        {"an offset past the last",
         {{"path", "/a.vbo"}, {"offset", 65537}, {"expected_revision", revision}},
         page_message},
        {"the largest page", {{"path", "/a.csv"}, {"limit", 512}}, ""},
        {"a page too large", {{"path", "/a.csv"}, {"limit", 513}}, page_message},
        {"an empty page", {{"path", "/a.csv"}, {"limit", 0}}, page_message},
        {"a malformed revision on the first page",
         {{"path", "/a.kln"}, {"expected_revision", "abc"}},
         revision_message},
        {"a later page without revision", {{"path", "/a.kln"}, {"offset", 1}}, revision_message},
        {"an upper-case revision",
         {{"path", "/a.KLN"}, {"offset", 1}, {"expected_revision", std::string(64, 'F')}},
         ""},
        {"a relative path", {{"path", "outings/a.ibt"}}, path_message},
        {"a path of 32768 bytes", {{"path", long_path}}, ""},
        {"a path of 32769 bytes", {{"path", long_path + "x"}}, path_message},
        {"a tab in the path", {{"path", "/a\tb.ibt"}}, path_message},
        {"a C1 control in the path",
         {{"path",
           "/a\xC2\x85"
           "b.ibt"}},
         path_message},
        {"a network share", {{"path", "\\\\server\\share\\a.ibt"}}, path_message},
        {"a device path", {{"path", "\\\\?\\C:\\a.ibt"}}, path_message},
        // The worker recognises a telemetry file by its content, whatever its name.
        {"a text export", {{"path", "/exports/lap.txt"}}, ""},
        {"a name ending in .py", {{"path", "/exports/lap.py"}}, ""},
        {"a name without extension", {{"path", "/exports/lap"}}, ""},
        {"every check broken reports the path",
         {{"path", "a"}, {"limit", 0}, {"offset", 9}},
         path_message},
        {"an unknown member",
         {{"path", "/a.ibt"}, {"mode", 1}},
         "unknown field `mode`, expected one of `path`, `expected_revision`, `offset`, `limit`"},
    };
    for (const Case& c : cases) {
        // Each case starts with an empty submitter, so a count of 1 or 0 refers to this request
        // alone.
        ImportsFixture f;
        auto outcome = f.call(c.arguments);
        if (c.message.empty()) {
            // The streamed text is evaluated only when the check fails, so error() is not called
            // on a successful outcome.
            EXPECT_TRUE(outcome.has_value()) << c.name << ": " << outcome.error().message;
            EXPECT_EQ(f.submitter->taken().size(), 1u) << c.name;
            continue;
        }
        ASSERT_FALSE(outcome.has_value()) << c.name;
        EXPECT_EQ(outcome.error().code, ErrorCode::invalid_arguments) << c.name;
        EXPECT_EQ(outcome.error().message, c.message) << c.name;
        // Checking the error alone would not notice a request that was sent first and refused
        // afterwards.
        EXPECT_TRUE(f.submitter->taken().empty()) << c.name;
    }
}

TEST(ImportsFeature, TheServicesRefusalIsTheAnswer) {
    ImportsFixture f;
    // The refusal has to be set before the call. The path is valid, so the request passes the
    // argument checks and reaches the submitter, whose message must come back unchanged.
    f.submitter->refuse_with(ApplicationError::retry_later(
        ErrorCode::busy, "Analysis admission queue is full.", ipc_retry_after_ms));
    auto outcome = f.call(Json{{"path", "/data/a.ibt"}});
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().message, "Analysis admission queue is full.");
}

TEST(ImportsFeature, DescribesOneReadOnlyJobAndRefusesOtherOperations) {
    ImportsFixture f;
    const FeatureDescriptor descriptor = f.feature.descriptor();
    EXPECT_EQ(descriptor.id, "imports");
    ASSERT_EQ(descriptor.operations.size(), 1u);
    EXPECT_EQ(descriptor.operations[0].name, "inspect_file");
    EXPECT_EQ(descriptor.operations[0].execution, ExecutionClass::background_job);
    EXPECT_TRUE(descriptor.operations[0].read_only);
    // The arguments are valid, so only the operation name can be the reason. An unknown operation
    // is not_found here, while a bad argument is invalid_arguments.
    auto outcome = f.call(Json{{"path", "/a.ibt"}}, "load_file");
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().code, ErrorCode::not_found);
    EXPECT_EQ(outcome.error().message, "Unknown import operation.");
}

TEST(ImportsFeature, ReadsAndChangesOutsideTheJobSayWhatImportsNeed) {
    ImportsFixture f;
    const Json document = Json::object();
    // Even the valid operation name is refused here, because an inspection goes through
    // run_background and not through a read of published data. The null snapshot is never the
    // reason given.
    const auto read = f.feature.read_published("inspect_file", document, nullptr, Json::object());
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().code, ErrorCode::unavailable);
    EXPECT_EQ(read.error().message, "Choose an import operation.");
    // An empty request gets the answer about the missing workspace and track, so that answer does
    // not depend on which operation was named.
    const auto change = f.feature.mutate_publication(document, MutationRequest{});
    ASSERT_FALSE(change.has_value());
    EXPECT_EQ(change.error().code, ErrorCode::unavailable);
    EXPECT_EQ(change.error().message,
              "Import preparation needs the published workspace and track.");
}

}  // namespace
}  // namespace kelvanor::application
