/*
 * Exercises edits of script files in a library folder on disk. Creating, importing and saving go
 * through functions of their own, and deletion through apply_library_edit, called without content.
 * Saves and deletes name the version they were based on, so a file changed meanwhile is left
 * alone. Once a recovery history is set, edits are refused while it holds a reservation for an
 * assistant change, and are recorded for undo otherwise.
 */
#include "kelvanor-desk-model/math_channels/library_edits.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>
#include "kelvanor-application/features/library_script_writer.hpp"
#include "kelvanor-application/features/recovery_history.hpp"
#include "kelvanor-application/scripts/library_paths.hpp"

#include <fstream>
#include <sstream>

namespace kelvanor::desk {
namespace {

// A directory of its own for each test, removed with its contents when the test ends, also when an
// ASSERT returns early.
struct Folder {
    std::filesystem::path path;
    Folder() {
        // mkdtemp writes the generated name over the six X characters, so it needs a writable
        // buffer and the path is taken from it afterwards.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kelvanor-edits-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~Folder() {
        // The overload with an error_code does not throw on a file system error, which matters
        // because an exception must not leave a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// Binary mode keeps line ends as they are on disk. A file that cannot be opened reads as an empty
// string.
std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(LibraryEdits, NewScriptsTakeTheFirstFreeName) {
    Folder folder;
    const auto root = folder.path / "math-channels";  // created on the first edit
    // The order matters, as each row meets the files left by those before it. An ending such as
    // .LUA is kept whatever its case, while the .b of a.b is not a script ending and gets .luau
    // added. A taken name gets its number before the ending, so the second a.b becomes a.b-2.luau.
    const struct {
        std::string name;
        std::string file;
    } cases[] = {{"Speed", "Speed.luau"},     {"Speed.LUA", "Speed.LUA"}, {"", "math-channel.luau"},
                 {"", "math-channel-2.luau"}, {"a.b", "a.b.luau"},        {"a.b", "a.b-2.luau"},
                 {"Speed", "Speed-2.luau"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto created = create_library_script_file(root, c.name, "return 1");
        ASSERT_TRUE(created) << created.error();
        EXPECT_EQ(*created, c.file);
        EXPECT_EQ(read(root / c.file), "return 1");
    }
    const auto outside = create_library_script_file(root, "../escape", "x");
    EXPECT_FALSE(outside) << "the library path rule refuses names outside the library";
}

TEST(LibraryEdits, ImportsBecomeLuauFilesAndSavesRefuseAFileChangedOnDisk) {
    Folder folder;
    const auto root = folder.path / "library";
    const auto source = folder.path / "elsewhere" / "brake.lua";
    std::filesystem::create_directories(source.parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // import reads it.
    std::ofstream(source) << "return 2";
    EXPECT_EQ(import_library_script_file(root, source).value_or(""), "brake.luau");
    // The same source imported twice gives a second file instead of overwriting the first.
    EXPECT_EQ(import_library_script_file(root, source).value_or(""), "brake-2.luau");
    const auto missing = import_library_script_file(root, folder.path / "gone.lua");
    ASSERT_FALSE(missing);
    // rfind with position 0 can match only at the start, so this tests for the prefix and leaves
    // the rest of the message open.
    EXPECT_EQ(missing.error().rfind("cannot read ", 0), 0U) << missing.error();

    // The third argument is the text the editor started from, the fourth the new text. The save
    // goes through because the file still holds the former.
    const auto saved = save_library_script_file(root, "brake.luau", "return 2", "return 3");
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(read(root / "brake.luau"), "return 3");
    std::ofstream(root / "brake.luau", std::ios::trunc) << "return 4";  // another editor
    // The starting text is now out of date: the file says 4 where the save expects 3, so nothing
    // is written.
    const auto stale = save_library_script_file(root, "brake.luau", "return 3", "return 5");
    EXPECT_FALSE(stale);
    EXPECT_EQ(read(root / "brake.luau"), "return 4") << "the other editor's text is kept";
}

TEST(LibraryEdits, AnEditWithoutContentDeletesTheVersionItRead) {
    Folder folder;
    const auto root = folder.path / "library";
    ASSERT_TRUE(create_library_script_file(root, "gone", "return 1"));
    // The expected version is the SHA-256 of the file's bytes in hex, here those of "return 1". It
    // has to match the text given to create_library_script_file above.
    const auto deleted =
        apply_library_edit({.root = root,
                            .file_name = "gone.luau",
                            .expected_version = application::sha256_hex(
                                std::vector<std::uint8_t>{'r', 'e', 't', 'u', 'r', 'n', ' ', '1'}),
                            .content = std::nullopt,
                            .history_label = "Delete gone.luau"});
    ASSERT_TRUE(deleted) << deleted.error().message;
    EXPECT_FALSE(std::filesystem::exists(root / "gone.luau"));
}

// The views' edits wait for an assistant change that awaits its commit; once it has gone they
// land in the session's undo history as the person's own, so that undo brings back what a save
// or a delete replaced.
TEST(LibraryEdits, EditsWaitForAnAssistantChangeAndLandInTheHistoryAsThePersons) {
    Folder folder;
    const auto root = folder.path / "library";
    // Made before the history is set, so this creation is not among the entries counted below.
    ASSERT_TRUE(create_library_script_file(root, "kept", "return 1"));
    auto history =
        std::make_shared<application::RecoveryHistory>(application::library_script_writer());
    set_library_edit_history(history);
    const auto reservation = history->reserve_assistant_change();
    ASSERT_TRUE(reservation);

    const std::string pending = "An assistant change is awaiting its commit.";
    // With the reservation held, a create, a save and a delete are tried in turn, and each has to
    // fail without touching the disk.
    const auto created = create_library_script_file(root, "new", "return 2");
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error(), pending);
    EXPECT_FALSE(std::filesystem::exists(root / "new.luau"));
    const auto saved = save_library_script_file(root, "kept.luau", "return 1", "return 3");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), pending);
    // The two helpers above report a plain message, while this call returns an error with a code,
    // so busy can be told from other failures.
    const auto deleted = apply_library_edit({.root = root,
                                             .file_name = "kept.luau",
                                             .expected_version = std::nullopt,
                                             .content = std::nullopt,
                                             .history_label = "Delete kept.luau"});
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().code, application::ErrorCode::busy);
    EXPECT_EQ(read(root / "kept.luau"), "return 1");
    EXPECT_EQ(history->inspect()["entries"].size(), 0U) << "a refused edit is not recorded";

