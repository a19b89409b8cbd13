/*
 * Checks the clean-up that reads an old transfer journal, deletes the files it lists and then the
 * journal itself. Each test works in a DataFolder of its own, writes a journal there and looks at
 * the returned count or error as well as at what is left on disk.
 */
#include "orsolt-api-client/obsolete_transfer_state.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace orsolt::api {
namespace {

namespace fs = std::filesystem;

// A data folder of this test's own, removed at its end.
struct DataFolder {
    fs::path path;
    DataFolder() {
        path = fs::temp_directory_path() /
               ("kelvanor-obsolete-transfers-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process number may have left, so the test
        // starts from an empty folder.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~DataFolder() { fs::remove_all(path); }

    fs::path write(const std::string& name, const std::string& content) const {
        // The temporary stream is closed at the end of the statement, so the content can be read
        // once write returns.
        std::ofstream(path / name, std::ios::binary) << content;
        return path / name;
    }
    std::string journal_listing(const std::vector<fs::path>& paths) const {
        std::string list;
        for (const auto& p : paths) {
            list += (list.empty() ? "\"" : ",\"") + p.string() + "\"";
        }
        // The empty second entry shows that an entry without cleanupPaths is accepted.
        return R"({"version":1,"entries":[{"id":"t","cleanupPaths":[)" + list + "]},{}]}";
    }
};

TEST(ObsoleteTransferState, LeftoverFilesAndThenTheJournalAreRemoved) {
    const DataFolder folder;
    const fs::path part = folder.write("upload-1.part", "x");
    const fs::path kept_folder = folder.path / "listed-folder";
    fs::create_directories(kept_folder);
    const fs::path missing = folder.path / "already-gone.part";
    folder.write(obsolete_transfer_journal_name,
                 folder.journal_listing({part, kept_folder, missing}));

    const auto removed = clean_obsolete_transfer_state(folder.path);
    ASSERT_TRUE(removed.has_value()) << removed.error();
    // Of the three listed paths only the file counts; the folder is kept and the missing path is
    // no error.
    EXPECT_EQ(*removed, 1u);
    EXPECT_FALSE(fs::exists(part));
    EXPECT_TRUE(fs::is_directory(kept_folder)) << "a listed folder is never removed";
    EXPECT_FALSE(fs::exists(folder.path / obsolete_transfer_journal_name));
    EXPECT_EQ(clean_obsolete_transfer_state(folder.path), 0u) << "nothing left the second time";
}

TEST(ObsoleteTransferState, AJournalThatDoesNotReadIsReportedAndKept) {
    const DataFolder folder;
    const fs::path part = folder.write("upload-1.part", "x");
    // The valid path stands before the 7, so deleting while reading would already have removed the
    // file when the error came up.
    const fs::path journal =
        folder.write(obsolete_transfer_journal_name,
                     R"({"entries":[{"cleanupPaths":[")" + part.string() + R"(",7]}]})");
    const auto result = clean_obsolete_transfer_state(folder.path);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(
        result.error().starts_with("could not parse the obsolete cloud transfer journal: "
                                   "invalid type: integer `7`"))
        << result.error();
    EXPECT_TRUE(fs::exists(part)) << "nothing is removed from a journal that did not read";
    EXPECT_TRUE(fs::exists(journal));

    fs::remove(journal);
    fs::create_directories(journal);  // a folder in the journal's place cannot be read as one
    const auto unreadable = clean_obsolete_transfer_state(folder.path);
    ASSERT_FALSE(unreadable.has_value());
    // The wording tells a failed read apart from the failed parse above.
    EXPECT_EQ(unreadable.error(),
              "could not read the obsolete cloud transfer journal: Is a directory");
}

}  // namespace
}  // namespace orsolt::api
