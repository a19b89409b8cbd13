/*
 * Checks the start-up removal of leftover upload files and of the old transfer journal, using
 * temporary folders for the data and temp paths. One test asks the naming rule directly about
 * paths that are never created; the others lay out files, run clean_obsolete_transfer_state once,
 * and look at what is left on disk or in the log. Where a test reads the log, a RuntimeLog must be
 * alive before the cleanup runs.
 */
#include <gtest/gtest.h>

#include "kelvanor-desk/orsolt_cloud/cloud_runtime.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_start_up_cleanup.hpp"
#include "support/temporary_folder.hpp"
#include "telemetry-lib/util/log.hpp"

#include <spdlog/sinks/ostream_sink.h>

#include <fstream>
#include <sstream>

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;

TEST(CloudStartUpCleanup, OnlyUploadFilesDirectlyInTheTempFolderCountAsAbandoned) {
    const fs::path temp = "/tmp/t";
    // An abandoned file starts with the upload prefix, ends in .kln or .xkln in lower case, and
    // has the temp folder as its direct parent. The byte \xff, which is not valid UTF-8, rules a
    // name out even when the rest fits.
    const std::pair<const char*, bool> cases[] = {
        {"/tmp/t/kelvanor-cloud-upload-1.kln", true},
        {"/tmp/t/kelvanor-cloud-upload-1.xkln", true},
        {"/tmp/t/kelvanor-cloud-upload-1.KLN", false},
        {"/tmp/t/kelvanor-cloud-upload-1.vbo", false},
        {"/tmp/t/kelvanor-cloud-upload-1", false},
        {"/tmp/t/kelvanor-cloud-upload-\xff.kln", false},
        {"/tmp/t/other-1.kln", false},
        {"/tmp/t/sub/kelvanor-cloud-upload-1.kln", false},
        {"/tmp/kelvanor-cloud-upload-1.kln", false},
    };
    for (const auto& [path, abandoned] : cases)
        EXPECT_EQ(is_abandoned_upload_file(path, temp), abandoned) << path;
}

TEST(CloudStartUpCleanup, TheJournalsFilesTheJournalAndAbandonedUploadsGo) {
    testing::TemporaryFolder data;
    testing::TemporaryFolder temp;
    // Each file tests a different rule: swept is not in the journal and can go only by its name,
    // kept has the extension but not the prefix, and outside is both listed and named like an
    // upload but lies in the data folder.
    const auto listed = temp.path() / "kelvanor-cloud-upload-a.kln";
    const auto swept = temp.path() / "kelvanor-cloud-upload-b.xkln";
    const auto kept = temp.path() / "notes.kln";
    const auto outside = data.path() / "kelvanor-cloud-upload-c.kln";
    for (const auto& file : {listed, swept, kept, outside})
        std::ofstream(file) << "x";
    const auto journal = data.path() / "cloud-transfers.json";
    // The temporary stream closes at the end of the statement, so the journal is complete on disk
    // before the cleanup reads it.
    std::ofstream(journal) << R"({"entries":[{"cleanupPaths":[")" << listed.string() << R"(",")"
                           << outside.string() << R"("]}]})";
    clean_obsolete_transfer_state(data.path(), temp.path());
    EXPECT_FALSE(fs::exists(listed));
    EXPECT_FALSE(fs::exists(swept));
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_TRUE(fs::exists(outside)) << "a listed file outside the temp folder stays";
}

// The runtime's log lines while it lives.
class RuntimeLog {
  public:
    RuntimeLog() {
        telemetry::set_module_log_sinks({std::make_shared<spdlog::sinks::ostream_sink_mt>(text_)});
        telemetry::module_logger(cloud_runtime_log_target)->set_level(spdlog::level::trace);
    }
    // Drops the sink before text_ is destroyed, since the sink writes into it by reference.
    ~RuntimeLog() { telemetry::set_module_log_sinks({}); }
    std::string text() const { return text_.str(); }

  private:
    std::ostringstream text_;
};

// A journal that breaks the journal's record rules lists nothing and is told, and it goes all
// the same; a journal that cannot be read at all is told as such.
TEST(CloudStartUpCleanup, AJournalThatDoesNotReadIsToldAndStillRemoved) {
    // The duplicate key is checked with its full message; the other rows fix only the start and
    // leave the detail open.
    const struct {
        const char* name;
        std::string journal;  // empty: the journal is a folder
        const char* told;
    } cases[] = {
        {"a key given twice", R"({"entries":[],"entries":[]})",
         "could not parse the obsolete cloud transfer journal: duplicate field `entries`"},
        {"a null list", R"({"entries":[{"cleanupPaths":null}]})",
         "could not parse the obsolete cloud transfer journal: "},
        {"a number among the paths", R"({"entries":[{"cleanupPaths":[1]}]})",
         "could not parse the obsolete cloud transfer journal: "},
        {"a folder", "", "could not read the obsolete cloud transfer journal: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TemporaryFolder data;
        testing::TemporaryFolder temp;
        const auto journal = data.path() / "cloud-transfers.json";
        if (c.journal.empty())
            fs::create_directory(journal);
        else
            std::ofstream(journal) << c.journal;
        // Made anew for each case, so a message from an earlier case cannot satisfy this one.
        RuntimeLog log;
        clean_obsolete_transfer_state(data.path(), temp.path());
        EXPECT_NE(log.text().find(c.told), std::string::npos) << log.text();
        // The folder case checks the message alone and expects nothing about removal.
        if (!c.journal.empty()) {
            EXPECT_FALSE(fs::exists(journal));
        }
    }
}

// A folder named like an upload file is no file to remove: it stays, and that is told.
TEST(CloudStartUpCleanup, AFolderNamedLikeAnUploadFileStaysAndIsTold) {
    testing::TemporaryFolder data;
    testing::TemporaryFolder temp;
    const auto folder = temp.path() / "kelvanor-cloud-upload-d.kln";
    fs::create_directory(folder);
    RuntimeLog log;
    clean_obsolete_transfer_state(data.path(), temp.path());
    EXPECT_TRUE(fs::exists(folder));
    // The message must carry the full path, so that the reader of the log can find what was left.
    EXPECT_NE(log.text().find("could not remove abandoned cloud upload file " + folder.string()),
              std::string::npos)
        << log.text();
}

}  // namespace
}  // namespace kelvanor::desk
