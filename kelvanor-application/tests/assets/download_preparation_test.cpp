/*
 * Turns export destinations into file names and checks that nothing is touched on the way. The
 * fixture tests work on a real scratch folder: they prepare a destination, compare the resolved
 * paths or the refusal text, then look at the folder to see that it holds only what the test put
 * there. Refusals travel as error values, and the same destination must get the same words from
 * the export and the partial download functions. The remaining tests need no folder and cover the
 * checks on plain input: the destination string, the JSON arguments and the cloud resource id.
 */
#include "kelvanor-application/assets/download_preparation.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <asio/io_context.hpp>
#include <fstream>
#include <iterator>

#include "support/run_task.hpp"
#include "support/temporary_folder.hpp"

namespace kelvanor::application {
namespace {

// Gives each test an empty folder of its own, since googletest builds a new fixture per test. The
// checks that count entries or expect an empty folder rely on this.
class DownloadPreparationTest : public ::testing::Test {
  protected:
    void SetUp() override { root_ = testing::make_temporary_folder("kelvanor-export-test-"); }
    void TearDown() override { std::filesystem::remove_all(root_); }
    std::filesystem::path root_;
};

// The writer creates the temporary file exclusively: one already there would make it fail.
TEST_F(DownloadPreparationTest, NamesATemporaryFileBesideTheDestinationWithoutCreatingIt) {
    auto prepared = prepare_export_destination((root_ / "lap.xkln").string());
    ASSERT_TRUE(prepared.has_value()) << prepared.error().message;
    // The expected paths start from the canonical folder because preparing resolves links in the
    // folder part. Where the system's temporary directory is itself reached through a link,
    // comparing with root_ alone would fail.
    EXPECT_EQ(prepared->temporary.parent_path(), std::filesystem::canonical(root_));
    EXPECT_TRUE(prepared->temporary.filename().string().starts_with(".kelvanor-export-"));
    EXPECT_EQ(prepared->temporary.extension(), ".partial");
    EXPECT_EQ(prepared->final_path, std::filesystem::canonical(root_) / "lap.xkln");
    EXPECT_FALSE(std::filesystem::exists(prepared->temporary));
    // An empty folder also shows that the final name was not reserved by creating it.
    EXPECT_TRUE(std::filesystem::is_empty(root_));
}

TEST_F(DownloadPreparationTest, RefusesDestinationsWithoutAResolvableFolder) {
    struct Case {
        std::string destination;
        std::string message;
    };
    // The rows fail for different reasons. A bare name is refused for not being absolute, while
    // "/" is absolute but has no folder left to put a file in. The two rows with "missing" end in
    // the same system error because the parent of "missing/lap.xkln" and the parent of "missing/"
    // are both the folder "missing".
    const Case cases[] = {
        {"lap.xkln", "Export could not be saved: Choose an absolute destination."},
        // A folder that does not exist: the system's own words.
        {(root_ / "missing" / "lap.xkln").string(),
         "Export could not be saved: No such file or directory"},
        {"/", "Export could not be saved: Missing destination directory."},
        {(root_ / "missing").string() + "/",
         "Export could not be saved: No such file or directory"},
    };
    for (const auto& c : cases) {
        auto prepared = prepare_export_destination(c.destination);
        ASSERT_FALSE(prepared.has_value()) << c.destination;
        EXPECT_EQ(prepared.error().code, ErrorCode::unavailable);
        EXPECT_EQ(prepared.error().message, c.message) << c.destination;
        // The partial path must be refused for the same destinations and in the same words, so a
        // user reads one text whichever function met the problem first.
        auto partial = prepare_partial_download_path(c.destination);
        ASSERT_FALSE(partial.has_value()) << c.destination;
        EXPECT_EQ(partial.error().message, c.message) << c.destination;
    }
}

// What is at the name (a file, a link, a folder) is left as it is: the
// writer refuses it when it publishes, so preparing only names a new file.
TEST_F(DownloadPreparationTest, LeavesWhatIsAtTheNameToTheWriter) {
    // The unnamed stream is destroyed at the end of the statement, so "kept" is already on disk
    // when the loop starts.
    std::ofstream(root_ / "taken.xkln") << "kept";
    std::filesystem::create_symlink(root_ / "taken.xkln", root_ / "link.xkln");
    std::filesystem::create_directory(root_ / "folder.xkln");
    for (const char* name : {"taken.xkln", "link.xkln", "folder.xkln"}) {
        auto prepared = prepare_export_destination((root_ / name).string());
        ASSERT_TRUE(prepared.has_value()) << name << ": " << prepared.error().message;
        EXPECT_FALSE(std::filesystem::exists(prepared->temporary)) << name;
        EXPECT_TRUE(prepare_partial_download_path(root_ / name).has_value()) << name;
    }
    std::ifstream kept(root_ / "taken.xkln");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
    // Three entries are the file, the link and the folder made above. Six calls have run by now,
    // so a file created by one of them would raise the count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root_), {}), 3);
}

TEST_F(DownloadPreparationTest, APartialPathIsNamedButNotCreated) {
    const auto destination = root_ / "lap.kln";
    auto partial = prepare_partial_download_path(destination);
    ASSERT_TRUE(partial.has_value()) << partial.error().message;
    EXPECT_EQ(partial->parent_path(), std::filesystem::canonical(root_));
    EXPECT_EQ(partial->filename().string().size(), 61u);
    EXPECT_FALSE(std::filesystem::exists(*partial));
    // Asking twice for one destination gives two names, so two downloads to the same place do not
    // share a partial file.
    EXPECT_NE(*partial, *prepare_partial_download_path(destination));
}

// One plain path passes and each refused row breaks one rule: not absolute, too long (a slash and
// 32,768 letters), a tab, the control character U+0085 written as its two UTF-8 bytes, a colon, a
// dot or a space at the end, and no name after the last slash. Linux itself would allow the colon
// and the trailing dot or space. The U+0085 literal is split because the "b" would otherwise be
// read as a further hex digit of the escape.
TEST(AcceptableDestinationTest, NamesANewFileByAnAbsolutePath) {
    EXPECT_TRUE(is_acceptable_destination("/data/lap.kln"));
    for (const std::string& refused :
         {std::string("lap.kln"), "/" + std::string(32'768, 'a'), std::string("/data/a\tb"),
          std::string("/data/a\xc2\x85"
                      "b"),
          std::string("/data/a:b"), std::string("/data/a."), std::string("/data/a "),
          std::string("/data/")}) {
        EXPECT_FALSE(is_acceptable_destination(refused)) << refused;
    }
}

// The task is driven by the io_context while the pool's one thread is there for the blocking file
// system work. A refusal comes back through the task as an error value with the same text as the
// direct call, not as an exception.
TEST_F(DownloadPreparationTest, PreparesOnTheBlockingPool) {
    asio::io_context io;
    asio::thread_pool pool(1);
    auto prepared = testing::run_task(io, prepare_download(pool, (root_ / "a.xkln").string()));
    EXPECT_TRUE(prepared.has_value());
    auto relative = testing::run_task(io, prepare_download(pool, "a.xkln"));
    EXPECT_EQ(relative.error().message,
              "Export could not be saved: Choose an absolute destination.");
}

// Only the JSON type is checked at this step, so an empty string passes. A missing key, null, a
// number and an object all get one message.
TEST(ExportDestinationTest, OnlyAStringDestinationPasses) {
    EXPECT_EQ(*require_export_destination(Json{{"destination", ""}}), "");
    for (const Json& arguments :
         {Json::object(), Json{{"destination", nullptr}}, Json{{"destination", 5}},
          Json{{"destination", Json::object()}}}) {
        EXPECT_EQ(require_export_destination(arguments).error().message,
                  "Missing export destination.");
    }
}

// The length limit is inclusive: 256 characters pass and 257 do not. An empty id, a dot, a space,
// a slash and a letter outside ASCII are refused too, while capitals, digits, underscore and
// hyphen are accepted.
TEST(CloudResourceIdTest, AcceptsOnlyCatalogShapedIds) {
    EXPECT_TRUE(validate_cloud_resource_id(std::string(256, 'a')).has_value());
    EXPECT_TRUE(validate_cloud_resource_id("Abc_12-x").has_value());
    for (const std::string& id :
         {std::string(257, 'a'), std::string(), std::string("a.b"), std::string("a b"),
          std::string("caf\xc3\xa9"), std::string("a/b")}) {
        EXPECT_EQ(validate_cloud_resource_id(id).error().message,
                  "Use an exact cloud resource ID returned by the catalog.");
    }
}

}  // namespace
}  // namespace kelvanor::application
