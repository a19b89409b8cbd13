/*
 * Checks that the track library feature validates a call, hands it to a submitter as a background
 * job and answers with a queued handle, and that the library folder is derived from the documents
 * folder. The submitter is a recording one, so tests can inspect the request that was sent, or
 * confirm that a refused call sent nothing.
 */
#include "kelvanor-application/features/track_library_feature.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "kelvanor-application/features/library_folders.hpp"
#include "support/run_task.hpp"
#include "telemetry_fixture.hpp"

namespace kelvanor::application {
namespace {

using testing::RecordingSubmitter;

// The submitter is declared before feature, which takes it in its initialiser, and stays reachable
// here so tests can read what was taken.
struct LibraryFixture {
    asio::io_context io;
    std::shared_ptr<RecordingSubmitter> submitter = std::make_shared<RecordingSubmitter>();
    TrackLibraryFeature feature{"/home/driver/Documents/Kelvanor/tracks", submitter};

    // Runs the asynchronous call to its end on io, so tests get a plain Outcome.
    Outcome call(std::string operation, Json arguments) {
        return testing::run_task(io,
                                 feature.run_background(std::move(operation), std::move(arguments),
                                                        Uuid::random_v4(), nullptr));
    }
};

TEST(TrackLibraryFeature, TheWorkerReceivesTheCallersArgumentsUnchanged) {
    LibraryFixture f;
    auto handle = f.call("list", Json::object());
    ASSERT_TRUE(handle.has_value()) << handle.error().message;
    // The answer describes a job, not the track list: an id that parses as a UUID, a state and a
    // retry delay.
    EXPECT_TRUE(parse_uuid((*handle)["id"].get<std::string>()).has_value());
    EXPECT_EQ((*handle)["state"], "queued");
    EXPECT_EQ((*handle)["retry_after_ms"], 250);
    ASSERT_EQ(f.submitter->taken().size(), 1u);
    EXPECT_EQ(f.submitter->taken()[0].request.operation, "track_library");
    // Comparing the dumped text pins the order of the members as well as their values, and shows
    // that empty arguments are passed on as an empty object.
    EXPECT_EQ(
        f.submitter->taken()[0].request.context.dump(),
        R"({"root":"/home/driver/Documents/Kelvanor/tracks","operation":"list","arguments":{}})");
}

TEST(TrackLibraryFeature, CallsAreCheckedBeforeAnythingIsSent) {
    const std::string page =
        "Request 1..128 tracks per page and reuse the catalog revision for later pages.";
    const std::string revision = "Use the returned SHA-256 revision.";
    const std::string path = "Choose an absolute local .ktrck path.";
    // 64 hex digits, the length of a SHA-256 digest, so cases using it can fail only on their
    // other arguments.
    const std::string hex(64, 'c');
    struct Case {
        const char* name;
        std::string operation;
        Json arguments;
        std::string message;  // empty: accepted
    };
    // Cases sit on both sides of each limit: a limit of 128 passes while 0 and 129 fail, and
    // offset 2048 passes while 2049 fails. An offset of 64 without a revision gets the page
    // message, not the revision one. Upper-case hex digits and an upper-case extension are
    // accepted.
    const std::vector<Case> cases = {
        {"the largest page", "list", {{"offset", 0}, {"limit", 128}}, ""},
        {"an empty page", "list", {{"limit", 0}}, page},
        {"a page too large", "list", {{"limit", 129}}, page},
        {"a later page without revision", "list", {{"offset", 64}}, page},
        {"the last offset", "list", {{"offset", 2048}, {"expected_revision", hex}}, ""},
        {"an offset past the last", "list", {{"offset", 2049}, {"expected_revision", hex}}, page},
        {"a short revision", "list", {{"expected_revision", std::string(63, 'a')}}, revision},
        {"a long revision", "list", {{"expected_revision", std::string(65, 'a')}}, revision},
        {"a revision with g",
         "list",
         {{"expected_revision", std::string(63, 'a') + "g"}},
         revision},
        {"an upper-case revision", "list", {{"expected_revision", std::string(64, 'A')}}, ""},
        {"a track file", "inspect_file", {{"path", "/tracks/Monza.KTRCK"}}, ""},
        {"a relative path", "inspect_file", {{"path", "tracks/Monza.ktrck"}}, path},
        {"a backup file", "inspect_file", {{"path", "/tracks/Monza.ktrck.bak"}}, path},
        {"no extension", "inspect_file", {{"path", "/tracks/Monza"}}, path},
        {"a network share", "inspect_file", {{"path", "\\\\server\\tracks\\Monza.ktrck"}}, path},
        {"a bad file revision",
         "inspect_file",
         {{"path", "/Monza.ktrck"}, {"expected_revision", "x"}},
         revision},
        {"an unknown operation", "delete", Json::object(), "Unknown track-library operation."},
    };
    for (const Case& c : cases) {
        // A new fixture for each case, so the check for an empty submitter cannot see a request
        // from an earlier accepted call.
        LibraryFixture f;
        auto outcome = f.call(c.operation, c.arguments);
        if (c.message.empty()) {
            EXPECT_TRUE(outcome.has_value()) << c.name << ": " << outcome.error().message;
            continue;
        }
        ASSERT_FALSE(outcome.has_value()) << c.name;
        EXPECT_EQ(outcome.error().message, c.message) << c.name;
        EXPECT_TRUE(f.submitter->taken().empty()) << c.name;
    }
}

TEST(LibraryFolders, TheTrackLibraryFollowsTheDocumentsFolder) {
    const char* saved = std::getenv("XDG_DOCUMENTS_DIR");
    // Copied into a string because the pointer from getenv may stop being valid once setenv
    // changes the variable.
    const std::string previous = saved ? saved : "";
    ::setenv("XDG_DOCUMENTS_DIR", "/mnt/other/Docs", 1);
    // EXPECT lets the test carry on after a mismatch, so the environment, which the whole process
    // shares, is still restored.
    EXPECT_EQ(track_library_folder(), std::filesystem::path("/mnt/other/Docs/Kelvanor/tracks"));
    // A variable that was unset is removed again, not left behind as an empty string.
    if (saved) {
        ::setenv("XDG_DOCUMENTS_DIR", previous.c_str(), 1);
    } else {
        ::unsetenv("XDG_DOCUMENTS_DIR");
    }
}

}  // namespace
}  // namespace kelvanor::application
