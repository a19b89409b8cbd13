/*
 * Checks that DeviceFeature turns device requests into background jobs, or refuses them before a
 * job exists. DeviceFixture runs each call to completion on its own io_context, and a
 * RecordingSubmitter keeps the submissions for the test to inspect. No worker runs: the download
 * test plays that part itself by calling the completion hook and writing the partial file. The
 * lifetime of a submission matters, because the partial file is removed when its job goes away.
 */
#include "kelvanor-application/features/device_feature.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/run_task.hpp"
#include "support/temporary_folder.hpp"
#include "telemetry_fixture.hpp"

namespace kelvanor::application {
namespace {

namespace fs = std::filesystem;
using testing::RecordingSubmitter;

// The inner address is percent-encoded so that it travels as a single query value. Its own slashes
// and colons would otherwise mix with those of the outer link.
const std::string kln_link =
    "kelvanor://"
    "open?url=http%3A%2F%2F192.168.1.20%3A8080%2Fapi%2Foutings%2Fabc-1%2Fdata&format=kln";
// This link names both an outing and a recording, o_1 and v-2. The download test expects both to
// be taken from the path and stored in the receipt.
const std::string xkln_link =
    "kelvanor://open?url=https%3A%2F%2Fdev.example%2Fapi%2Foutings%2Fo_1%2Fvideos%2Fv-2%2Fwith-data"
    "&format=xkln";
// One message covers a wrong extension, an extension in the wrong case and a relative path, so the
// cases below share it.
const char* destination_refused =
    "Choose a new absolute filename with the link's .kln or .xkln extension.";

struct DeviceFixture {
    DeviceFixture() : root(fs::canonical(testing::make_temporary_folder("device-feature-"))) {}
    ~DeviceFixture() { fs::remove_all(root); }

    // The call returns only once the coroutine has finished, so a test can look at the submitter
    // straight afterwards.
    Outcome call(std::string operation, Json arguments) {
        return testing::run_task(io, feature.run_background(std::move(operation),
                                                            std::move(arguments), client, nullptr));
    }

    fs::path root;
    asio::io_context io;
    Uuid client = Uuid::random_v4();
    std::shared_ptr<RecordingSubmitter> submitter = std::make_shared<RecordingSubmitter>();
    std::shared_ptr<DownloadReceipts> receipts = std::make_shared<DownloadReceipts>();
    std::shared_ptr<asio::thread_pool> blocking = std::make_shared<asio::thread_pool>(1);
    // Members are initialized in the order they are declared, so the feature has to come after the
    // submitter, receipts and thread pool it is built from.
    DeviceFeature feature{submitter, receipts, blocking};
};

Json device_address(const std::string& rpc) {
    return Json{{"rpc_origin", rpc}};
}

TEST(DeviceFeature, CatalogReadsBecomeOneIsolatedJobEach) {
    DeviceFixture f;
    auto first = f.call("list_outings", {{"device", device_address("http://192.168.1.20:8080")}});
    ASSERT_TRUE(first.has_value()) << first.error().message;
    EXPECT_EQ((*first)["state"], "queued");
    EXPECT_EQ((*first)["retry_after_ms"], 250);
    auto second = f.call("inspect_outing", {{"device", device_address("http://192.168.1.20:8080")},
                                            {"outing", "o1"}});
    ASSERT_TRUE(second.has_value()) << second.error().message;
    // Two reads of the same device still get separate ids, so a caller can follow each job on its
    // own.
    EXPECT_NE((*first)["id"], (*second)["id"]);
    const auto taken = f.submitter->taken();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].request.operation, "device_catalog");
    EXPECT_EQ(taken[0].request.context["operation"], "list_outings");
    // The call gave no limit. The 20 was filled in before submission, so the worker receives
    // complete arguments.
    EXPECT_EQ(taken[0].request.context["arguments"]["limit"], 20);
    EXPECT_EQ(taken[0].client, f.client);
    EXPECT_TRUE(taken[0].inputs.empty());
    EXPECT_EQ(taken[1].request.context["arguments"]["outing"], "o1");
}

