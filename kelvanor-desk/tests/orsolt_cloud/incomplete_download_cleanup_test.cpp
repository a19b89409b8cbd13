// The start-up clean-up of the managed downloads folder over a real folder: what an earlier run
// left unrecorded goes, recorded copies, later files, the folder itself and whatever a link points
// at stay; a list of copies that could not be read deletes nothing.

#include "kelvanor-desk/orsolt_cloud/incomplete_download_cleanup.hpp"
#include "kelvanor-desk-model/persistence/persistent_storage.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_program.hpp"
#include "kelvanor-desk/orsolt_cloud/managed_downloads_persistence.hpp"

#include "support/private_keyring.hpp"
#include "support/root_window.hpp"
#include "support/temporary_folder.hpp"
#include "telemetry-lib/util/log.hpp"

#include "support/test_app.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <fstream>

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;
using namespace std::chrono_literals;

// Fixed once as the program loads and shared by the tests. The two other times lie an hour to
// either side, so file time resolution cannot decide a case.
const Clock::time_point cutoff = Clock::now();
const Clock::time_point before = cutoff - 1h;
const Clock::time_point after = cutoff + 1h;

// Sets the last-write time of the name itself, a link's own and not its target's.
void set_written(const fs::path& path, Clock::time_point when) {
    const auto since_epoch = when.time_since_epoch();
    // A timespec wants whole seconds and the rest in nanoseconds, so 5.25 s becomes 5 and
    // 250000000. The remainder is not negative for times after 1970, which utimensat requires.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
    const timespec time{
        .tv_sec = seconds.count(),
        .tv_nsec =
            std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds).count()};
    // The first entry is the access time, the second the last-write time.
    const timespec times[2] = {time, time};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

void write_file(const fs::path& path, Clock::time_point when) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement. Were it
    // still open when the time is set below, the late write would renew the time.
    std::ofstream(path) << "partial";
    set_written(path, when);
}

struct StaleFileCase {
    const char* name;
    const char* path;  // under the managed folder
    bool stays;
};

// One managed folder holding every case, the folder times set last since each entry written
// into a folder renews its time.
struct ManagedFolder {
    // Must stay the first member: the two paths below are built from it, and members are
    // initialised in the order they are declared.
    testing::TemporaryFolder root;
    fs::path folder = root.path() / "downloaded-content";
    fs::path outside = root.path() / "elsewhere";

    ManagedFolder() {
        // Three laps differ in one respect each: l1 is old but recorded by keep(), l2 is old and
        // unrecorded, l3 is newer than the cutoff.
        write_file(folder / "env/users/u/teams/t/laps/l1/content.vbo", before);
        write_file(folder / "env/users/u/teams/t/laps/l2/content.vbo", before);
        write_file(folder / "env/users/u/teams/t/laps/l3/content.vbo", after);
        write_file(folder / "env/users/u/teams/t/outings/o1/content.kln", before);
        fs::create_directories(folder / "env/users/u/teams/t/track-definitions/new");
        write_file(outside / "target.kln", before);
        write_file(outside / "folder/inside.kln", before);
        // Both targets lie outside the managed folder and are old themselves, so a clean-up that
        // followed a link would delete them and be noticed.
        fs::create_symlink(outside / "target.kln", folder / "file-link");
        fs::create_symlink(outside / "folder", folder / "folder-link");
        set_written(folder / "file-link", before);
        set_written(folder / "folder-link", before);
        // The folders are made old here because creating their contents has just given them the
        // current time. "track-definitions" is not in the list and so keeps its recent time.
        for (const char* old :
             {"env/users/u/teams/t/outings/o1", "env/users/u/teams/t/outings",
              "env/users/u/teams/t/laps/l2", "env/users/u/teams/t/laps/l1",
              "env/users/u/teams/t/laps/l3", "env/users/u/teams/t/laps", "env/users/u/teams/t",
              "env/users/u/teams", "env/users/u", "env/users", "env"})
            set_written(folder / old, before);
        set_written(folder / "env/users/u/teams/t/track-definitions/new", after);
        set_written(folder, before);
    }
    // Names the copy by its full path in normal form, not relative to the folder. Set lookup
    // compares the path's parts, so a different spelling of the same file would not match.
    std::set<fs::path> keep() const {
        return {(folder / "env/users/u/teams/t/laps/l1/content.vbo").lexically_normal()};
    }
};

// Deleting a file renews the time of the folder that held it. For l2, o1 and "outings" to go,
// their age must be judged by the time they had before the walk emptied them. An old folder that
// still holds something stays, as does an empty one newer than the cutoff.
const StaleFileCase stale_file_cases[] = {
    {"a recorded copy older than the start", "env/users/u/teams/t/laps/l1/content.vbo", true},
    {"an unrecorded file older than the start", "env/users/u/teams/t/laps/l2/content.vbo", false},
    {"its emptied old folder", "env/users/u/teams/t/laps/l2", false},
    {"a file newer than the cutoff", "env/users/u/teams/t/laps/l3/content.vbo", true},
    {"an old folder emptied of its one file", "env/users/u/teams/t/outings/o1", false},
    {"the old folder above it, emptied in turn", "env/users/u/teams/t/outings", false},
    {"an empty folder made after the cutoff", "env/users/u/teams/t/track-definitions/new", true},
    {"an old folder still holding a copy", "env/users/u/teams/t/laps", true},
    {"a link to a file outside", "file-link", false},
    {"a link to a folder outside", "folder-link", false},
};

