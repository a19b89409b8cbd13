/*
 * Sends track_library requests to a real worker process and compares its replies, down to exact
 * error texts. Each test writes track files into its own temporary folder, builds a request with
 * list or inspect, and reads the reply through value_of when it must succeed or request when an
 * error is expected. Both helpers give the same three-part record of root, operation and
 * arguments. Listing walks a folder and pages under a catalog revision; inspection reads one file
 * and reports a revision of its bytes. Files must be written and closed before the request goes
 * out, because the worker reads them from disk.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "kelvanor-platform/contained_process.hpp"
#include "telemetry-lib/track/track_file.hpp"
#include "telemetry-lib/util/sha256.hpp"
#include "worker_process.hpp"

namespace kelvanor::worker {
namespace {

using application::Json;
using testing::TempFolder;
using testing::WorkerProcess;

namespace fs = std::filesystem;

// Four corner points and two sectors, the second without a name. Only the name varies between
// calls, so two tracks saved under one name are the same definition; the identity check on the
// copied file rests on that.
telemetry::Track small_track(const std::string& name) {
    std::vector<telemetry::Point> points = {
        {47.0, 8.0}, {47.001, 8.0}, {47.001, 8.002}, {47.0, 8.002}};
    return telemetry::Track(
        47.0, 8.0, points,
        {telemetry::Sector{.name = "S1", .start_point = {47.0, 8.0}},
         telemetry::Sector{.name = std::nullopt, .start_point = {47.001, 8.002}}},
        name);
}

// The parent folders are made first, so a test can save straight into a nested path. A failed
// ASSERT_TRUE leaves only this helper: the calling test is marked failed but runs on.
void save(const fs::path& path, const std::string& name) {
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(telemetry::save_track_file(small_track(name), path));
}

// With no second argument the arguments are an empty object, not null or absent, which asks for a
// first page with the worker's own limit.
Json list(const fs::path& root, Json arguments = Json::object()) {
    return Json{
        {"root", root.string()}, {"operation", "list"}, {"arguments", std::move(arguments)}};
}

// Entries in extra are merged over the path, so a case can add expected_revision. The root is the
// same fixed text wherever the file lies, so no expectation here may depend on it.
Json inspect(const fs::path& path, Json extra = Json::object()) {
    Json arguments = {{"path", path.string()}};
    arguments.update(extra);
    return Json{{"root", "/unused"}, {"operation", "inspect_file"}, {"arguments", arguments}};
}

std::string upper(std::string text) {
    for (char& c : text) {
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which a plain char above 0x7f can hold.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

TEST(TrackLibraryList, AMissingLibraryIsAnEmptyCatalog) {
    const TempFolder folder;
    WorkerProcess worker;
    const Json page = worker.value_of("track_library", list(folder.path / "none"));
    EXPECT_EQ(page["total"], 0);
    EXPECT_TRUE(page["tracks"].empty());
    EXPECT_TRUE(page["next_offset"].is_null());
    // An empty catalog still has a revision: the digest of the two characters of an empty JSON
    // array.
    EXPECT_EQ(page["catalog_revision"], telemetry::to_hex(telemetry::sha256("[]")));
}

// Pages of one catalog are read under its revision; a track touched between
// pages makes the next one a conflict, and files of other kinds do not.
TEST(TrackLibraryList, PagesComeInPathOrderUnderOneCatalogRevision) {
    const TempFolder folder;
    const fs::path root = folder.path / "tracks";
    save(root / "b.ktrck", "b");
    // The capital extension must be matched as well. The capital N also tests the order: as a byte
    // it is 0x4E, below the 0x61 of a lower-case a, so this file comes first.
    save(root / "Nested" / "Monza.KTRCK", "monza");
    save(root / "a.ktrck", "a");
    save(root / "x.ktrck" / "inner.ktrck", "inner");  // a folder with the extension is walked
    std::ofstream(root / "a.ktrck.bak") << "not a track";
    fs::create_symlink(root / "a.ktrck", root / "link.ktrck");  // links are not listed
    WorkerProcess worker;
    const Json first = worker.value_of("track_library", list(root, {{"limit", 2}}));
    // Four tracks count: Nested/Monza.KTRCK, a.ktrck, b.ktrck and x.ktrck/inner.ktrck. The .bak
    // file and the link are left out of the total as well as of the pages.
    EXPECT_EQ(first["total"], 4);
    EXPECT_EQ(first["next_offset"], 2);
    ASSERT_EQ(first["tracks"].size(), 2u);
    EXPECT_EQ(first["tracks"][0]["relative_path"], "Nested/Monza.KTRCK");
    EXPECT_EQ(first["tracks"][1]["relative_path"], "a.ktrck");
    // Paths are reported under the canonical root, so the expectation resolves the root too
    // instead of using it as given.
    EXPECT_EQ(first["tracks"][1]["path"], (fs::canonical(root) / "a.ktrck").string());
    const std::string revision = first["catalog_revision"];
    // The revision is sent back in capitals to show that its hex digits are compared without
    // regard to case. Offset 2 plus two tracks reaches the total of 4, so this page has no next
    // offset.
    const Json second = worker.value_of(
        "track_library",
        list(root, {{"offset", 2}, {"limit", 2}, {"expected_revision", upper(revision)}}));
    ASSERT_EQ(second["tracks"].size(), 2u);
    EXPECT_EQ(second["tracks"][1]["relative_path"], "x.ktrck/inner.ktrck");
    EXPECT_TRUE(second["next_offset"].is_null());
    // The revision is still current here, so the offset check is what answers: 5 lies beyond the 4
    // tracks.
    const Json past = worker.request("track_library",
                                     list(root, {{"offset", 5}, {"expected_revision", revision}}));
    EXPECT_EQ(past["error"]["message"], "The offset exceeds the track count.");

    // The temporary stream closes at the end of the statement, so the new content is on disk
    // before the next listing. The revision must stay the same, since this file is not part of the
    // catalog.
    std::ofstream(root / "a.ktrck.bak") << "changed";
    EXPECT_EQ(worker.value_of("track_library", list(root))["catalog_revision"], revision);
    // The two entries are the access and the modification time. The contents of b.ktrck stay as
    // they were, so the modification time alone has to change the catalog revision.
    const timespec times[2] = {{.tv_sec = 1'000'000, .tv_nsec = 5},
                               {.tv_sec = 1'000'000, .tv_nsec = 5}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (root / "b.ktrck").c_str(), times, 0), 0);
    const Json stale = worker.request("track_library",
                                      list(root, {{"offset", 2}, {"expected_revision", revision}}));
    EXPECT_EQ(stale["error"]["code"], "conflict");
    EXPECT_EQ(stale["error"]["message"], "The track catalog changed. Read its first page again.");
}

TEST(TrackLibraryList, PageArgumentsAndLinkedLibrariesAreRefused) {
    const TempFolder folder;
    const fs::path root = folder.path / "tracks";
    save(root / "a.ktrck", "a");
    fs::create_directory_symlink(root, folder.path / "linked");
    const std::string page_text =
        "Request 1..128 tracks per page and reuse the catalog revision for later pages.";
    // Limits 0 and 129 lie just outside 1..128. Offset 2049 comes with a well-formed revision, so
    // the refusal is about the offset; offset 1 is small enough but lacks the revision a later
    // page needs. A revision of 63 digits is one short of a SHA-256 in hex and gets its own
    // message. The operation name is matched with its case, so List is unknown.
    const std::vector<std::pair<Json, std::string>> cases = {
        {list(root, {{"limit", 0}}), page_text},
        {list(root, {{"limit", 129}}), page_text},
        {list(root, {{"offset", 2049}, {"expected_revision", std::string(64, 'a')}}), page_text},
        {list(root, {{"offset", 1}}), page_text},
        {list(root, {{"expected_revision", std::string(63, 'a')}}),
         "Use the returned SHA-256 revision."},
        {list(folder.path / "linked"),
         "Cannot read track data: The library must be a regular directory, not a link."},
        {Json{{"root", root.string()}, {"operation", "List"}, {"arguments", Json::object()}},
         "Unknown track library operation."},
    };
    WorkerProcess worker;
    for (const auto& [request, message] : cases) {
        const Json reply = worker.request("track_library", request);
        EXPECT_EQ(reply["error"]["message"], message) << request.dump();
    }
}

// The request is one record: its folder, operation and undecoded arguments,
// by key or by position; the operation's own arguments are read after it.
TEST(TrackLibraryRequest, TheRequestReadsAsItsRecordBeforeItsOperationRuns) {
    const TempFolder folder;
    const fs::path root = folder.path / "tracks";
    save(root / "a.ktrck", "a");
    struct Case {
        const char* name;
        Json request;
        std::string message;  // empty: a page of one track
    };
    // These cases fix the order of the checks. A missing arguments key is refused while the record
    // is read, but a null one passes and the unknown operation is reported instead. The positional
    // form needs all three elements, and the inspection's own arguments follow the same rule with
    // two.
    const std::vector<Case> cases = {
        {"the array form", Json::array({root.string(), "list", Json::object()}), ""},
        {"no arguments",
         {{"root", root.string()}, {"operation", "list"}},
         "missing field `arguments`"},
        {"a root that is no text",
         {{"root", 5}, {"operation", "list"}, {"arguments", Json::object()}},
         "invalid type: integer `5`, expected path string"},
        {"an operation that is no text",
         {{"root", root.string()}, {"operation", 1}, {"arguments", nullptr}},
         "invalid type: integer `1`, expected a string"},
        {"a fourth key",
         {{"root", root.string()}, {"operation", "list"}, {"arguments", nullptr}, {"page", 1}},
         "unknown field `page`, expected one of `root`, `operation`, `arguments`"},
        {"a short array", Json::array({root.string(), "list"}),
         "invalid length 2, expected struct Request with 3 elements"},
        {"null arguments reach the operation",
         {{"root", root.string()}, {"operation", "other"}, {"arguments", nullptr}},
         "Unknown track library operation."},
        {"a one-element inspection",
         {{"root", root.string()},
          {"operation", "inspect_file"},
          {"arguments", Json::array({(root / "a.ktrck").string()})}},
         "invalid length 1, expected struct InspectFile with 2 elements"},
    };
    WorkerProcess worker;
    for (const Case& c : cases) {
        const Json reply = worker.request("track_library", c.request);
        if (c.message.empty()) {
            // The folder holds one track, so a total of 1 shows that the array form reached the
            // listing with its root in the right place.
            EXPECT_EQ(reply["value"]["total"], 1) << c.name << ": " << reply.dump();
        } else {
            EXPECT_EQ(reply["error"]["message"], c.message) << c.name;
        }
    }
}

// Modification times count from 1970: a listed track from before then fails the
// listing, while other files and times from 1970 on do not.
TEST(TrackLibraryList, ATrackModifiedBefore1970FailsTheListing) {
    const TempFolder folder;
    const fs::path root = folder.path / "tracks";
    save(root / "a.ktrck", "a");
    std::ofstream(root / "notes.txt") << "not a track";
    // Sets access and modification time alike and returns the result of utimensat, 0 on success,
    // so that the caller can assert it; a time that was not set would make the later expectations
    // meaningless.
    const auto set_time = [](const fs::path& path, std::int64_t seconds, long nanoseconds) {
        const timespec times[2] = {{.tv_sec = seconds, .tv_nsec = nanoseconds},
                                   {.tv_sec = seconds, .tv_nsec = nanoseconds}};
        return ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    };
    // One day before 1970, on a file that is not a track: the listing below must still succeed.
    ASSERT_EQ(set_time(root / "notes.txt", -86'400, 0), 0);
    // Exactly 1970 is the lowest time that passes, and it is reported as 0 nanoseconds.
    ASSERT_EQ(set_time(root / "a.ktrck", 0, 0), 0);
    WorkerProcess worker;
    const Json epoch = worker.value_of("track_library", list(root));
    ASSERT_EQ(epoch["tracks"].size(), 1u);
    EXPECT_EQ(epoch["tracks"][0]["modified_unix_ns"], 0);

    // The nanosecond part is never negative, so one nanosecond before 1970 is written as second -1
    // plus 999,999,999 nanoseconds. This is the closest failing time to the passing 0 above.
    ASSERT_EQ(set_time(root / "a.ktrck", -1, 999'999'999), 0);
    const Json before = worker.request("track_library", list(root));
    EXPECT_TRUE(before["value"].is_null());
    EXPECT_EQ(before["error"]["code"], "unavailable");
    EXPECT_EQ(before["error"]["message"],
              "Cannot read track data: second time provided was later than self");
}

// A library reached through a link into a folder whose name is not UTF-8 has
// no path to write: the listing fails instead of writing replaced bytes.
TEST(TrackLibraryList, APathThatIsNotUtf8FailsTheWholeListing) {
    const TempFolder folder;
    // The byte 0xff cannot occur in UTF-8, so this folder name has no valid text form.
    const fs::path odd = folder.path / "odd\xff";
    save(odd / "tracks" / "a.ktrck", "a");
    // The link gives the request a plain path that JSON can carry. It stands above the library
    // folder, not in its place, so the refusal of a linked library does not answer first.
    fs::create_directory_symlink(odd, folder.path / "plain");
    WorkerProcess worker;
    const Json reply = worker.request("track_library", list(folder.path / "plain" / "tracks"));
    EXPECT_TRUE(reply["value"].is_null());
    EXPECT_EQ(reply["error"]["code"], "internal");
    EXPECT_EQ(reply["error"]["message"], "path contains invalid UTF-8 characters");
}

TEST(TrackLibraryInspection, ATrackFileIsSummarisedUnderItsCanonicalPathAndRevision) {
    const TempFolder folder;
    const fs::path file = folder.path / "Monza.ktrck";
    save(file, "Monza");
    // Unlike a listing, an inspection follows a link to a file. The capital extension on the link
    // is accepted, and the reply names the target instead.
    fs::create_symlink(file, folder.path / "link.KTRCK");
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. The file is read in binary, as the revision covers its exact bytes.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    WorkerProcess worker;
    const Json reply = worker.value_of("track_library", inspect(folder.path / "link.KTRCK"));
    EXPECT_EQ(reply["path"], fs::canonical(file).string());
    EXPECT_EQ(reply["file_revision"], telemetry::to_hex(telemetry::sha256(bytes)));
    EXPECT_EQ(reply["bytes"], bytes.size());
    EXPECT_EQ(reply["active_track_changed"], false);
    const Json& track = reply["track"];
    EXPECT_EQ(track["identity"], "track_definition");
    EXPECT_EQ(track["name"], "Monza");
    EXPECT_EQ(track["point_count"], 4);
    ASSERT_EQ(track["sectors"].size(), 2u);
    EXPECT_EQ(track["sectors"][0]["name"], "S1");
    EXPECT_EQ(track["sectors"][0]["index"], 0);
    EXPECT_TRUE(track["length"].is_number());
    // A UUID in text form has 32 hex digits and 4 hyphens, 36 characters in all.
    EXPECT_EQ(track["id"].get<std::string>().size(), 36u);
    EXPECT_EQ(track["coordinate_reference"], "WGS84");
    // The same definition elsewhere has the same identity.
    save(folder.path / "copy.ktrck", "Monza");
    EXPECT_EQ(worker.value_of("track_library", inspect(folder.path / "copy.ktrck"))["track"]["id"],
              track["id"]);
}

TEST(TrackLibraryInspection, ChangedDamagedAndOversizedFilesAreRefused) {
    const TempFolder folder;
    save(folder.path / "a.ktrck", "a");
    std::ofstream(folder.path / "damaged.ktrck") << "not a track";
    {
        std::ofstream big(folder.path / "big.ktrck", std::ios::binary);
        // One byte over the limit: 512 KiB is 524,288 bytes. The enclosing block closes the
        // stream, so the full size is on disk before the worker looks.
        big << std::string(524'289, 'x');
    }
    save(folder.path / "odd\xff" / "b.ktrck", "b");
    fs::create_directory_symlink(folder.path / "odd\xff", folder.path / "plain");
    struct Case {
        Json request;
        const char* code;
        std::string message_start;
    };
    // The path is judged before the file is opened: a.ktrck.bak does not exist, yet the answer is
    // about its extension, while gone.ktrck has a valid path and fails as unavailable. A relative
    // path and one with a tab are refused with the same message. Only the start of each message is
    // compared, since some go on with details of the failure.
    const std::vector<Case> cases = {
        {inspect(folder.path / "a.ktrck", {{"expected_revision", std::string(64, 'b')}}),
         "conflict", "The track file changed since inspection."},
        {inspect(folder.path / "damaged.ktrck"), "invalid_arguments", "Invalid track file: "},
        {inspect(folder.path / "big.ktrck"), "limit_exceeded",
         "Track inspection requires a regular file of at most 512 KiB."},
        {inspect(folder.path / "gone.ktrck"), "unavailable", "Cannot read track data: "},
        {inspect(folder.path / "a.ktrck.bak"), "invalid_arguments",
         "Choose an absolute local .ktrck path."},
        {inspect("tracks/a.ktrck"), "invalid_arguments", "Choose an absolute local .ktrck path."},
        {inspect(folder.path / "a\tb.ktrck"), "invalid_arguments",
         "Choose an absolute local .ktrck path."},
        // The reply could not name a file whose canonical path is not UTF-8.
        {inspect(folder.path / "plain" / "b.ktrck"), "internal",
         "path contains invalid UTF-8 characters"},
    };
    WorkerProcess worker;
    for (const Case& c : cases) {
        const Json reply = worker.request("track_library", c.request);
        // Stops the test when a reply has no error object, because reading the message as a string
        // below needs one.
        ASSERT_TRUE(reply["error"].is_object()) << c.request.dump();
        EXPECT_EQ(reply["error"]["code"], c.code) << c.request.dump();
        EXPECT_TRUE(reply["error"]["message"].get<std::string>().starts_with(c.message_start))
            << reply["error"]["message"];
    }
}

// A file that measures nothing and yet holds bytes, as one that grew after it
// was measured: the command line of a program that waits, read through the
// process file system.
class WaitingCommandLine {
  public:
    // The shell waits in read for a line that is not sent, so its entry under /proc stays
    // readable. The word sh becomes the script's $0 and the given words its further parameters;
    // the script ignores them, but they lengthen the command line.
    explicit WaitingCommandLine(const std::vector<std::string>& words) {
        std::vector<std::string> arguments = {"/bin/sh", "-c", "read line", "sh"};
        arguments.insert(arguments.end(), words.begin(), words.end());
        platform::ContainmentOptions options;
        options.contain = false;
        auto child = platform::spawn_contained_process("/bin/sh", arguments, options);
        // A constructor cannot use the fatal ASSERT macros, so a failed start is only recorded and
        // child_ stays as it was default-made.
        EXPECT_TRUE(child);
        if (child) {
            child_ = std::move(*child);
        }
    }
    fs::path path() const { return fs::path("/proc") / std::to_string(child_.pid()) / "cmdline"; }
    // Reads to the end of the stream instead of trusting the reported size, which is 0. Each
    // argument ends with a zero byte, so the word track adds 6 bytes.
    std::string bytes() const {
        std::ifstream in(path(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

  private:
    platform::ChildProcess child_;
};

TEST(TrackLibraryInspection, AFileHoldingMoreThanItMeasuredIsReadWholeOrRefusedAsTooLarge) {
    const WaitingCommandLine small({"track"});
    // Five words of 120,000 characters make over 600,000 bytes, past the 524,288 allowed. They are
    // separate words because Linux limits a single argument to 128 KiB. Both processes must live
    // until the requests are answered.
    const WaitingCommandLine large(std::vector<std::string>(5, std::string(120'000, 'x')));
    // Confirms the premise: the file system reports no bytes although reading gives some.
    ASSERT_EQ(fs::file_size(small.path()), 0u);
    const TempFolder folder;
    // The links supply the .ktrck name that the path check demands.
    fs::create_symlink(small.path(), folder.path / "small.ktrck");
    fs::create_symlink(large.path(), folder.path / "large.ktrck");
    // The revision of every byte it holds passes: the file is not read short of them.
    const std::string revision = telemetry::to_hex(telemetry::sha256(small.bytes()));
    struct Case {
        Json request;
        const char* code;
        std::string message_start;
    };
    // The small file gets past the revision check and fails only as a track, so its bytes were
    // read in full. The large one is refused with a different message from that of a file measured
    // as too large, because here the excess shows only while reading.
    const std::vector<Case> cases = {
        {inspect(folder.path / "small.ktrck", {{"expected_revision", revision}}),
         "invalid_arguments", "Invalid track file: "},
        {inspect(folder.path / "large.ktrck"), "limit_exceeded", "The track exceeds 512 KiB."},
    };
    WorkerProcess worker;
    for (const Case& c : cases) {
        const Json reply = worker.request("track_library", c.request);
        EXPECT_EQ(reply["error"]["code"], c.code) << reply.dump();
        EXPECT_TRUE(reply["error"]["message"].get<std::string>().starts_with(c.message_start))
            << reply["error"]["message"];
    }
}

}  // namespace
}  // namespace kelvanor::worker
