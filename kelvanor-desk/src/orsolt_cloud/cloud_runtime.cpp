#include "kelvanor-desk/orsolt_cloud/cloud_runtime.hpp"

#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {

void remove_upload_file(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::remove(file, error) && error) {
        telemetry::module_logger(cloud_runtime_log_target)
            ->warn("could not remove cloud upload file {}: {}", file.string(), error.message());
    }
}

bool CloudRuntime::send_command(CloudCommand command) {
    if (channel_ && channel_->post({session_counter_, std::move(command)}))
        return true;
    telemetry::module_logger(cloud_runtime_log_target)->warn(runtime_stopped_message);
    return false;
}

void CloudRuntime::cancel_lap_choice(std::string token) {
    (void)send_command(WithdrawLapChoice{std::move(token)});  // a stopped runtime keeps nothing
}

}  // namespace kelvanor::desk
