#pragma once
// Moving one local file into a cloud import: an upload session for the file, a ticket for every
// part the session does not list as done, each part sent to the ticket's storage address (up to
// three attempts, a fresh ticket each time) and its entity tag kept, then the session completed
// with the parts and the file's SHA-256. The cloud answers with the stored file and the job that
// checks it.

#include "kelvanor-desk/orsolt_cloud/cloud_session.hpp"
#include "kelvanor-desk/orsolt_cloud/upload_file_description.hpp"

#include "orsolt-api-client/http_client.hpp"
#include "orsolt-api-client/records/completion_replies.hpp"

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace kelvanor::desk {

inline constexpr const char* invalid_part_method_message =
    "The upload service returned an invalid request method.";
inline constexpr const char* invalid_part_header_name_message =
    "The upload service returned an invalid header name.";
inline constexpr const char* invalid_part_header_value_message =
    "The upload service returned an invalid header value.";
inline constexpr const char* unconfirmed_part_message =
    "The upload service did not confirm the uploaded part.";
inline constexpr const char* upload_part_failed_message = "The upload part failed.";

// One file of an import, as described when the import was prepared.
struct UploadItem {
    std::filesystem::path path;
    FileDescriptor descriptor;
    std::string completion_key;  // the same for every transfer of this item
    std::optional<std::string> display_name;
};

// The display name when it is not blank, else the described file name.
std::string upload_item_label(const UploadItem& item);

struct PartTransferPace {
    std::chrono::milliseconds retry_pause{200};  // times the attempt number
};

std::expected<orsolt::api::records::CompleteUploadResponse, std::string> upload_file_in_parts(
    CloudSession& session, const orsolt::api::HttpClient& upload_client,
    const std::string& import_id, const UploadItem& item, const CancelFlag& cancel,
    std::uint16_t start, std::uint16_t end, std::function<void(ByteProgress)> progress,
    const PartTransferPace& pace = {});

}  // namespace kelvanor::desk
