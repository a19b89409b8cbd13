#include "kelvanor-desk/orsolt_cloud/cloud_outing_upload.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_import_rules.hpp"
#include "kelvanor-desk/orsolt_cloud/random_uuid.hpp"

#include <algorithm>
#include <cctype>

namespace kelvanor::desk {
namespace {

using Failure = std::unexpected<std::string>;
namespace transfers = application::records::cloud_transfers;

// Milestones of a job that starts at 0: described by 100, files from 150 to 700, processed by 950.
constexpr std::uint16_t described_end = 100;
constexpr std::uint16_t files_start = 150;
constexpr std::uint16_t files_end = 700;
constexpr std::uint16_t processed_end = 950;
constexpr std::uint16_t resource_known = 995;

std::string trimmed(const std::string& text) {
    const auto first = std::find_if_not(text.begin(), text.end(),
                                        [](char c) { return std::isspace((unsigned char)c); });
    const auto last = std::find_if_not(text.rbegin(), text.rend(), [](char c) {
                          return std::isspace((unsigned char)c);
                      }).base();
    return first < last ? std::string(first, last) : std::string();
}

}  // namespace

std::string outing_uploaded_message(const std::optional<std::string>& display_name) {
    const std::string name = display_name ? trimmed(*display_name) : std::string();
    return name.empty() ? "Uploaded outing to Orsolt Cloud."
                        : "Uploaded outing " + name + " to Orsolt Cloud.";
}

std::expected<UploadedOuting, std::string> run_outing_upload(
    CloudSession& session, const orsolt::api::HttpClient& upload_client, const OutingUpload& upload,
    const CancelFlag& cancel, const CloudImportSinks& sinks, const ImportUploadPace& pace) {
    UploadItem item{.path = upload.data_file,
                    .descriptor = {},
                    .completion_key = random_uuid_v4(),
                    .display_name = upload.display_name};
    const std::string file_label =
        upload.display_name ? *upload.display_name : upload.data_file.filename().string();
    auto described = describe_upload_file("Checking " + file_label, upload.data_file, cancel, 0,
                                          described_end, sinks.transfer.bytes);
    if (!described) {
        return Failure(described.error());
    }
    item.descriptor = std::move(*described);
    if (cancel && cancel->load()) {
        return Failure(std::string(upload_cancelled_message));
    }
    if (sinks.status) {
        sinks.status(creating_outing_import_text);
    }
    if (!upload.event_id && (upload.session_id || upload.car_id)) {
        return Failure(std::string(outing_needs_event_message));
    }
    transfers::CreateOutingImportRequest request{
        .target = {.organization_id = upload.team_id,
                   .event_id = upload.event_id,
                   .session_id = upload.session_id,
                   .device_id = upload.car_id},
        .telemetry = file_descriptor_record(item.descriptor),
        .videos = {}};
    const std::string creation_key = random_uuid_v4();
    auto created = authorised_cloud_call(session, [&](const orsolt::api::ApiClient& api) {
        return api.create_outing_import(request, creation_key);
    });
    if (!created) {
        return Failure(created.error());
    }
    const ImportUploadPlan plan{.upload_start = files_start,
                                .upload_end = files_end,
                                .finish_end = processed_end,
                                .label = "Processing " + upload_item_label(item),
                                .outing = true,
                                .temporary_files = {}};
    auto uploaded = upload_import_files(session, upload_client, created->id, {item}, plan, cancel,
                                        sinks.transfer, pace);
    if (!uploaded) {
        return Failure(uploaded.error());
    }
    auto outing = wait_for_import_resource(session, created->id, cancel, processed_end,
                                           resource_known, sinks.transfer.jobs, pace.waits);
    if (!outing) {
        return Failure(outing.error());
    }
    return UploadedOuting{.outing_id = std::move(*outing),
                          .message = outing_uploaded_message(upload.display_name)};
}

}  // namespace kelvanor::desk
