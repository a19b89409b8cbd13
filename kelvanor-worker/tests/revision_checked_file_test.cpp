/*
 * Drives the worker's inspect_file request on test recordings and on files made for the purpose,
 * and checks both its reports and its refusals. Each test starts a worker, builds its arguments
 * with one helper and compares replies with facts read straight from disk, such as the hash, the
 * size and the canonical path. Pages are tied together by the file's hash: the first reply gives
 * it as file_revision, and requests for later offsets send it back as expected_revision.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "telemetry-lib/util/sha256.hpp"
#include "worker_process.hpp"

namespace kelvanor::worker {
namespace {

using application::Json;
using testing::TempFolder;
using testing::testdata;
using testing::WorkerProcess;

// Hashes the whole file in the test's own process, so that a reply's file_revision is compared
// with the bytes on disk. Binary mode keeps those bytes unaltered. A file that cannot be opened
// yields the digest of no bytes, not an error.
std::string file_sha256(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return telemetry::to_hex(telemetry::sha256(bytes.str()));
}

// Lists the keys in the order the object iterates them. The inspection test compares that list
// with one that is not alphabetical, so it relies on Json keeping its members in insertion order.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

// Members of extra are merged over the path, so a path in extra would replace the first one.
// Without extra the request asks for the first page, which needs no revision.
Json inspect(const std::string& path, Json extra = Json::object()) {
    Json arguments = {{"path", path}};
    arguments.update(extra);
    return arguments;
}

// Sets the length with ftruncate, so the file reads as zeros without its megabytes being written.
// The ASSERT macros need a function returning void, and a failure in them leaves this function
// only: the calling test goes on.
void make_sized_file(const std::filesystem::path& path, off_t size) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(::ftruncate(descriptor, size), 0);
    ::close(descriptor);
}

// Through a link, the reply names the file itself, with the SHA-256 of its
// bytes, its size and the report's members in their order.
TEST(ImportFileInspection, ReportsTheExactBytesInspectedUnderTheirCanonicalPath) {
    const TempFolder folder;
    const std::string target = testdata("ibt/amg.ibt");
    const auto link = folder.path / "linked.ibt";
    // The request names the link while the reply must name the target, so a worker that merely
    // echoed its argument would fail the path check below.
    std::filesystem::create_symlink(target, link);
    WorkerProcess worker;
    const Json report = worker.value_of("inspect_file", inspect(link.string(), {{"limit", 5}}));
    EXPECT_EQ(keys_of(report), (std::vector<std::string>{"name",
                                                         "source",
                                                         "sample_count",
                                                         "absolute_recording_start",
                                                         "status",
                                                         "configuration_complete",
                                                         "native_configuration_dialog",
                                                         "requires_source_units",
                                                         "missing",
                                                         "mappings",
                                                         "time_source_unit",
                                                         "allowed_time_units",
                                                         "channels",
                                                         "channel_count",
                                                         "offset",
                                                         "next_offset",
                                                         "path",
                                                         "file_revision",
                                                         "file_bytes",
                                                         "telemetry_loaded",
                                                         "remembered_choices_applied"}));
    EXPECT_EQ(report["path"], std::filesystem::canonical(target).string());
    EXPECT_EQ(report["file_revision"], file_sha256(target));
    EXPECT_EQ(report["file_bytes"], std::filesystem::file_size(target));
    EXPECT_EQ(report["source"], "IBT");
    EXPECT_EQ(report["native_configuration_dialog"], false);
    EXPECT_EQ(report["mappings"].size(), 15u);
    EXPECT_EQ(report["channels"].size(), 5u);
    EXPECT_EQ(report["next_offset"], 5);
    EXPECT_EQ(report["telemetry_loaded"], false);
    EXPECT_EQ(report["status"],
              report["configuration_complete"] == true ? "identified" : "requires_configuration");
    const auto count = report["channel_count"].get<std::uint64_t>();
    ASSERT_GT(count, 5u);

    // Later pages name the revision, in either case; the last page ends the paging.
    std::string upper = report["file_revision"].get<std::string>();
    // The unsigned char parameter matters because toupper is undefined for negative values other
    // than EOF. Digits in the hash stay as they are.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // From offset count - 1 a single channel is left, though 512 are asked for, so the page holds
    // one and next_offset is null.
    const Json last = worker.value_of(
        "inspect_file",
        inspect(target, {{"offset", count - 1}, {"limit", 512}, {"expected_revision", upper}}));
    EXPECT_EQ(last["channels"].size(), 1u);
    EXPECT_TRUE(last["next_offset"].is_null());
    // An offset equal to the count is still valid and gives an empty page; one more, as requested
    // next, is an error.
    const Json end = worker.value_of(
        "inspect_file", inspect(target, {{"offset", count}, {"expected_revision", upper}}));
    EXPECT_TRUE(end["channels"].empty());
    const Json past = worker.request(
        "inspect_file", inspect(target, {{"offset", count + 1}, {"expected_revision", upper}}));
    EXPECT_EQ(past["error"]["message"], "Channel offset exceeds the available choices.");
}

TEST(ImportFileInspection, AFileWhoseChannelsTheUserConfiguresSaysSo) {
    WorkerProcess worker;
    const Json report =
        worker.value_of("inspect_file", inspect(testdata("vbo/25IR05_RdAm_FP1_Run01_KO.vbo")));
    // The IBT recording in the test above reports false for the dialog member, so the two tests
    // together show that it depends on the file.
    EXPECT_EQ(report["source"], "VBO");
    EXPECT_EQ(report["native_configuration_dialog"], true);
}

TEST(ImportFileInspection, RefusalsComeInTheOrderTheFileIsExamined) {
    const TempFolder folder;
    std::filesystem::create_directory(folder.path / "folder.ibt");
    // 32 × 1024 × 1024 is 33,554,432, so these two files sit exactly on the limit and one byte
    // past it.
    make_sized_file(folder.path / "limit.ibt", 33'554'432);
    make_sized_file(folder.path / "over.ibt", 33'554'433);
    std::ofstream(folder.path / "notes.txt") << "Lap notes, not telemetry.\n";
    const std::string amg = testdata("ibt/amg.ibt");
    // Sixty-four hex digits have the shape of a SHA-256, so the case that uses them fails on the
    // mismatch and not on the form.
    const std::string other_revision(64, 'a');
    // A link whose target's name is not UTF-8: the reply could not name the file.
    std::filesystem::create_directory(folder.path / "odd\xff");
    std::filesystem::copy_file(amg, folder.path / "odd\xff" / "amg.ibt");
    std::filesystem::create_directory_symlink(folder.path / "odd\xff", folder.path / "plain");
    // message_start is compared as a prefix, because some messages go on with details after a
    // colon. An empty one matches every message, which leaves the code as the only check on the
    // refusal's kind.
    struct Case {
        const char* name;
        Json arguments;
        const char* code;
        std::string message_start;
    };
    const std::vector<Case> cases = {
        {"a later page without the revision", inspect(amg, {{"offset", 1}}), "invalid_arguments",
         "Use the file's SHA-256 revision"},
        {"an unknown member", inspect(amg, {{"pages", 1}}), "invalid_arguments", ""},
        // The extension is not judged: a file is known by its content.
        {"a text file", inspect((folder.path / "notes.txt").string()), "unavailable",
         "The telemetry file could not be inspected: "},
        {"a relative path", inspect("ibt/amg.ibt"), "invalid_arguments",
         "Choose an absolute local telemetry file path."},
        {"a missing file", inspect((folder.path / "gone.ibt").string()), "unavailable",
         "The telemetry file could not be inspected: "},
        {"a folder", inspect((folder.path / "folder.ibt").string()), "invalid_arguments",
         "Choose a regular telemetry file."},
        {"a canonical path that is not UTF-8",
         inspect((folder.path / "plain" / "amg.ibt").string()), "internal",
         "path contains invalid UTF-8 characters"},
        {"one byte over 32 MiB", inspect((folder.path / "over.ibt").string()), "limit_exceeded",
         "File inspection currently supports inputs up to 32 MiB."},
        // Exactly the limit passes the size checks; its zeros are no telemetry.
        {"exactly 32 MiB", inspect((folder.path / "limit.ibt").string()), "unavailable",
         "The telemetry file could not be inspected: "},
        {"bytes changed since the first page",
         inspect(amg, {{"offset", 1}, {"expected_revision", other_revision}}), "conflict",
         "The file changed since its previous inspection. Inspect the first page again."},
    };
    // One worker takes all the cases in turn, so each refusal must also leave it able to answer
    // the next request.
    WorkerProcess worker;
    for (const Case& c : cases) {
        const Json reply = worker.request("inspect_file", c.arguments);
        ASSERT_TRUE(reply["error"].is_object()) << c.name << ": " << reply.dump().substr(0, 200);
        EXPECT_EQ(reply["error"]["code"], c.code) << c.name;
        EXPECT_TRUE(reply["error"]["message"].get<std::string>().starts_with(c.message_start))
            << c.name << ": " << reply["error"]["message"];
    }
}

}  // namespace
}  // namespace kelvanor::worker
