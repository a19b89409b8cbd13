#include "kelvanor-desk/orsolt_cloud/cloud_managed_download.hpp"
#include "kelvanor-desk/orsolt_cloud/authorised_cloud_call.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_error_texts.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_video_export.hpp"
#include "kelvanor-desk/orsolt_cloud/random_uuid.hpp"
#include "orsolt-api-client/transfer_helpers.hpp"
#include "telemetry-lib/util/log.hpp"

#include <algorithm>
#include <cctype>

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;
using orsolt::api::ApiClient;
using orsolt::api::ArtifactSummary;
using orsolt::api::DownloadCollection;

// A segment that names the folder itself or its parent would climb out of the root.
bool is_normal_segment(std::string_view segment) {
    return !segment.empty() && segment != "." && segment != "..";
}

// The job writes only under a folder it can name on its own: an empty or relative folder would
// land the copy wherever the program was started, and a file in the folder's place cannot hold it.
bool usable_download_folder(const fs::path& root) {
    if (root.empty() || !root.is_absolute())
        return false;
    std::error_code error;
    const auto status = fs::status(root, error);
    return !fs::exists(status) || fs::is_directory(status);
}

// ASCII only, whatever the locale says of other bytes.
bool is_safe_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

const char* collection_segment(ManagedResourceKind kind) {
    switch (kind) {
        case ManagedResourceKind::TrackDefinition:
            return "track-definitions";
        case ManagedResourceKind::Lap:
            return "laps";
        case ManagedResourceKind::Outing:
            break;
    }
    return "outings";
}

DownloadCollection collection_of(ManagedResourceKind kind) {
    switch (kind) {
        case ManagedResourceKind::TrackDefinition:
            return DownloadCollection::track_definitions;
        case ManagedResourceKind::Lap:
            return DownloadCollection::laps;
        case ManagedResourceKind::Outing:
            break;
    }
    return DownloadCollection::outings;
}

std::string extension_of(std::string_view file_name) {
    const auto dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == file_name.size()) {
        return "bin";
    }
    std::string extension(file_name.substr(dot + 1));
    for (char& c : extension) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            return "bin";
        }
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

const ArtifactSummary* last_ready(const std::vector<ArtifactSummary>& artifacts,
                                  std::string_view kind) {
    for (auto it = artifacts.rbegin(); it != artifacts.rend(); ++it) {
        if (it->kind == kind && it->state == "ready") {
            return &*it;
        }
    }
    return nullptr;
}

// A lap or outing with a video whose telemetry with the video embedded is not made yet: the
// cloud makes it from the video artifact (laps) or the recording (outings).
struct ExportNeeded {
    std::string video_artifact_id;
    std::string recording_id;
};
using TelemetryChoice = std::variant<ArtifactSummary, ExportNeeded>;

// The telemetry of a lap or outing. One with a video is offered only with the video embedded,
// never as its bare source file.
std::expected<TelemetryChoice, std::string> telemetry_artifact(
    const std::vector<ArtifactSummary>& artifacts, std::optional<std::string> recording) {
    std::string video_artifact_id;
    // Only a video without a recording goes with the telemetry of any recording; a recording
    // named, even by an empty text, matches only itself.
    bool any_recording = false;
    if (!recording) {
        if (const auto* video = last_ready(artifacts, "videoOriginal")) {
            any_recording = !video->recording_id.has_value();
            recording = video->recording_id.value_or("");
            video_artifact_id = video->id;
        }
    }
    if (recording) {
        for (auto it = artifacts.rbegin(); it != artifacts.rend(); ++it) {
            if (it->kind == "telemetryXkln" && it->state == "ready" &&
                (any_recording || it->recording_id == *recording)) {
                return *it;
            }
        }
        return ExportNeeded{.video_artifact_id = std::move(video_artifact_id),
                            .recording_id = *recording};
    }
    if (const auto* source = last_ready(artifacts, "telemetrySource")) {
        return *source;
    }
    return std::unexpected(std::string("No ready telemetry download is available."));
}

