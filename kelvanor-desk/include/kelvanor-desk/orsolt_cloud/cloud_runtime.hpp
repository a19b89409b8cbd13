#pragma once
// The cloud state's side of the cloud runtime: commands posted to the runtime's channel, each
// tagged with the runtime's session counter, and never awaited. Results come back as runtime
// events that the cloud state handles on the UI thread.

#include "kelvanor-desk/orsolt_cloud/cloud_records.hpp"
#include "kelvanor-desk/orsolt_cloud/managed_downloads.hpp"
#include "kelvanor-desk/orsolt_cloud/upload_requests.hpp"
#include "kelvanor-platform/credential_store.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

namespace kelvanor::desk {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// Sets the flag that an upload's transfer tasks read.
inline void cancel_flag_set(const CancelFlag& flag) {
    flag->store(true);
}

// How the team's current events were asked for: the events from `from` to `to`, the earliest
// first; each further page is asked for the same way.
struct CurrentEventsQuery {
    std::string team_id;
    std::string from{};
    std::string to{};
    friend bool operator==(const CurrentEventsQuery&, const CurrentEventsQuery&) = default;
};

struct LoadTeamResources {
    std::optional<std::string> team_id;
};
struct LoadMoreCurrentEvents {
    CurrentEventsQuery query;
    std::string cursor;
};
// Withdraws the pending choice of the laps to upload.
struct WithdrawLapChoice {
    std::string token;
};
// The person's pick of the detected laps of a lap upload waiting for it (by the laps' indices,
// in the order given).
struct ImportLapChoice {
    std::uint64_t upload_id = 0;
    std::string token;
    std::vector<std::uint32_t> lap_indices;
    CancelFlag cancel;
};
struct StartFileUpload {
    std::uint64_t upload_id = 0;
    std::uint8_t kind = upload_kind_track_definition;
    TrackUploadRequest request;
    OrganizationRef team;
    CancelFlag cancel;
};
// A built outing or laps upload: the request, the chosen team and the further selects' choices.
struct FilesUpload {
    std::uint8_t kind = upload_kind_outing;
    std::variant<OutingUploadRequest, FileUploadRequest> request;
    OrganizationRef team;
    std::vector<std::optional<std::string>> choices;
};
struct StartFilesUpload {
    std::uint64_t upload_id = 0;
    FilesUpload upload;
    CancelFlag cancel;
};

struct StartManagedDownload {
    std::uint64_t operation_id = 0;
    ManagedDownloadRequest request;
    CancelFlag cancel;
};

using CloudCommand =
    std::variant<LoadTeamResources, LoadMoreCurrentEvents, WithdrawLapChoice, ImportLapChoice,
                 StartFileUpload, StartFilesUpload, StartManagedDownload>;

struct TaggedCloudCommand {
    std::uint64_t session = 0;
    CloudCommand command;
};

// The runtime's command channel; posting wakes the runtime. False once the channel is closed.
class CloudCommandChannel {
  public:
    virtual ~CloudCommandChannel() = default;
    virtual bool post(TaggedCloudCommand command) = 0;
};

inline constexpr const char* cloud_runtime_log_target = "kelvanor_desk::orsolt_cloud::runtime";
// The error types a failed cloud call is logged by: the log names the type, never the error's
// text, which may quote what the cloud sent or a signed storage address.
inline constexpr const char* api_error_type_name = "orsolt_api_client::user::ApiError";
inline constexpr const char* transfer_error_type_name =
    "orsolt_api_client::transfer::TransferError";
inline constexpr const char* device_authorization_error_type_name =
    "orsolt_api_client::oauth_device::DeviceAuthorizationError";
inline constexpr const char* credential_store_error_type_name =
    "kelvanor::platform::CredentialStoreError";
inline constexpr const char* io_error_type_name = "std::error_code";
// The one error record of a failed cloud call, "Orsolt Cloud request failed ({type})", under the
// runtime's target; none while logging is switched off. The members of the family for the cloud
// client's errors are in cloud_error_texts.hpp.
void log_cloud_failure(const char* type_name);
// The text a failure of the credential store that keeps the refresh token gives the user, after
// its one error record: the store's answer inside the fixed wording of its kind.
std::string credential_store_error_text(platform::CredentialStoreError error);
// The text of a failed file step of a cloud job, after its one error record: the system's
// message and " (os error {code})" for an error of the operating system.
std::string io_error_text(std::error_code error);
// The runtime's own threads (its session and job loops), and its two I/O workers, on which the
// calls given only so long run; the system keeps the first 15 bytes of each.
inline constexpr const char* cloud_runtime_thread_name = "kelvanor-orsolt-cloud";
inline constexpr const char* cloud_io_thread_name = "kelvanor-cloud-io";
// The start's failure when a thread of the runtime could not be started.
inline constexpr const char* runtime_start_failure_format =
    "Could not start Orsolt Cloud runtime: {}";
inline constexpr const char* runtime_stopped_message =
    "Orsolt Cloud runtime stopped before accepting a command";
inline constexpr const char* runtime_stopped_download_message =
    "Orsolt Cloud runtime stopped before accepting a download";
inline constexpr const char* runtime_stopped_upload_message =
    "Orsolt Cloud runtime stopped before accepting an upload";

// Removes a file written for an upload alone; a file already gone counts as removed, any other
// failure is logged.
void remove_upload_file(const std::filesystem::path& file);
// The same for the file of an upload the runtime never took, logged as such.
void remove_unaccepted_upload_file(const std::filesystem::path& file);

class CloudRuntime {
  public:
    CloudRuntime(std::string environment, std::shared_ptr<CloudCommandChannel> channel)
        : environment_(std::move(environment)), channel_(std::move(channel)) {}

    const std::string& environment() const { return environment_; }
    std::uint64_t session_counter() const { return session_counter_; }
    // A new session of the runtime: commands of the old one are told apart by their tag.
    void begin_session() { ++session_counter_; }

    // Posts `command` tagged with the current session; a closed channel drops it with a warning
    // (false).
    bool send_command(CloudCommand command);
    void cancel_lap_choice(std::string token);

  private:
    std::string environment_;
    std::shared_ptr<CloudCommandChannel> channel_;
    std::uint64_t session_counter_ = 0;
};

}  // namespace kelvanor::desk
