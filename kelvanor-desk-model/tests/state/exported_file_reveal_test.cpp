/*
 * Asks for a file that does not exist to be revealed, then checks the folder's content and the
 * captured log.
 */
#include "kelvanor-desk-model/state/exported_file_reveal.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include <spdlog/sinks/ostream_sink.h>

#include "support/test_app.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {
namespace {

// A file deleted meanwhile shows nothing, and nothing is reported of it, not even in the log.
TEST(ExportedFileReveal, AFileDeletedMeanwhileShowsNothingAndLeavesTheFolderAsItWas) {
    std::ostringstream log;
    telemetry::set_module_log_sinks({std::make_shared<spdlog::sinks::ostream_sink_mt>(log)});
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/kelvanor-reveal-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::filesystem::path kept = std::filesystem::path(folder) / "kept.csv";
    std::ofstream(kept) << "x";
    kui::TestApp t;
    reveal_exported_file(std::filesystem::path(folder) / "gone.csv", t.app());
    t.run_until_parked();
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder) / "gone.csv"));
    // The sink writes to the local stream by reference, so it is taken out before that stream goes
    // out of scope.
    telemetry::set_module_log_sinks({});
    EXPECT_EQ(log.str().find("gone.csv"), std::string::npos) << log.str();
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kelvanor::desk
