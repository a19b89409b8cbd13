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
    std::error_code error;
    if (!std::filesystem::remove(file, error) && error) {
        telemetry::module_logger(cloud_runtime_log_target)
            ->warn("could not remove {} {}: {}", what, file.string(), error.message());
    }
}

}  // namespace

void log_cloud_failure(const char* type_name) {
    telemetry::module_logger(cloud_runtime_log_target)
        ->error("Orsolt Cloud request failed ({})", type_name);
}

std::string credential_store_error_text(platform::CredentialStoreError error) {
    log_cloud_failure(credential_store_error_type_name);
    switch (error.kind) {
        case platform::CredentialStoreError::Kind::unavailable:
            return "Couldn't access platform secure storage: " + error.text;
        case platform::CredentialStoreError::Kind::failed:
            return "Platform secure storage failure: " + error.text;
        case platform::CredentialStoreError::Kind::invalid_argument:
            break;
    }
    return std::move(error.text);
}

void remove_upload_file(const std::filesystem::path& file) {
    remove_logged(file, "cloud upload file");
}

void remove_unaccepted_upload_file(const std::filesystem::path& file) {
    remove_logged(file, "unaccepted cloud upload file");
}

bool CloudRuntime::send_command(CloudCommand command) {
    const char* refused = stopped_message_for(command);
    if (channel_ && channel_->post({session_counter_, std::move(command)}))
        return true;
    telemetry::module_logger(cloud_runtime_log_target)->warn(refused);
    return false;
}

void CloudRuntime::cancel_lap_choice(std::string token) {
    (void)send_command(WithdrawLapChoice{std::move(token)});  // a stopped runtime keeps nothing
}

}  // namespace kelvanor::desk