TEST(IncompleteDownloadCleanup, OnlyOldUnrecordedFilesAndTheirEmptiedFoldersGo) {
    ManagedFolder managed;
    // The count covers files and links but not the emptied folders, which is why it is 4 although
    // l2, o1 and "outings" go as well.
    const auto removed = remove_stale_files(managed.folder, managed.keep(), cutoff);
    ASSERT_TRUE(removed.has_value()) << removed.error();
    EXPECT_EQ(*removed, 4U) << "the unrecorded file, the outing's file and the two links";
    // Looks at the link itself. fs::exists on the plain path follows links, and would report a
    // link as gone when just its target was missing.
    for (const StaleFileCase& c : stale_file_cases)
        EXPECT_EQ(fs::exists(fs::symlink_status(managed.folder / c.path)), c.stays) << c.name;
    EXPECT_TRUE(fs::is_regular_file(managed.outside / "target.kln")) << "a link's target stays";
    EXPECT_TRUE(fs::is_regular_file(managed.outside / "folder/inside.kln"))
        << "a linked folder is never walked";
}

TEST(IncompleteDownloadCleanup, TheManagedFolderItselfAlwaysStays) {
    testing::TemporaryFolder root;
    const fs::path folder = root.path() / "downloaded-content";
    write_file(folder / "old/content.bin", before);
    set_written(folder / "old", before);
    set_written(folder, before);
    // One file is counted; the folder "old" goes with it uncounted. No copies are recorded here,
    // so age alone decides.
    EXPECT_EQ(remove_stale_files(folder, {}, cutoff), 1U);
    EXPECT_TRUE(fs::is_directory(folder)) << "even when emptied";
    EXPECT_FALSE(fs::exists(folder / "old"));
    EXPECT_EQ(remove_stale_files(folder, {}, cutoff), 0U) << "and when empty";
    EXPECT_TRUE(fs::is_directory(folder));

    // A folder that does not exist is an ordinary result of zero, not an error.
    EXPECT_EQ(remove_stale_files(root.path() / "missing", {}, cutoff), 0U);
    // The link is made before its target, which is allowed. The next line then creates "elsewhere"
    // with an old, unrecorded file that would be deleted if the link were followed.
    fs::create_symlink(root.path() / "elsewhere", root.path() / "linked");
    write_file(root.path() / "elsewhere/old.bin", before);
    EXPECT_EQ(remove_stale_files(root.path() / "linked", {}, cutoff), 0U)
        << "a managed folder that is a link is not ours to walk";
    // Appending an empty part adds a closing separator. The system then resolves the link and
    // reports the folder behind it, so a link check on the path as given would miss it.
    EXPECT_EQ(remove_stale_files(root.path() / "linked" / "", {}, cutoff), 0U)
        << "nor when named with a closing separator";
    EXPECT_TRUE(fs::exists(root.path() / "elsewhere/old.bin"));
}

// The clean-up as the program starts it: the recorded copies taken from the store, the walk in
// the background, its outcome in the log.
struct CleanupAtStart : ::testing::Test {
    testing::TemporaryFolder root;
    fs::path kept = root.path() / "kept";
    fs::path folder = root.path() / "downloaded-content";
    PreferencesWriter writer{[this] { return kept; }};
    kui::TestApp run;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> log =
        std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);

    // The log sinks are set for the whole process. The destructor takes this one out again so that
    // later tests do not write into it.
    CleanupAtStart() { telemetry::set_module_log_sinks({log}); }
    ~CleanupAtStart() override { telemetry::set_module_log_sinks({}); }

    // The stored preferences are loaded before the downloads store is opened on top of them, so a
    // test must write its file into the kept folder before calling this.
    kui::Entity<ManagedDownloads> start() {
        run.app().set_global(PersistentStorage::load_from({.own = kept}, writer));
        return open_managed_downloads(run.app(), folder);
    }
    void clean(const kui::Entity<ManagedDownloads>& store) {
        clean_incomplete_downloads(run.app(), store, cutoff);
        // The walk runs in the background; waiting here lets it finish and log before a test looks
        // at the disk or the log.
        run.run_until_parked();
    }
    // The clean-up's own lines, not the storage's.
    std::vector<std::string> logged() const {
        std::vector<std::string> lines;
        for (const auto& record : log->last_raw()) {
            std::string line(record.payload.begin(), record.payload.end());
            // This text occurs both in the line that reports removed files and in the one that
            // reports a refusal, so either is caught.
            if (line.find("Orsolt Cloud download") != std::string::npos)
                lines.push_back(std::move(line));
        }
        return lines;
    }
    void forget_logged() {
        // A new sink is made instead of emptying the old one, so it has to be registered again or
        // later lines would still go to the old one.
        log = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
        telemetry::set_module_log_sinks({log});
    }
};