// The artifact chosen, or the one the cloud exports for it now.
std::expected<ArtifactSummary, std::string> exported_if_needed(
    CloudSession& session, const ManagedResourceKey& key,
    std::expected<TelemetryChoice, std::string> choice, const orsolt::api::CancelFlag& cancel,
    const ExportProgressSink& progress) {
    if (!choice) {
        return std::unexpected(choice.error());
    }
    if (const auto* ready = std::get_if<ArtifactSummary>(&*choice)) {
        return *ready;
    }
    const auto& needed = std::get<ExportNeeded>(*choice);
    if (key.kind == ManagedResourceKind::Lap) {
        return export_lap_with_video(session, key.resource_id, needed.video_artifact_id, cancel,
                                     progress);
    }
    return export_outing_with_video(session, key.resource_id, needed.recording_id, cancel,
                                    progress);
}

std::expected<ArtifactSummary, std::string> resolve_download_artifact(
    CloudSession& session, const ManagedResourceKey& key, const orsolt::api::CancelFlag& cancel,
    const ExportProgressSink& progress) {
    switch (key.kind) {
        case ManagedResourceKind::TrackDefinition: {
            auto artifacts = authorised_cloud_call(session, cancel, [&](const ApiClient& client) {
                return client.list_track_definition_artifacts(key.resource_id);
            });
            if (!artifacts) {
                return std::unexpected(artifacts.error());
            }
            for (const auto& artifact : *artifacts) {
                if (artifact.kind == "trackDefinition" && artifact.state == "ready") {
                    return artifact;
                }
            }
            return std::unexpected(std::string("No ready Track Definition download is available."));
        }
        case ManagedResourceKind::Lap: {
            auto lap = authorised_cloud_call(session, cancel, [&](const ApiClient& client) {
                return client.get_lap(key.resource_id);
            });
            if (!lap) {
                return std::unexpected(lap.error());
            }
            return exported_if_needed(
                session, key, telemetry_artifact(lap->artifacts, std::nullopt), cancel, progress);
        }
        case ManagedResourceKind::Outing:
            break;
    }
    auto outing = authorised_cloud_call(session, cancel, [&](const ApiClient& client) {
        return client.get_outing(key.resource_id);
    });
    if (!outing) {
        return std::unexpected(outing.error());
    }
    // Without a main video only a single recording says which video the telemetry goes with.
    std::optional<std::string> recording = outing->main_video_id;
    if (!recording && outing->recordings.size() == 1) {
        recording = outing->recordings.front().id;
    }
    return exported_if_needed(session, key, telemetry_artifact(outing->artifacts, recording),
                              cancel, progress);
}

std::string now_rfc3339() {
    return format_rfc3339(std::chrono::system_clock::now());
}

}  // namespace

std::string managed_path_segment(std::string_view text) {
    std::string segment;
    segment.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 && (byte & 0xC0) == 0x80)
            continue;  // the rest of a character already replaced
        segment += is_safe_byte(c) ? c : '_';
    }
    return segment.empty() ? std::string("resource") : segment;
}

std::optional<ManagedDownloadPath> managed_download_path(const fs::path& root,
                                                         const ManagedResourceKey& key,
                                                         std::string_view file_name) {
    const std::string segments[] = {
        managed_path_segment(key.environment), "users",
        managed_path_segment(key.user_id),     "teams",
        managed_path_segment(key.team_id),     collection_segment(key.kind),
        managed_path_segment(key.resource_id), "content." + extension_of(file_name)};
    ManagedDownloadPath path{.relative = {}, .absolute = root};
    for (const auto& segment : segments) {
        if (!is_normal_segment(segment)) {
            return std::nullopt;
        }
        path.relative += (path.relative.empty() ? "" : "/") + segment;
        path.absolute /= segment;
    }
    return path;
}

