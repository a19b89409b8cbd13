#include "kelvanor-desk/main/program_logging.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include <spdlog/spdlog.h>

#include "kelvanor-media/media_log.hpp"
#include "support/temporary_folder.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {
namespace {

// The run's log takes over the process's logger and standard error, so it is started in a
// child process of its own; the file it leaves is read here.
// `write` logs the run's records; the run ends with its buffers as they are, unflushed, as a
// crash or a kill would leave them.
std::string log_of_a_run(const std::function<void()>& write, const std::filesystem::path& folder) {
    const pid_t child = ::fork();
    if (child == 0) {
        const auto path = start_program_logging(std::chrono::system_clock::now(), {folder});
        if (!path)
            ::_exit(2);
        write();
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

std::string log_of_a_run_logging_to(const std::vector<std::string>& targets,
                                    const std::filesystem::path& folder) {
    return log_of_a_run(
        [&] {
            for (const auto& target : targets)
                telemetry::module_logger(target)->info("from {}", target);
            spdlog::default_logger()->flush();
        },
        folder);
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

// Whoever reads the log while the program runs, or after it was killed, finds every record from
// info up, the media library's (the audio and video players, the export) as much as the others.
TEST(ProgramLogging, RecordsFromInfoUpAreInTheFileAsSoonAsTheyAreLogged) {
    testing::TemporaryFolder folder;
    const std::string log = log_of_a_run(
        [] {
            // The library loggers' records come last: nothing logged after them flushes them.
            telemetry::module_logger("kelvanor_desk::files")->error("a module's error");
            media::media_logger(media::export_log_target)->info("an export");
            media::media_logger(media::video_player_log_target)->warn("a warning");
            media::media_logger(media::audio_log_target)->error("no output device");
        },
        folder.path());
    for (const char* line : {"kelvanor_desk::video_panel::audio_player: no output device",
                             "kelvanor_desk::video_panel::video_player: a warning",
                             "kelvanor_media: an export", "kelvanor_desk::files: a module's error"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

}  // namespace
}  // namespace kelvanor::desk
