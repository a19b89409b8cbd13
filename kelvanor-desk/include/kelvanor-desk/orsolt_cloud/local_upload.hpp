#pragma once
// Laps and outings already loaded in the program, sent to the cloud. Such data has no file of
// its own: after the upload dialog the files panel writes it into a temporary native telemetry
// file, reporting its export in the upload's notification, and that file is then uploaded like a
// picked one and removed once the upload has ended.

#include "ui-framework/app.hpp"
#include "ui-framework/window.hpp"

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace kelvanor::desk {

// The export's reports: its progress (per mille, 1000 when the file is complete), a new stage
// text, its end, or that it is being cancelled.
struct ExportProgress {
    std::uint16_t per_mille = 0;
};
struct ExportStage {
    std::string text;
};
struct ExportFinished {
    std::string text;
};
struct ExportCancelling {};
using ExportProgressUpdate =
    std::variant<ExportProgress, ExportStage, ExportFinished, ExportCancelling>;

inline constexpr std::uint16_t export_complete_per_mille = 1000;

using LocalExportReport = std::function<void(ExportProgressUpdate update, kui::App& app)>;
// The written file, or the message that says why there is none (the export left nothing behind).
using LocalExportDone =
    std::function<void(std::expected<std::filesystem::path, std::string> file, kui::App& app)>;

// What is uploaded: its name in the notification, the export that writes it into a temporary
// file, stopping when `cancel` is set, and whether it is still there to be exported (a lap that
// was unloaded, or whose recording no longer holds its data, is not); none: always.
struct LocalUploadSubject {
    std::string name;
    std::function<void(std::shared_ptr<std::atomic<bool>> cancel, LocalExportReport report,
                       LocalExportDone done, kui::App& app)>
        export_file;
    std::function<bool(const kui::App& app)> still_present{};
};

// Whether an upload can start now: someone signed in with a team, no team switch loading.
bool cloud_upload_ready(const kui::App& app);

// Asks for the outing's team, event, session and car in the outing upload dialog, then exports
// and uploads it with the file of the track its laps were timed on. Nothing happens while no
// upload can start.
void upload_loaded_outing(LocalUploadSubject subject, std::filesystem::path track_file,
                          kui::Window& window, kui::App& app);
// Asks for the lap's team (at once the only team when there is one), then exports and uploads it
// as a lap upload, whose detected laps are offered for the person's pick.
void upload_loaded_lap(LocalUploadSubject subject, kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