TEST_F(CleanupAtStart, TheRecordedCopiesStayAndWhatWentIsCounted) {
    fs::create_directories(kept);
    std::ofstream(kept / "managed-cloud-downloads.json") << R"({"items":[],"cachedScopes":[]})";
    kui::Entity<ManagedDownloads> store = start();
    ManagedDownload copy;
    copy.relative_path = "env/copy/content.vbo";
    // The copy is added to the open store after the empty list was loaded, so the clean-up must
    // take the recorded copies from the store as it is now, not from the file.
    run.app().update(store, [&](ManagedDownloads& s, auto&) { s.downloads.push_back(copy); });
    // Both files have the same age, so being recorded is the one thing that can separate them.
    write_file(folder / copy.relative_path, before);
    write_file(folder / "env/partial/content.vbo", before);

    clean(store);
    EXPECT_TRUE(fs::exists(folder / copy.relative_path));
    EXPECT_FALSE(fs::exists(folder / "env/partial/content.vbo"));
    EXPECT_EQ(logged(),
              std::vector<std::string>{"Removed 1 incomplete Orsolt Cloud download file(s)"});
}

TEST_F(CleanupAtStart, AMissingFolderRemovesAndLogsNothing) {
    // No list has ever been written here. That counts as an empty list, not an unreadable one, so
    // no refusal is logged either, and the clean-up does not create the folder.
    clean(start());
    EXPECT_TRUE(logged().empty());
    EXPECT_FALSE(fs::exists(folder));
}

// Started from an empty list, every copy on disk would look unrecorded and be deleted.
TEST_F(CleanupAtStart, AListOfCopiesThatCouldNotBeReadDeletesNothing) {
    // The two ways a stored list can fail: the first is not complete JSON, the second is valid
    // JSON whose items are not a list.
    const std::pair<const char*, const char*> unreadable[] = {
        {"cut short", R"({"items":[{"ke)"},
        {"not a list of copies", R"({"items":5,"cachedScopes":[]})"},
    };
    for (const auto& [name, stored] : unreadable) {
        fs::remove_all(kept);
        fs::create_directories(kept);
        std::ofstream(kept / "managed-cloud-downloads.json") << stored;
        write_file(folder / "env/copy/content.vbo", before);
        // Without this the line from the first case would still be there and the count of one
        // below would fail for the second.
        forget_logged();

        kui::Entity<ManagedDownloads> store = start();
        // The store looks just like one with no copies, so its list alone cannot tell the clean-up
        // to hold back; the failed read has to be known separately.
        EXPECT_TRUE(store.read(run.app()).downloads.empty()) << name;
        clean(store);
        EXPECT_TRUE(fs::exists(folder / "env/copy/content.vbo")) << name;
        const auto lines = logged();
        ASSERT_EQ(lines.size(), 1U) << name;
        EXPECT_TRUE(lines[0].starts_with("Did not clean incomplete Orsolt Cloud downloads"))
            << name;
    }
}

// The program cleans its downloads folder once, as its cloud state is installed at start.
TEST(CloudProgramStart, InstallingTheCloudCleansItsDownloadsFolder) {
    std::string why;
    // Installing the cloud needs a keyring. The test uses a private one and is skipped where none
    // can be started.
    if (!platform::testing::use_private_keyring(why))
        GTEST_SKIP() << "no keyring daemon: " << why;
    testing::TemporaryFolder root;
    testing::RootWindow w{{400, 300}};
    CloudProgramSettings settings;
    settings.runtime.session = {.api_base_url = "https://127.0.0.1:9/",
                                .sign_in_base_url = "https://127.0.0.1:9/auth/",
                                .client_id = "kelvanor-desktop",
                                .ca_file = std::nullopt};
    settings.runtime.downloads_folder = root.path() / "downloaded-content";
    // Does nothing, so no browser can open during the test.
    settings.open_url = [](const std::string&) {};
    write_file(settings.runtime.downloads_folder / "env/partial/content.vbo", before);
    // The path is taken now because the settings are moved into the app on the next line.
    const fs::path partial = settings.runtime.downloads_folder / "env/partial/content.vbo";
    w.app.set_global(std::move(settings));

    // The settings must already be in the app, since they are not passed here. The partial file is
    // an hour older than the program's start, so it falls before a cutoff taken at installation.
    install_orsolt_cloud(w.app, w.handle, {});
    w.test_app.run_until_parked();
    EXPECT_FALSE(fs::exists(partial));
    stop_orsolt_cloud(w.app);
}

}  // namespace
}  // namespace kelvanor::desk
