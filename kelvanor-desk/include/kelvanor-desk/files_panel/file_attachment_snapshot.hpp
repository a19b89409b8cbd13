#pragma once
// What an assistant's file attachment holds the loaded outings to: when it is prepared, the
// outings as the files panel lists them (at most three, each a completed recorded source, at most
// 128 laps among the enabled ones, and the panel not still preparing their laps); when it is
// committed, the very same outings, in the same order, with the same data and enabled states.
// Either check answers with the assistant's error; UI thread only.

#include <cstdint>
#include <expected>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"

namespace kelvanor::desk {

inline constexpr std::size_t attachment_outing_limit = 3;
inline constexpr std::size_t attachment_lap_limit = 128;
inline constexpr std::uint64_t attachment_busy_retry_ms = 250;
inline constexpr const char* attachment_outings_unavailable_message =
    "File attachment supports up to four completed outings. Wait for native track preparation to "
    "finish.";
inline constexpr const char* attachment_sources_busy_message =
    "File attachment requires completed recorded sources.";
inline constexpr const char* attachment_laps_limit_message =
    "File attachment supports 128 existing enabled laps.";
inline constexpr const char* attachment_outings_changed_message =
    "Loaded outings changed during file preparation.";

struct FileAttachmentSnapshot {
    struct Outing {
        kui::EntityId outing = 0;
        telemetry::FileHandle storage{};
        std::uint64_t storage_revision = 0;
        bool enabled = true;
        // What the import hands the analysis worker of the outing: its source identity and,
        // when it is enabled, its laps in order (none for a disabled outing).
        application::Uuid source{};
        std::vector<telemetry::LapPtr> laps{};
    };
    std::vector<Outing> outings{};
    std::size_t enabled_laps = 0;
    std::uint64_t list_revision = 0;
};

std::expected<FileAttachmentSnapshot, application::ApplicationError> prepare_file_attachment(
    const FilesPanel& panel, const kui::App& app);

std::expected<void, application::ApplicationError> verify_file_attachment(
    const FileAttachmentSnapshot& snapshot, const FilesPanel& panel, const kui::App& app);

}  // namespace kelvanor::desk
