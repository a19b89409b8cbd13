/*
 * Exercises creating, replacing, deleting and scanning scripts, including what happens when a
 * writer dies halfway. Each write names the SHA-256 of the text it expects on disk, or nullopt for
 * a script that must not exist yet, and a mismatch is a conflict. Crashes are made real by forking
 * a child that kills itself at a chosen save step; the parent then scans the same folder and
 * checks what the recovery made of it. Further cases build leftover save folders by hand in
 * .kelvanor-state, or make folders unreadable partway through a walk.
 */
#include "kelvanor-application/scripts/library_writes.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "broken_listing.hpp"
#include "kelvanor-application/uuid.hpp"
#include "library_fixture.hpp"
#include "support/save_step_observer.hpp"

namespace kelvanor::application {
namespace {

using testing::bytes;
using testing::LibraryFolder;
using testing::text_of;

const std::string old_text = "return 1\n";
const std::string new_text = "return 2 -- changed\n";

// Folds three outcomes into one string so that a single comparison covers them: the script's text,
// "error: " with the reason it could not be read, or "missing" when the scan did not list the
// path.
std::string text_in(const LibraryScan& scan, const std::string& path) {
    for (const auto& entry : scan.scripts) {
        if (entry.path == path) {
            if (const auto* source = std::get_if<ScriptBytes>(&entry.source)) {
                return text_of(**source);
            }
            return "error: " + std::get<std::string>(entry.source);
        }
    }
    return "missing";
}

TEST(LibraryWrites, ScriptsAreCreatedReplacedAndDeletedUnderTheirRevisions) {
    LibraryFolder library;
    auto created = write_library_script(library.root, "lib/a.luau", std::nullopt, bytes(old_text));
    ASSERT_TRUE(created) << created.error().message;
    EXPECT_FALSE(created->previous);
    EXPECT_EQ(library.read("lib/a.luau"), old_text);
    // Without a revision the write means "create", so it conflicts with the existing script even
    // though the text is identical.
    auto again = write_library_script(library.root, "lib/a.luau", std::nullopt, bytes(old_text));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().code, ErrorCode::conflict);

    const std::string revision = sha256_hex(bytes(old_text));
    std::string upper = revision;
    // The same digest in capitals is refused as stale: revisions are compared as exact lower-case
    // text, not as hex values.
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    auto stale = write_library_script(library.root, "lib/a.luau", upper, bytes(new_text));
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error().message,
              "The script changed on disk. Reload it before saving, deleting, or restoring it.");

    auto replaced = write_library_script(library.root, "lib/a.luau", revision, bytes(new_text));
    ASSERT_TRUE(replaced) << replaced.error().message;
    EXPECT_EQ(text_of(**replaced->previous), old_text);
    EXPECT_EQ(library.read("lib/a.luau"), new_text);

    // No revision and no new text asks for a delete without saying which text is to go; it
    // conflicts, and the script stays for the next step.
    auto unrevised = write_library_script(library.root, "lib/a.luau", std::nullopt, std::nullopt);
    ASSERT_FALSE(unrevised);
    EXPECT_EQ(unrevised.error().code, ErrorCode::conflict);
    auto deleted =
        write_library_script(library.root, "lib/a.luau", sha256_hex(bytes(new_text)), std::nullopt);
    ASSERT_TRUE(deleted) << deleted.error().message;
    EXPECT_FALSE(std::filesystem::exists(library.root / "lib/a.luau"));
    // The lock file outlives the operations that used it, so code that inspects the state folder
    // has to expect it there.
    EXPECT_TRUE(std::filesystem::exists(library.root / ".kelvanor-state/library.lock"));

    auto huge = write_library_script(library.root, "b.luau", std::nullopt,
                                     std::vector<std::uint8_t>(script_source_limit_bytes + 1, 'x'));
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().message, "Script exceeds the source limit.");
}

TEST(LibraryWrites, ASecondOperationWhileOneHoldsTheLockIsBusy) {
    LibraryFolder library;
    // A lock taken directly through acquire_library_lock makes a write return busy at once, unlike
    // writes of one process among themselves, which queue up.
    auto held = acquire_library_lock(library.root);
    ASSERT_TRUE(held);
    auto busy = write_library_script(library.root, "a.luau", std::nullopt, bytes(old_text));
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error().code, ErrorCode::busy);
    EXPECT_EQ(busy.error().retry_after_ms, 250u);
    EXPECT_EQ(busy.error().message,
              "Another script save or library scan is in progress. Retry shortly.");
    // Assigning an error destroys the lock object held in the result, and that releases the lock
    // for the write below.
    held = std::unexpected(ApplicationError{});
    EXPECT_TRUE(write_library_script(library.root, "a.luau", std::nullopt, bytes(old_text)));
}

