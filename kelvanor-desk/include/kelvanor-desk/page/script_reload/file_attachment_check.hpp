#pragma once
// What every step and the commit of an assistant's file attachment check before doing anything:
// the analysis context, the layout and the track are those the import was prepared against, the
// available channels did not move, the program shows its main window only with no live outing,
// playback is paused, and the selection is at most 16 laps of enabled outings without the global
// optimal lap, each ready for a context change. The first refusal is returned.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-desk/page/script_reload/script_reloads.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

inline constexpr const char* file_context_changed_message =
    "The analysis context changed during file preparation.";
inline constexpr const char* workspace_closed_message = "The workspace closed.";
inline constexpr const char* available_channels_changed_message =
    "Available channels changed while preparing the file.";
inline constexpr const char* attachment_selection_message =
    "Pause playback and select at most 16 laps before file attachment.";
inline constexpr const char* attachment_optimal_lap_message =
    "Deselect the global optimal lap before loading another outing. Its contributors will "
    "change.";
inline constexpr const char* attachment_enabled_outings_message =
    "Selected laps must belong to enabled outings.";

using AttachmentCheck =
    std::function<std::expected<void, application::ApplicationError>(kui::App&)>;

struct FileAttachmentCheck {
    // The root view's layout revision now; none once the workspace has closed.
    std::function<std::optional<std::uint64_t>(const kui::App&)> layout_revision;
    // The revisions the inspected import was prepared against.
    std::uint64_t prepared_layout_revision = 0;
    std::uint64_t prepared_track_revision = 0;
    // Not captured (unit_system 2) until the first step captures it.
    ContextFingerprint fingerprint{};
    // Set when the preparation depends on the available extra channels: the revision it saw
    // and how to read the current one.
    std::optional<std::uint64_t> extra_channels_revision;
    std::function<std::uint64_t(const kui::App&)> current_extra_channels_revision;
    // The file's channel requirement against the workspace, when it asks for channels.
    AttachmentCheck channel_requirement;
};

std::expected<void, application::ApplicationError> validate_file_attachment(
    const FileAttachmentCheck& check, kui::App& app);

}  // namespace kelvanor::desk
