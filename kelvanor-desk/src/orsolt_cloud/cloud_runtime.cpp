/*
 * Hands commands to the runtime's channel, logging a warning when they are refused, and removes
 * upload files that are no longer needed.
 */
#include "kelvanor-desk/orsolt_cloud/cloud_runtime.hpp"

#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {
namespace {

// What a stopped runtime refused, in the words of its warning.
const char* stopped_message_for(const CloudCommand& command) {
    if (std::holds_alternative<StartManagedDownload>(command))
        return runtime_stopped_download_message;
    if (std::holds_alternative<StartFileUpload>(command) ||
        std::holds_alternative<StartFilesUpload>(command))
        return runtime_stopped_upload_message;
    return runtime_stopped_message;
}

void remove_logged(const std::filesystem::path& file, const char* what) {
    // A file that is already gone sets no error and so passes silently; only a real failure to
    // remove it is logged.
    std::error_code error;
    if (!std::filesystem::remove(file, error) && error) {
        telemetry::module_logger(cloud_runtime_log_target)
            ->warn("could not remove {} {}: {}", what, file.string(), error.message());
    }
}

}  // namespace

void remove_upload_file(const std::filesystem::path& file) {
    remove_logged(file, "temporary cloud upload file");
}

void remove_unaccepted_upload_file(const std::filesystem::path& file) {
    remove_logged(file, "unaccepted cloud upload file");
}

bool CloudRuntime::send_command(CloudCommand command) {
    // The message is chosen first because the command is moved away in the next step.
    const char* refused = stopped_message_for(command);
    // A missing channel and a refused post end alike, with a warning and false. The session
    // counter travels with the command.
    if (channel_ && channel_->post({session_counter_, std::move(command)}))
        return true;
    telemetry::module_logger(cloud_runtime_log_target)->warn(refused);
    return false;
}

void CloudRuntime::cancel_lap_choice(std::string token) {
    (void)send_command(WithdrawLapChoice{std::move(token)});  // a stopped runtime keeps nothing
}

}  // namespace kelvanor::desk