    // Takes the token that the reservation returned. From here on the same kinds of edit go
    // through.
    history->release_assistant_change(*reservation);
    ASSERT_TRUE(save_library_script_file(root, "kept.luau", "return 1", "return 3"));
    EXPECT_EQ(read(root / "kept.luau"), "return 3");
    ASSERT_TRUE(create_library_script_file(root, "new", "return 2"));
    ASSERT_TRUE(
        apply_library_edit({.root = root,
                            .file_name = "kept.luau",
                            .expected_version = application::sha256_hex(
                                std::vector<std::uint8_t>{'r', 'e', 't', 'u', 'r', 'n', ' ', '3'}),
                            .content = std::nullopt,
                            .history_label = "Delete kept.luau"}));
    EXPECT_TRUE(save_library_script_file(root, "new.luau", "return 2", "return 2"))
        << "a save that changes nothing records nothing";
    const auto entries = history->inspect()["entries"];
    ASSERT_EQ(entries.size(), 3U) << entries.dump();
    // Oldest first, one entry for each edit that changed a file.
    const char* labels[] = {"Edit kept.luau", "Create new.luau", "Delete kept.luau"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i]["label"], labels[i]);
        EXPECT_EQ(entries[i]["origin"], "human");
    }
    // Undo brings the deleted script back with the text its last save gave it.
    const auto undone = history->recover_script(false);
    ASSERT_TRUE(undone) << undone.error().message;
    EXPECT_EQ(undone->value_or(""), "Delete kept.luau");
    EXPECT_EQ(read(root / "kept.luau"), "return 3");

    // Drops the test's pointer without unregistering the history. The create below shows that
    // edits still work when the history set earlier has gone.
    history.reset();  // a history that has gone holds nothing off
    EXPECT_TRUE(create_library_script_file(root, "other", "return 2"));
}

}  // namespace
}  // namespace kelvanor::desk
