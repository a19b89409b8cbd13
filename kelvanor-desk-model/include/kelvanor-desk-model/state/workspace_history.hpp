#pragma once
// Undo and redo over the open workspace in the main window: its pages and active page, the unit
// set, the vehicle geometry of the satellite view, the script settings, the script argument
// units, the lap details preferences and the plots' x axis. Changes are only noted as they
// happen (`checkpoint`); the whole restorable state is captured once the workspace has been quiet
// for 400 ms with no pointer button held, so that a drag or a burst of edits becomes one step. A
// step keeps the state before and after the change: Undo restores the first, Redo the second.
//
// The history lives in memory only, holds at most 200 steps, and is cleared whenever another
// workspace is opened. The pages belong to the main window's root view: they reach the history
// through the hooks given at `install`. UI thread only; what a step drops is freed off it.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/json.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/script_argument_units.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

inline constexpr std::chrono::milliseconds history_quiet_time{400};
inline constexpr std::size_t history_step_limit = 200;
inline constexpr std::string_view history_log_target = "kelvanor_desk::workspaces::history";
inline constexpr std::string_view geometry_not_restored_text =
    "Undo could not restore the vehicle geometry: {}";
inline constexpr std::string_view script_settings_not_restored_text =
    "Undo could not restore the script settings: {}";
inline constexpr std::string_view lap_details_not_recorded_text =
    "The lap details preferences are not kept in the history, so this change has no step: {}";
inline constexpr std::string_view lap_details_not_restored_text =
    "Undo could not restore the lap details preferences: {}";

// A saved page record, shared between the snapshots that hold it unchanged.
using HistoryPage = std::shared_ptr<const application::Json>;

struct HistoryPages {
    std::vector<HistoryPage> pages;
    std::size_t active = 0;
};

struct HistorySnapshot {
    std::vector<HistoryPage> pages;
    std::size_t active_page = 0;  // not compared: selecting a page is no step
    SatelliteViewSettings satellite_view{};
    ArgumentUnits script_argument_units{};
    ScriptSettingsSnapshot script_settings{};
    // The lap details preferences' compact text, shared between the snapshots that hold it.
    std::shared_ptr<const std::string> lap_details{};
    CursorAxis x_axis = CursorAxis::track_distance;
    UnitSet unit_set = UnitSet::Metric;
};

// Whether the two states differ in anything a step restores (the active page aside).
bool snapshots_differ(const HistorySnapshot& before, const HistorySnapshot& after);

struct HistoryEntry {
    HistorySnapshot before;
    HistorySnapshot after;
};

enum class HistoryDirection { backward, forward };

// A page record's new form after a change the program made by itself, none where the record
// stays as it is.
using HistoryPageRewrite =
    std::function<std::optional<application::Json>(const application::Json& record)>;
// The same for the lap details preferences' compact text.
using HistoryTextRewrite = std::function<std::optional<std::string>(const std::string& text)>;

// What the main window gives the history: its pages as records, a way to put pages back, and
// whether it takes a step now (no dialog or other overlay open over it).
struct HistoryWindow {
    kui::WindowHandle main_window{};
    std::function<std::optional<HistoryPages>(const kui::App&)> capture_pages;
    // Runs inside an update of the main window.
    std::function<void(const HistoryPages&, kui::Window&, kui::App&)> restore_pages;
    std::function<bool(kui::Window&, kui::App&)> takes_step;
};

class History {
  public:
    // Once the main window exists: an empty history whose first commit only takes the state as
    // its base. Undo and Redo of the application step it from then on.
    static void install(kui::App& app, HistoryWindow window);
    // A change was made: it is committed once the workspace has been quiet long enough.
    static void checkpoint(kui::App& app);
    // Commits the noted change now, when there is one.
    static void commit_pending_checkpoint(kui::App& app);
    // One tick of the commit task: false while a noted change is younger than the quiet time or
    // a pointer button is held (the task ticks again), else commits what is noted, ends the
    // task and answers true.
    static bool commit_when_quiet(kui::App& app);
    // The program changed saved pages by itself (not the user): every state the history holds
    // takes the same change, so that it makes no step of its own and no Undo or Redo brings back
    // what it replaced. Records shared between states are rewritten once and stay shared.
    static void rewrite_pages(kui::App& app, const HistoryPageRewrite& rewrite);
    // The same for the lap details preferences the program changed by itself.
    static void rewrite_lap_details(kui::App& app, const HistoryTextRewrite& rewrite);
    // Another workspace was opened: every step is forgotten.
    static void reset(kui::App& app);
    // Undo (backward) or Redo (forward) of one step, asked from `window` (the window the action
    // came from, the active one); nothing unless that is the main window and it takes the step.
    static void step(kui::App& app, HistoryDirection direction, kui::WindowHandle window);
    static void set_pointer_down(kui::App& app, bool down);
    // None once the main window has gone, or when the lap details preferences pass their
    // 2 MiB limit (the change then makes no step).
    static std::optional<HistorySnapshot> capture_snapshot(const kui::App& app);

    static bool installed(const kui::App& app);

    std::vector<HistoryEntry> undo;
    std::vector<HistoryEntry> redo;
    std::optional<HistorySnapshot> current;
    kui::Instant last_change{};
    bool pending = false;
    bool scheduled = false;
    bool pointer_down = false;
    bool rebase = true;
    HistoryWindow window;
    std::shared_ptr<void> checkpoints;  // keeps the views' commit hook pointing here
};

}  // namespace kelvanor::desk
