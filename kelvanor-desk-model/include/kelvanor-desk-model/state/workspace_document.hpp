#pragma once
// The workspace as one document: what the app-wide state holds (the page layout, the unit set
// and vehicle geometry, the script settings, the comparison axis with the cursor's position, the
// track file, the loaded outings by their files, and the lap selection with its reference and
// highlighted lap) captured at one moment, and applied again step by step.
//
// A restore applies the settings, script settings, axis and layout at once, then loads the
// outings in the background through the files panel's load command. An outing whose file is
// gone is reported once and skipped; an outing that was extended by later recordings is extended
// by them again before its laps count as there; the saved laps are selected as their outings
// arrive, and the cursor returns to its saved position once the laps it lies on are there. An
// outing from the cloud loads from its downloaded copy, or waits for its download. A capture
// taken while the restore still waits for outings keeps the outings and laps that have not
// arrived.
//
// The layout and the outings belong to other views; they reach the document through the
// WorkspaceHooks global (without it the document has no layout and no outings).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/json.hpp"
#include "kelvanor-desk-model/lap_data/loaded_outing.hpp"
#include "kelvanor-desk-model/persistence/workspace_writer.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/lap_details_preferences.hpp"
#include "kelvanor-desk-model/state/script_argument_units.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "kelvanor-desk-model/state/workspace_cloud_events.hpp"
#include "telemetry-lib/telemetry_files/import_configuration.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::application::records::workspace_document {
struct CloudRef;
struct Configuration;
}  // namespace kelvanor::application::records::workspace_document