// Writers of one process (the views and the assistant) wait for each other instead of refusing.
TEST(LibraryWrites, WritesOfOneProcessWaitForEachOther) {
    LibraryFolder library;
    // Four threads write 15 scripts each, 60 in all, and the thread and script numbers make the
    // names distinct. No write can therefore conflict over a path, and a refusal would have to
    // come from the locking.
    constexpr int writers = 4;
    constexpr int scripts_each = 15;
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&, w] {
            for (int n = 0; n < scripts_each; ++n) {
                const std::string path =
                    "w" + std::to_string(w) + "-" + std::to_string(n) + ".luau";
                if (!write_library_script(library.root, path, std::nullopt, bytes(old_text))) {
                    ++refused;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(refused.load(), 0);
}

// The observer receives nothing but the step, so the step to die at is handed over through this
// global. It is set in the forked child only, which changes the child's copy and leaves the
// parent's alone.
SaveStep kill_at = SaveStep::save_folder_created;
// SIGKILL cannot be caught, so the process ends inside the step without running destructors or any
// other cleanup, as in a real crash.
void kill_at_step(SaveStep step) {
    if (step == kill_at) {
        ::kill(::getpid(), SIGKILL);
    }
}

// A writer process killed at each step of a replacement: the next library
// operation finds the old text (before the commit) or finishes the save.
TEST(LibraryWrites, AWriterKilledAtAnyStepLosesNeitherTheOldNorTheNewText) {
    // The steps stand in the order a replacement passes through them. The comparison with
    // journal_committed below relies on the enumerators having that same order.
    const SaveStep steps[] = {SaveStep::save_folder_created,     SaveStep::source_written,
                              SaveStep::journal_pending_written, SaveStep::journal_committed,
                              SaveStep::original_moved,          SaveStep::new_script_linked,
                              SaveStep::original_deleted,        SaveStep::save_files_removed};
    for (SaveStep step : steps) {
        LibraryFolder library;
        library.write("lib/a.luau", old_text);
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        // The child must leave by the signal or by _exit. Returning from here would run the
        // destructor of its copy of library and delete the folder the parent is about to examine.
        if (writer == 0) {
            kill_at = step;
            testing::observe_save_steps(kill_at_step);
            (void)write_library_script(library.root, "lib/a.luau", sha256_hex(bytes(old_text)),
                                       bytes(new_text));
            ::_exit(3);  // the writer was to be killed before it finished
        }
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        // A child that ran through to _exit(3) was not ended by a signal, which means the step was
        // never reported, and the loop stops here.
        ASSERT_TRUE(WIFSIGNALED(status)) << static_cast<int>(step);
        // The commit decides which text survives. Killed at journal_pending_written, the old text
        // stays; killed at original_moved, when the script may be gone from its place, the scan
        // has to bring in the new one.
        const bool committed = step >= SaveStep::journal_committed;
        auto scan = scan_script_library(library.root);
        ASSERT_TRUE(scan) << scan.error().message;
        // The message reads notices[0], which is evaluated only if the expectation fails, and then
        // the list has an element.
        EXPECT_TRUE(scan->notices.empty()) << static_cast<int>(step) << scan->notices[0].second;
        EXPECT_EQ(text_in(*scan, "lib/a.luau"), committed ? new_text : old_text)
            << static_cast<int>(step);
        EXPECT_EQ(library.read("lib/a.luau"), committed ? new_text : old_text);
        // Leftovers are counted only after a commit, since a save stopped earlier may leave its
        // folder behind.
        if (committed) {
            std::size_t left = 0;
            for (const auto& entry :
                 std::filesystem::directory_iterator(library.root / ".kelvanor-state")) {
                // Adds one for each entry other than the lock file.
                left += entry.path().filename() != "library.lock";
            }
            // A writer killed once it had emptied its save folder leaves the empty folder,
            // which looks like a save that never began: it stays until someone removes it.
            EXPECT_EQ(left, step == SaveStep::save_files_removed ? 1u : 0u)
                << static_cast<int>(step);
        }
        // The library goes on working: the next save succeeds.
        const std::string now = library.read("lib/a.luau");
        // The revision is computed from what is on disk now, so the same call fits both the old
        // and the new text.
        EXPECT_TRUE(write_library_script(library.root, "lib/a.luau", sha256_hex(bytes(now)),
                                         bytes("return 3\n")))
            << static_cast<int>(step);
    }
}

TEST(LibraryWrites, AStuckSaveIsReportedOnEveryOperationUntilItIsResolved) {
    LibraryFolder library;
    library.write("a.luau", old_text);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // Dying right at the commit leaves a journal that promises the new text while the original
        // has not been moved yet.
        kill_at = SaveStep::journal_committed;
        testing::observe_save_steps(kill_at_step);
        (void)write_library_script(library.root, "a.luau", sha256_hex(bytes(old_text)),
                                   bytes(new_text));
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(writer, &status, 0);
    // This text matches neither the hash before the save nor the one after it, so recovery can
    // neither finish the save nor treat it as done without losing the edit.
    library.write("a.luau", "edited elsewhere\n");  // someone changed it after the crash
    auto scan = scan_script_library(library.root);
    ASSERT_TRUE(scan);
    ASSERT_EQ(scan->notices.size(), 1u);
    EXPECT_TRUE(scan->notices[0].second.starts_with(
        "Unfinished save: The script changed on disk. Reload it before saving, deleting, or "
        "restoring it. Recovery files: "))
        << scan->notices[0].second;
    EXPECT_EQ(library.read("a.luau"), "edited elsewhere\n");
    // The revision is the right one for the text on disk, so the conflict comes from the
    // unfinished save and not from a stale caller.
    auto write = write_library_script(library.root, "a.luau",
                                      sha256_hex(bytes("edited elsewhere\n")), bytes(new_text));
    ASSERT_FALSE(write);
    EXPECT_EQ(write.error().code, ErrorCode::conflict);
    EXPECT_EQ(write.error().message, scan->notices[0].second);
}

// A save folder as a crashed writer may leave it in the state folder.
std::filesystem::path save_folder_in(const LibraryFolder& library) {
    // The folder gets a random UUID as its name, the form in which it is taken for a save.
    const auto folder = library.root / ".kelvanor-state" / Uuid::random_v4().to_string();
    std::filesystem::create_directories(folder);
    return folder;
}

// A save folder without a journal never reached its commit point: every library operation
// passes it by and leaves it as it is. A journal must be a file of the folder itself.
TEST(LibraryWrites, SaveFoldersWithoutAJournalStayAndAJournalMustNotBeALink) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& folder)> make;
        // Either "listed " with the script's text or "refused: " with the scan's error message,
        // built the same way in the loop below.
        std::string outcome;
    };
    const std::string listed = "listed " + old_text;
    const std::string refused = "refused: Script recovery files must not be links.";
    // A well-formed journal whose "before" hash matches the script on disk, so that being reached
    // through a link is the only ground left for refusing it.
    const std::string journal = "{\"version\":1,\"path\":\"a.luau\",\"before\":\"" +
                                sha256_hex(bytes(old_text)) + "\",\"after\":\"" +
                                sha256_hex(bytes(new_text)) + "\"}";
    const Case cases[] = {
        {"an empty folder", [](const auto&) {}, listed},
        {"a journal link that leads nowhere",
         [](const auto& folder) {
             // A dangling link counts as no journal at all, so the scan goes on and lists the
             // script.
             std::filesystem::create_symlink(folder / "nowhere", folder / "journal.json");
         },
         listed},
        {"a journal link to a journal",
         [&](const auto& folder) {
             // The target lies beside the save folder, not in it, and holds a valid journal, which
             // must still not be followed.
             std::ofstream(folder.parent_path() / "elsewhere.json") << journal;
             std::filesystem::create_symlink(folder.parent_path() / "elsewhere.json",
                                             folder / "journal.json");
         },
         refused},
        {"a folder named journal.json",
         [](const auto& folder) { std::filesystem::create_directory(folder / "journal.json"); },
         refused},
    };
    for (const Case& c : cases) {
        LibraryFolder library;
        library.write("a.luau", old_text);
        // The returned lock is a temporary that is gone when the statement ends, so the scans
        // below can take the lock themselves.
        ASSERT_TRUE(acquire_library_lock(library.root)) << c.name;  // makes the state folder
        const auto folder = save_folder_in(library);
        c.make(folder);
        // The second pass shows that the first neither removed the folder nor changed how it is
        // judged.
        for (int pass = 0; pass < 2; ++pass) {
            auto scan = scan_script_library(library.root);
            std::string outcome =
                scan ? "listed " + text_in(*scan, "a.luau") : "refused: " + scan.error().message;
            if (scan && !scan->notices.empty()) {
                // No case expects this ending, so an unexpected notice makes the comparison fail.
                outcome += " with a notice";
            }
            EXPECT_EQ(outcome, c.outcome) << c.name << ", pass " << pass;
            EXPECT_TRUE(std::filesystem::is_directory(folder)) << c.name << ", pass " << pass;
        }
        EXPECT_EQ(library.read("a.luau"), old_text) << c.name;
    }
}

