#include "kelvanor-desk/orsolt_cloud/cloud_runtime.hpp"

#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {

void CloudRuntime::send_command(CloudCommand command) {
    if (!channel_ || !channel_->post({session_counter_, std::move(command)}))
        telemetry::module_logger(cloud_runtime_log_target)->warn(runtime_stopped_message);
}

void CloudRuntime::cancel_lap_choice(std::string token) {
    send_command(WithdrawLapChoice{std::move(token)});
}

}  // namespace kelvanor::desk
