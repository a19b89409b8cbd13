#pragma once
// Exporting a loaded outing or one of its laps to a file. The job writes on the background
// executor into a temporary file beside the destination and moves it into place only when it is
// complete and was not cancelled, so a failed or cancelled export leaves nothing behind and an
// existing file at the destination is untouched until the new one is whole. The job's progress,
// status and outcome are what its notification shows.
//
// A destination named by the assistant, not by the user's save dialog, must end in the kind's
// extension and lie in a folder the user chose for an export before.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/export_options.hpp"

namespace kelvanor::desk {

std::string_view export_extension(ExportOptions option);

inline constexpr const char* export_failed_message = "Failed to export";
inline constexpr const char* export_cancelled_status = "Cancelled";
inline constexpr const char* export_cancelling_status = "Cancelling...";
inline constexpr const char* export_saved_status = "Saved successfully.";
inline constexpr const char* show_export_button_id = "show-export";

using ExportTarget = std::variant<LapHandle, kui::Entity<LoadedOuting>>;

struct ExportJob {
    std::string file_name{};
    std::string status{};
    std::filesystem::path path{};
    std::shared_ptr<std::atomic<bool>> cancel_flag = std::make_shared<std::atomic<bool>>(false);
    std::uint64_t progress = 0;  // per mille of the whole job
    std::uint64_t phase_start = 0;
    std::uint64_t phase_end = 1000;
    bool finished = false;
    bool failed = false;
    bool cancelled = false;

    static ExportJob make(std::filesystem::path path);
    // Per mille of the current phase; progress never goes back.
    void set_progress(std::uint64_t fraction);
    void set_status(std::string text);
    void fail(std::string message);
    void cancel();
    // The notification's Cancel: the running writer sees the flag and stops.
    void request_cancel();
    void complete();
};

// The display name the outing's file carries, or none (the panel's "No Name" is not a name).
std::optional<std::string> outing_display_name(const LoadedOuting& outing);

// "{outing}" for an outing; "{outing} - {lap}" for a lap ("Unnamed outing" for an outing without
// a name, "Global" for the global optimal lap); none for an outing without a name.
std::optional<std::string> default_export_file_name(const kui::App& app,
                                                    const ExportTarget& target);

// Runs once on the UI thread with the job as it ended (saved, failed or cancelled).
using ExportDone = std::function<void(const ExportJob&, kui::App&)>;

// Writes the target's data (a native file; a lap clipped under `clip_name`) to a temporary file
// beside `path` on the background executor and moves it into place unless `cancelled` was set;
// `done` runs on the UI thread with the writer's own failure text, or export_cancelled_status.
using DataWritten = std::function<void(std::expected<void, std::string>, kui::App&)>;
void write_data_export(kui::App& app, const ExportTarget& target, std::filesystem::path path,
                       std::optional<std::string> clip_name,
                       std::shared_ptr<const std::atomic<bool>> cancelled, DataWritten done);

// Starts writing the target to `path` as `option`; the job entity follows the outcome.
void start_export(kui::App& app, ExportTarget target, ExportOptions option,
                  std::filesystem::path path, kui::Entity<ExportJob> job, ExportDone done = {});

// Deletes a file an export did not finish; a file already gone is fine, another failure is
// logged.
void remove_incomplete_export(const std::filesystem::path& path);

// Remembers the folder of a destination the user picked in the save dialog.
void remember_export_folder(kui::App& app, const std::filesystem::path& picked_file);

}  // namespace kelvanor::desk
