#pragma once
// The track choice: loaded telemetry can only be split into laps against a track, so when files
// load while no track is loaded ("No track loaded") or far from the loaded track ("Data doesn't
// match track"), the outings wait in this modal dialog until the user loads a track, creates one
// from the data, or imports them with the current track anyway.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/root/loaded_outing_record.hpp"
#include "ui-framework/entity.hpp"

namespace kelvanor::desk::root {
class Root;
}

namespace kelvanor::desk {

struct LoadedOuting;

inline constexpr std::string_view no_track_loaded_title = "No track loaded";
inline constexpr std::string_view track_mismatch_title = "Data doesn't match track";
inline constexpr std::string_view load_track_option_id = "telemetry-import-load-track";
inline constexpr std::string_view create_track_option_id = "telemetry-import-create-track";
inline constexpr std::string_view load_anyway_option_id = "telemetry-import-load-anyway";
inline constexpr std::string_view continue_without_track_option_id = "live-continue-without-track";
inline constexpr std::string_view track_basis_list_id = "telemetry-import-track-basis-list";
inline constexpr std::string_view track_basis_row_id = "telemetry-import-track-basis";
inline constexpr std::string_view import_back_id = "telemetry-import-back";
inline constexpr std::string_view import_cancel_id = "telemetry-import-cancel";
// The files listed by name before the rest are counted.
inline constexpr std::size_t track_choice_listed_files = 8;

// One outing waiting for the track choice, with its distance from the loaded track when one is
// loaded and the distance could be measured. A live outing is already receiving telemetry: the
// choice changes the track its laps are detected against, and it is never imported again.
struct TrackChoiceFile {
    std::optional<double> distance_m;
    root::LoadedOutingRecord record;
    std::optional<kui::WeakEntity<LoadedOuting>> live_outing{};
};

// The file's display name, else "File {index + 1}".
std::string track_choice_file_label(const TrackChoiceFile& file, std::size_t index);
// "~{}km away" in whole kilometres (halves away from zero), "far away" without a distance.
std::string track_choice_distance_text(std::optional<double> distance_m);

// What the dialog shows, decided from its files and whether a track is loaded.
struct TrackChoiceOption {
    std::string id;
    std::string label;
    std::string description;
};
struct TrackChoiceContent {
    std::string dialog_title;
    std::string title;
    std::string description;
    std::vector<std::string> file_lines;  // up to eight, then the overflow line
    std::vector<TrackChoiceOption> options;
};
TrackChoiceContent track_choice_content(bool mismatch, const std::vector<TrackChoiceFile>& files);

// Opens the dialog; an empty list opens nothing. The dialog reaches the root view through the
// weak handle and does nothing once it has gone.
void open_track_choice(bool mismatch, std::vector<TrackChoiceFile> files,
                       kui::WeakEntity<root::Root> root, kui::Window& window, kui::App& app);

// Opens the dialog for one outing that is already loaded and receiving telemetry: its one entry
// is that outing, titled "Data doesn't match track" when a distance from the loaded track is
// given and "No track loaded" otherwise. Nothing opens once the outing has gone or while it holds
// no telemetry.
void open_track_choice_for_outing(const kui::WeakEntity<LoadedOuting>& outing,
                                  std::optional<double> distance_m, kui::Window& window,
                                  kui::App& app);

}  // namespace kelvanor::desk
