#include "kelvanor-desk/main/program_logging.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <spdlog/spdlog.h>

#include "support/temporary_folder.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {
namespace {

// The run's log takes over the process's logger and standard error, so it is started in a
// child process of its own; the file it leaves is read here.
std::string log_of_a_run_logging_to(const std::vector<std::string>& targets,
                                    const std::filesystem::path& folder) {
    const pid_t child = ::fork();
    if (child == 0) {
        const auto path = start_program_logging(std::chrono::system_clock::now(), {folder});
        if (!path)
            ::_exit(2);
        for (const auto& target : targets)
            telemetry::module_logger(target)->info("from {}", target);
        spdlog::default_logger()->flush();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream file(entry.path());
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    return {};
}

TEST(ProgramLogging, TheLiveLinkProtocolTargetsAreDroppedByPrefixAndTheRestKept) {
    testing::TemporaryFolder folder;
    const std::string log = log_of_a_run_logging_to(
        {"ice", "webrtc::peer_connection", "dtls", "sctp", "sdp::offer", "stun", "turnstile",
         "kelvanor_desk::video", "orsolt_cloud", "icebox"},
        folder.path());
    ASSERT_NE(log.find("Logging to"), std::string::npos) << log;
    struct Case {
        const char* target;
        bool kept;
    };
    for (const auto& c : std::vector<Case>{{"ice", false},
                                           {"webrtc::peer_connection", false},
                                           {"dtls", false},
                                           {"sctp", false},
                                           {"sdp::offer", false},
                                           {"stun", false},
                                           {"turnstile", false},
                                           {"icebox", false},
                                           {"kelvanor_desk::video", true},
                                           {"orsolt_cloud", true}}) {
        const std::string line = std::string(c.target) + ": from " + c.target;
        EXPECT_EQ(log.find(line) != std::string::npos, c.kept) << c.target << "\n" << log;
    }
}

}  // namespace
}  // namespace kelvanor::desk