TEST(DeviceFeature, RefusalsComeBeforeAnyJob) {
    const fs::path folder = fs::canonical(testing::make_temporary_folder("device-refusals-"));
    // This file serves two checks: it is the single entry expected in the folder after the
    // refusals, and its content must survive an admitted download to the same name.
    std::ofstream(folder / "taken.kln") << "kept";
    struct Case {
        const char* name;
        std::string operation;
        Json arguments;
        ErrorCode code;
        // An empty message means that only the error code is compared for that case.
        std::string message;
    };
    // Names are matched exactly, so "List_Outings" is unknown and ".KLN" is not ".kln". The
    // extension must also agree with the format in the link: an xkln link may not be saved as
    // .kln. The missing folder is the one case answered with unavailable, since the request is
    // well formed and only the disk is not ready for it.
    const std::vector<Case> cases = {
        {"a name in another case", "List_Outings", Json::object(), ErrorCode::invalid_arguments,
         "Unknown device operation."},
        {"a device on this machine",
         "list_outings",
         {{"device", device_address("http://127.0.0.1:8080")}},
         ErrorCode::invalid_arguments,
         ""},
        {"an upper-case extension",
         "download_outing",
         {{"link", kln_link}, {"destination", (folder / "lap.KLN").string()}},
         ErrorCode::invalid_arguments,
         destination_refused},
        {"the other format's extension",
         "download_outing",
         {{"link", xkln_link}, {"destination", (folder / "lap.kln").string()}},
         ErrorCode::invalid_arguments,
         destination_refused},
        {"a relative destination",
         "download_outing",
         {{"link", kln_link}, {"destination", "lap.kln"}},
         ErrorCode::invalid_arguments,
         destination_refused},
        {"a missing folder",
         "download_outing",
         {{"link", kln_link}, {"destination", (folder / "missing" / "lap.kln").string()}},
         ErrorCode::unavailable,
         ""},
        {"a link of another program",
         "download_outing",
         {{"link", "https://example.com"}, {"destination", (folder / "lap.kln").string()}},
         ErrorCode::invalid_arguments,
         "Unsupported Kelvanor link."},
        {"an unknown member",
         "download_outing",
         {{"link", kln_link}, {"destination", (folder / "lap.kln").string()}, {"x", 1}},
         ErrorCode::invalid_arguments,
         ""},
    };
    for (const Case& c : cases) {
        DeviceFixture f;
        auto refused = f.call(c.operation, c.arguments);
        ASSERT_FALSE(refused.has_value()) << c.name;
        EXPECT_EQ(refused.error().code, c.code) << c.name << ": " << refused.error().message;
        if (!c.message.empty()) {
            EXPECT_EQ(refused.error().message, c.message) << c.name;
        }
        // A refusal must leave nothing behind in the queue. An error returned after submitting
        // would pass the checks above but fail here.
        EXPECT_TRUE(f.submitter->taken().empty()) << c.name;
    }
    // The default-constructed iterator marks the end of the listing, so this counts entries. The
    // one allowed is taken.kln.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1);  // no partial file left
    // A file already at the name is the worker's to refuse when it publishes
    // the download, which never replaces it; the job is admitted untouched.
    {
        // The inner scope ends the fixture, and with it the admitted job, before the file is read.
        // The content check therefore also covers the cleanup of that job.
        DeviceFixture f;
        auto admitted =
            f.call("download_outing",
                   {{"link", kln_link}, {"destination", (folder / "taken.kln").string()}});
        EXPECT_TRUE(admitted.has_value()) << admitted.error().message;
    }
    std::ifstream kept(folder / "taken.kln");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
    fs::remove_all(folder);
}

TEST(DeviceFeature, ADownloadJobOwnsItsPartialFileAndRecordsItsReceipt) {
    const fs::path folder = fs::canonical(testing::make_temporary_folder("device-download-"));
    const fs::path destination = folder / "clip.xkln";
    // Declared outside the scope so that the path can still be checked after the fixture and its
    // job are gone.
    fs::path partial;
    {
        DeviceFixture f;
        auto reply = f.call("download_outing", {{"link", xkln_link}, {"destination", destination}});
        ASSERT_TRUE(reply.has_value()) << reply.error().message;
        auto taken = f.submitter->taken();
        ASSERT_EQ(taken.size(), 1u);
        AnalysisSubmission& job = taken[0];
        EXPECT_EQ(job.request.operation, "device_download");
        EXPECT_EQ(job.request.context["arguments"].dump(),
                  Json({{"link", xkln_link}, {"destination", destination.string()}}).dump());
        partial = job.request.context["staging_path"].get<std::string>();
        // The partial file sits in the destination's own folder. That keeps both on one
        // filesystem, where a rename needs no copying.
        EXPECT_EQ(partial.parent_path(), folder);
        EXPECT_TRUE(partial.filename().string().starts_with(".kelvanor-export-"));
        EXPECT_FALSE(fs::exists(partial));  // the worker creates it

        // A successful worker result is imitated here. The 64 characters have the length of a
        // SHA-256 digest in hexadecimal.
        AnalysisResult outcome{.value = Json{{"path", destination.string()},
                                             {"sha256", std::string(64, 'b')},
                                             {"bytes", 1024}}};
        // The hook receives the outcome by reference and adds a download_id to its value. It can
        // also turn the result into a failure, hence the check for an error right after it.
        job.completion_hook(Uuid::random_v4(), outcome);
        ASSERT_FALSE(outcome.error) << outcome.error->message;
        const auto id = parse_uuid((*outcome.value)["download_id"].get<std::string>());
        ASSERT_TRUE(id.has_value());
        // The id returned to the caller must lead to the stored receipt. std::get throws if the
        // origin is of another kind, which fails the test as well.
        const auto& origin = std::get<records::downloads::DeviceOrigin>(
            f.receipts->current()->at(*id)->receipt.origin.value);
        // The stored address is the decoded one, without the outer link or its format parameter.
        EXPECT_EQ(origin.url, "https://dev.example/api/outings/o_1/videos/v-2/with-data");
        EXPECT_EQ(origin.outing, "o_1");
        EXPECT_EQ(origin.recording, "v-2");
        EXPECT_EQ(origin.format, "xkln");
        // Without this write the file would not exist, and the check after the scope would pass
        // even if nothing were cleaned up. The temporary stream closes at the end of the
        // statement, so the file is on disk before the job is destroyed.
        std::ofstream(partial) << "partial";  // as the worker left it
    }
    // The job is gone, whatever its outcome: its partial file went with it.
    EXPECT_FALSE(fs::exists(partial));
    // Cleanup must remove the partial file alone, not the user's folder around it.
    EXPECT_TRUE(fs::exists(folder));
    fs::remove_all(folder);
}

TEST(DeviceFeature, OnlyTheDownloadChangesAnything) {
    DeviceFixture f;
    const auto descriptor = f.feature.descriptor();
    ASSERT_EQ(descriptor.operations.size(), 3u);
    for (const auto& operation : descriptor.operations) {
        // One comparison covers both directions: the download must not be marked read-only, and
        // the other two operations must be.
        EXPECT_EQ(operation.read_only, operation.name != "download_outing") << operation.name;
        EXPECT_EQ(operation.execution, ExecutionClass::background_job);
    }
}

}  // namespace
}  // namespace kelvanor::application