std::expected<ManagedDownload, std::string> run_managed_download(
    CloudSession& session, const orsolt::api::HttpClient& transfer_client, const fs::path& root,
    const ManagedDownloadRequest& request, const orsolt::api::CancelFlag& cancel,
    const std::function<void(ManagedDownloadProgress)>& progress) {
    const auto cancelled = [&] { return orsolt::api::cancel_flag_is_set(cancel); };
    const auto stop = [] { return std::unexpected(std::string(download_cancelled_message)); };
    const auto report = [&](ManagedDownloadProgress p) {
        if (progress) {
            progress(std::move(p));
        }
    };
    if (cancelled()) {
        return stop();
    }
    if (!usable_download_folder(root)) {
        return std::unexpected(std::string("The managed download directory is invalid."));
    }
    report({"Preparing download\u2026", 0, std::nullopt, std::nullopt});
    auto artifact = resolve_download_artifact(
        session, request.key, cancel, [&](std::string text, std::uint16_t per_mille) {
            report({std::move(text), per_mille, std::nullopt, std::nullopt});
        });
    // A request the cancel abandoned ends as the cancel, not as the failure it left behind.
    if (cancelled()) {
        return stop();
    }
    if (!artifact) {
        return std::unexpected(artifact.error());
    }
    const std::string idempotency_key = random_uuid_v4();
    auto ticket = authorised_cloud_call(session, cancel, [&](const ApiClient& client) {
        return client.create_download_ticket(collection_of(request.key.kind),
                                             request.key.resource_id, artifact->id,
                                             idempotency_key);
    });
    if (cancelled()) {
        return stop();
    }
    if (!ticket) {
        return std::unexpected(ticket.error());
    }
    std::string file_name = fs::path(ticket->file_name).filename().string();
    if (file_name.empty()) {
        file_name = "orsolt-download.bin";
    }
    const auto path = managed_download_path(root, request.key, file_name);
    if (!path) {
        return std::unexpected(std::string("The managed download path is invalid."));
    }
    std::error_code error;
    fs::create_directories(path->absolute.parent_path(), error);
    if (error) {
        return std::unexpected(io_error_text(error));
    }
    const fs::path staging = path->absolute.parent_path() / ("." + random_uuid_v4() + ".partial");
    DownloadReportPacing pacing;
    auto transferred = download_ticket_to_file(
        transfer_client, *ticket, staging, cancel, [&](std::uint64_t done, std::uint64_t total) {
            if (pacing.due(done, total, std::chrono::steady_clock::now()))
                report({"Downloading\u2026", download_per_mille(done, total), done, total});
        });
    if (!transferred) {
        fs::remove(staging, error);
        fs::remove(orsolt::api::transfer_part_path(staging), error);
        // A storage address may carry its signature in the query: the log names only the type.
        return std::unexpected(transfer_error_text(std::move(transferred.error())));
    }
    if (cancelled()) {
        fs::remove(staging, error);
        return stop();
    }
    report({"Finalizing download", 980, std::nullopt, std::nullopt});
    // The rename replaces an earlier copy of the same resource in one step.
    fs::rename(staging, path->absolute, error);
    if (error) {
        return std::unexpected(io_error_text(error));
    }
    // A cancel that came after the transfer's last look keeps no copy: the person asked for none.
    if (cancelled()) {
        fs::remove(path->absolute, error);
        return stop();
    }
    const auto size = fs::file_size(path->absolute, error);
    if (error) {
        return std::unexpected(io_error_text(error));
    }
    report({"Finalizing download", 1000, std::nullopt, std::nullopt});
    ManagedDownload download;
    download.name = request.name;
    download.imported_at = now_rfc3339();
    download.key = request.key;
    download.user_name = request.user_name;
    download.team_name = request.team_name;
    download.size_bytes = size;
    download.relative_path = path->relative;
    download.track_name = request.track_name;
    download.resource = request.resource;
    return download;
}

}  // namespace kelvanor::desk