// More than 128 unfinished saves stop every library operation until someone looks at them,
// however many of them are empty.
TEST(LibraryWrites, TooManySaveFoldersStopEveryScanAndWrite) {
    LibraryFolder library;
    library.write("a.luau", old_text);
    ASSERT_TRUE(acquire_library_lock(library.root));
    // 129 is one more than the 128 that are tolerated. The folder added after the loop has no UUID
    // name, and its presence must not alter the refusal.
    for (int n = 0; n < 129; ++n) {
        save_folder_in(library);
    }
    std::filesystem::create_directory(library.root / ".kelvanor-state" / "not-a-save");
    const std::string too_many =
        "Too many unfinished script saves. Inspect .kelvanor-state in the script library.";
    for (int pass = 0; pass < 2; ++pass) {
        auto scan = scan_script_library(library.root);
        ASSERT_FALSE(scan) << pass;
        EXPECT_EQ(scan.error().code, ErrorCode::limit_exceeded);
        EXPECT_EQ(scan.error().message, too_many);
        // Creating b.luau would otherwise be a valid write, so the count of save folders is what
        // stops it.
        auto write = write_library_script(library.root, "b.luau", std::nullopt, bytes(new_text));
        ASSERT_FALSE(write) << pass;
        EXPECT_EQ(write.error().message, too_many);
    }
    EXPECT_FALSE(std::filesystem::exists(library.root / "b.luau"));
}