namespace kelvanor::desk {

inline constexpr std::string_view workspace_format = "kelvanor_workspace";
inline constexpr std::string_view default_workspace_name = "Default";

// The outcome of loading one outing file: the outing, or the reader's error text.
using OutingArrival =
    std::function<void(kui::App&, std::expected<kui::Entity<LoadedOuting>, std::string>)>;
// The outcome of appending an outing's saved extensions: nothing, or the error text.
// What became of an extension: the files skipped, each with why, or why none was appended.
using ExtensionOutcome = std::expected<std::vector<std::string>, std::string>;
using OutingExtended = std::function<void(kui::App&, ExtensionOutcome)>;

// A layout whose pages are held apart: `layout` holds an empty "pages" array (null: a closed
// window, which has no pages to keep).
struct CapturedLayout {
    application::Json layout;
    std::vector<WorkspaceDocument::Page> pages;
};

// Sources whose channels the user configures (channel roles, source units, the time unit): a
// workspace keeps the configuration of such an outing and loads it with it again.
bool saves_channel_configuration(telemetry::TelemetrySource source);
application::records::workspace_document::Configuration saved_channel_configuration(
    const telemetry::Configuration& configuration);
telemetry::Configuration channel_configuration_of(
    const application::records::workspace_document::Configuration& saved);

struct WorkspaceHooks {
    // The loaded outings in the files panel's order.
    std::function<std::vector<kui::Entity<LoadedOuting>>(const kui::App&)> loaded_outings{};
    // Loads a telemetry file in the background and calls `arrived` on the UI thread.
    std::function<void(kui::App&, const std::filesystem::path&, OutingArrival)> load_outing{};
    // The same for an outing the workspace saved with its channel configuration, which the
    // file is loaded with; preferred to `load_outing` for such an outing when given.
    std::function<void(kui::App&, const std::filesystem::path&, const telemetry::Configuration&,
                       OutingArrival)>
        load_configured_outing{};
    // Appends the recordings, in order, to an outing that has arrived, and detects its laps
    // again; `done` hears on the UI thread whether that worked (the error names the file).
    std::function<void(kui::App&, const kui::Entity<LoadedOuting>&,
                       std::vector<std::filesystem::path>, OutingExtended)>
        extend_outing{};
    // Puts the given loaded outings in the given order, in the places they hold among the
    // others: restored outings arrive as their files finish loading, but are listed as saved.
    std::function<void(kui::App&, const std::vector<kui::Entity<LoadedOuting>>&)> order_outings{};
    // Gives a restored outing whether it takes part in the views and whether its laps are listed
    // open, as the workspace saved them, and lets the views that gather over every outing know.
    // Without it the outing alone takes them.
    std::function<void(kui::App&, const kui::Entity<LoadedOuting>&, bool enabled, bool expanded)>
        restore_outing_flags{};
    // Closes every loaded outing (its laps leave the selection).
    std::function<void(kui::App&)> close_outings{};
    // Closes one loaded outing: one that arrived for a restore that another replaced.
    std::function<void(kui::App&, const kui::Entity<LoadedOuting>&)> close_outing{};
    std::function<application::Json(const kui::App&)> capture_layout{};
    // The layout with its pages held apart, as the page views keep their saved forms (see
    // WorkspaceDocument); preferred to `capture_layout` when given.
    std::function<CapturedLayout(const kui::App&)> capture_layout_parts{};
    std::function<void(kui::App&, const application::Json&)> restore_layout{};
    // The layout a new workspace starts with (the built-in "Basic Telemetry" page).
    std::function<application::Json(const kui::App&)> new_layout{};
    // The local copy of a cloud resource in the managed downloads folder, when it is there.
    std::function<std::optional<std::filesystem::path>(
        const kui::App&, const application::records::workspace_document::CloudRef&)>
        find_cloud_copy{};
    // Asks the cloud for a copy of a resource that the managed downloads folder lacks: its
    // download starts (unless one runs already) and arrives as every download does. False when
    // nothing could be asked for now: nobody signed in, the session still connecting, or a
    // resource of another cloud.
    std::function<bool(kui::App&, const application::records::workspace_document::CloudRef&)>
        request_cloud_copy{};
    // The cloud resource whose downloaded copy in the managed downloads folder is this file,
    // when it is one of the recorded downloads.
    std::function<std::optional<application::records::workspace_document::CloudRef>(
        const kui::App&, const std::filesystem::path&)>
        cloud_ref_of_copy{};
    // Whether the cloud's downloads can be searched for a copy now: false while nobody is
    // signed in to a cloud that runs. A cloud outing without its copy then waits for the sign-in
    // before its download is asked for. Without it the downloads count as searchable.
    std::function<bool(const kui::App&)> cloud_user_known{};
    // Hands every later event of the cloud session to `heard`, for as long as the program runs.
    std::function<void(kui::App&, std::function<void(kui::App&, const WorkspaceCloudEvent&)>)>
        watch_cloud_session{};
};

// The document of the state as it is now.
application::Json capture_workspace_document(const kui::App& app);

// The same document with its pages held apart when the page views keep them: `document` then
// holds an empty "pages" array in its layout, and `pages` are the pages in their order. The
// track's definition, when there is a track, is held apart too: the current track itself, or the
// definition of the record a restore read while its track is still the current one; `document`'s
// track then holds an empty definition in its place.
struct CapturedWorkspace {
    application::Json document;
    std::optional<std::vector<WorkspaceDocument::Page>> pages;
    HeldTrackDefinition track_definition{};
};
CapturedWorkspace capture_workspace(const kui::App& app);
// The captured document as the store keeps it.
SharedWorkspaceDocument share_captured(CapturedWorkspace captured);

// A new workspace of the name: the built-in layout, default settings, the track distance axis,
// no track, no outings and no laps.
application::Json new_workspace_document(const kui::App& app, std::string name);

// What the app-wide state takes from the current workspace as it is created at launch, before
// the window restores the rest. A document that does not read gives the defaults (the restore
// then sets it aside); script settings that are not valid give none.
struct WorkspaceStartValues {
    ScriptSettings script_settings{};
    ArgumentUnits argument_units{};
    SharedLapDetailsPreferences lap_details = std::make_shared<const SavedLapDetailsPreferences>();
    CursorAxis axis = CursorAxis::track_distance;
};
WorkspaceStartValues workspace_start_values(const application::Json& document);

// Applies a document that check_workspace_file has already accepted; the error says what in it
// is not a workspace (nothing is changed then).
std::expected<void, std::string> restore_checked_workspace_document(
    kui::App& app, const application::Json& document);

}  // namespace kelvanor::desk
