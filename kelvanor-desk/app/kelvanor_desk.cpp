#include "kelvanor-application/installation/installer_routines.hpp"
#include "kelvanor-desk/main/desktop_program.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_runtime_end.hpp"
#include "kelvanor-desk/orsolt_cloud/overdue_cloud_calls.hpp"
#include "kelvanor-media/audio_player.hpp"
#include "kelvanor-media/codec_library.hpp"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // An installer runs its hooks through the program, which then ends without starting.
    if (kelvanor::application::run_installer_hooks(arguments)) {
        return 0;
    }
    const int status = kelvanor::desk::run_desktop_program(arguments);
    // Video and sound workers, overdue cloud calls and the cloud runtime's jobs end before the
    // program's statics go; script threads are stopped and joined by the process's end itself.
    kelvanor::media::wait_for_video_workers(std::chrono::seconds(2));
    kelvanor::media::wait_for_audio_workers(std::chrono::seconds(2));
    kelvanor::desk::end_cloud_runtimes(std::chrono::seconds(2));
    kelvanor::desk::wait_for_overdue_cloud_calls(std::chrono::seconds(2));
    return status;
}