TEST(LibraryWrites, TheScanListsScriptsOutsideReservedFoldersAndReportsWhatItCannotRead) {
    LibraryFolder library;
    library.write("b.luau", "return 'b'");
    library.write("a/one.lua", "return 1");
    library.write("examples/x.luau", "return 0");
    library.write("deep/Trash/x.luau", "return 0");
    library.write("types.d.luau", "");
    library.write("notes.txt", "");
    // 5 MiB is over the 4 MiB limit: the script is still listed, with an error in place of its
    // text.
    library.write("big.luau", std::string(5 * 1024 * 1024, 'x'));
    // If the walk followed this link, a/one.lua would turn up a second time as linked/one.lua.
    std::filesystem::create_directory_symlink(library.root / "a", library.root / "linked");
    const bool unreadable_folders = ::geteuid() != 0;  // root reads every folder
    if (unreadable_folders) {
        library.write("locked/secret.luau", "return 1");
        std::filesystem::permissions(library.root / "locked", std::filesystem::perms::none);
    }
    auto scan = scan_script_library(library.root);
    // Permissions come back before the first assertion that can leave the function; otherwise the
    // fixture could not delete the locked folder.
    if (unreadable_folders) {
        std::filesystem::permissions(library.root / "locked", std::filesystem::perms::owner_all);
    }
    ASSERT_TRUE(scan) << scan.error().message;
    std::vector<std::string> paths;
    for (const auto& entry : scan->scripts) {
        paths.push_back(entry.path);
    }
    // The list is sorted by path, not by order of creation: b.luau was written before a/one.lua.
    EXPECT_EQ(paths, (std::vector<std::string>{"a/one.lua", "b.luau", "big.luau"}));
    EXPECT_EQ(text_in(*scan, "big.luau"), "error: Script exceeds the 4 MiB source limit.");
    if (unreadable_folders) {
        EXPECT_EQ(scan->skipped, (std::vector<std::string>{"locked"}));
    }
    auto missing = scan_script_library(library.root / "nowhere");
    EXPECT_FALSE(missing);
}

// A listing that fails partway reports its folder as skipped; what it gave so far and the
// other folders are still scanned.
TEST(LibraryWrites, AFolderWhoseListingBreaksOffIsSkippedAndTheWalkGoesOn) {
    LibraryFolder library;
    for (const char* path :
         {"broken/a.luau", "broken/b.luau", "broken/c.luau", "fine/one.luau", "top.luau"}) {
        library.write(path, old_text);
    }
    // The listing gives one script and then fails. This object is declared after library and so
    // destroyed first, which lets the fixture remove the folder with listings working again.
    testing::BrokenListing breaking(library.root / "broken", 1);
    auto scan = scan_script_library(library.root);
    ASSERT_TRUE(scan) << scan.error().message;
    EXPECT_EQ(scan->skipped, (std::vector<std::string>{"broken"}));
    std::vector<std::string> listed;
    for (const auto& entry : scan->scripts) {
        // Which of the three files a directory listing returns first is not fixed, so the name is
        // masked and only the count of one is checked.
        listed.push_back(entry.path.starts_with("broken/") ? "broken/..." : entry.path);
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"broken/...", "fine/one.luau", "top.luau"}));
}

}  // namespace
}  // namespace kelvanor::application
