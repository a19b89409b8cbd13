#pragma once
// The lap details table: the laps of every loaded outing side by side, one group of rows per
// outing (then the global optimal lap), with the lap colour, label, reference choice and time in
// frozen columns and one column per sector of the current track and per metric of the user's
// preferences beside them. Best values are marked by the lap table's tones: the best of the
// outing ("file best") and the best of everything loaded ("global best").
//
// The sort is part of the view's preferences, so a click on a header changes it there: the
// files panel's table sorts the app-wide preferences, which the workspace keeps; the settings
// window's copy sorts its own, which reach the app-wide ones from there. Groups fold away with a
// click on their row; a missing entry in `expanded_groups` means expanded.

#include <compare>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-desk-model/state/lap_details_preferences.hpp"
#include "kelvanor-desk/lap_details/lap_details_rows.hpp"
#include "kelvanor-desk/lap_details/lap_details_script_values.hpp"
#include "kelvanor-desk/lap_table/lap_table.hpp"
#include "ui-framework/context.hpp"
#include "ui-framework/focus.hpp"
#include "ui-framework/length.hpp"
#include "ui-framework/scroll_handle.hpp"
#include "ui-framework/subscription.hpp"

namespace kui {
class Window;
}

namespace kelvanor::desk {

struct FilesPanel;

inline constexpr const char* lap_details_title = "Lap details";
inline constexpr const char* lap_details_settings_tooltip = "Lap details settings";
inline constexpr const char* lap_details_close_tooltip = "Close Lap details";

using SavedDetailSort = application::records::widgets::DetailSort;
using SavedSortDirection = application::records::widgets::SortDirection;
using SavedLapDetailsMetric = application::records::widgets::PersistedLapDetailsMetric;

enum class SortColumnKind : std::uint8_t { color, lap, reference, time, sector, metric };

// A column as a header click names it; the index counts for sectors and metrics only.
struct SortColumn {
    SortColumnKind kind = SortColumnKind::time;
    std::uint64_t index = 0;
    friend bool operator==(const SortColumn&, const SortColumn&) = default;
};

SortColumn sort_column_of(const SavedDetailSort& sort);
SavedDetailSort make_detail_sort(SortColumn column, SavedSortDirection direction);
// Each column cycles descending, ascending, none; another column starts descending.
std::optional<SavedDetailSort> toggle_sort(const std::optional<SavedDetailSort>& sort,
                                           SortColumn clicked);
// Drops a sort on the colour column or on a metric past the end; keeps every other sort, even
// on a sector the current track does not have.
std::optional<SavedDetailSort> sanitize_sort(const std::optional<SavedDetailSort>& sort,
                                             std::size_t metric_count);

// Missing values come last in both directions; equal rows compare equal, so a stable sort keeps
// the outing's lap order.
std::weak_ordering compare_lap_details_rows(const LapDetailsRow& a, const LapDetailsRow& b,
                                            const SavedDetailSort& sort,
                                            std::optional<std::uint64_t> reference_key);

struct SectorColumn {
    std::string label;           // the sector's name, or "S{n}" counted from 1
    double best = no_best_time;  // loaded-wide best, seconds
};

// The best value of one metric column: over everything loaded and per outing.
struct MetricBest {
    std::optional<double> overall{};
    std::map<std::uint64_t, double> per_outing{};
};

// Everything one frame of the table draws, apart from its geometry.
struct LapDetailsModel {
    std::vector<SectorColumn> sectors{};
    std::vector<std::string> metric_labels{};
    std::vector<bool> metric_has_better{};
    std::vector<LapDetailsGroup> groups{};
    std::vector<MetricBest> metric_bests{};
    double best_lap = no_best_time;
    // The lap entry behind each row key, for the row's handlers.
    std::unordered_map<std::uint64_t, LapTableEntry> entries{};
    // Why no rows are listed: the loaded outings pass the limits of the views that show every
    // lap at once, and the table shows this message in their place.
    std::optional<std::string> limit_message{};
};

std::uint64_t outing_entity_of(const OutingKey& key);

// The metric's column header: its name as written when not blank; else its channel and
// aggregation, with what the aggregation's values are measured in (from the channel's `unit`: an
// integral's "{unit} s", a script's own result unit) as "{} {} ({})". No unit, no parentheses.
std::string metric_column_label(const SavedLapDetailsMetric& metric, std::string_view unit = {});

// The channel's unit as the lap details show its values: a script's own unit text, else the
// symbol of the display unit (its override, else the unit system's); empty when no loaded lap
// knows the channel's quantity.
std::string metric_unit_label(const kui::App& app, const FilesPanel& panel,
                              const SavedLapDetailsMetric& metric, traces::UnitSet units);

// The metric's label as the table heads its column and the settings list it: its column label
// with the unit the loaded laps give its channel, in the app's unit system.
std::string metric_label(const kui::App& app, const FilesPanel& panel,
                         const SavedLapDetailsMetric& metric);

// The kind of quantity the channel has on the first loaded lap whose files have it.
std::optional<telemetry::CanonicalUnit> lap_details_channel_quantity(
    const kui::App& app, const FilesPanel& panel, const telemetry::scripting::Channel& channel);

// One group's outing and the laps it lists: every loaded outing's laps and its optimal lap, in
// the panel's order, then the global optimal lap. Refused, with the all-lap views' message, past
// 16 loaded outings or 128 laps of enabled outings, optimal laps included.
struct LapDetailsSource {
    LapDetailsEntry entry;
    std::vector<LapTableEntry> laps;
};
std::expected<std::vector<LapDetailsSource>, application::ApplicationError> lap_details_sources(
    const kui::App& app, const FilesPanel& panel);

// A metric with a library script takes its value from `script_values` ("-" without them).
LapDetailsRow build_lap_details_row(const kui::App& app, const LapTableEntry& entry,
                                    std::size_t sector_count,
                                    const std::vector<SavedLapDetailsMetric>& metrics,
                                    const ScriptMetricValues* script_values = nullptr);
LapDetailsModel build_lap_details_model(const kui::App& app, const FilesPanel& panel,
                                        const SavedLapDetailsPreferences& preferences,
                                        const ScriptMetricValues* script_values = nullptr);

// The group's best lap time (complete, non-optimal rows) and best sector times (every
// non-optimal row); infinity where there is none.
double group_best_time(const LapDetailsGroup& group);
std::vector<double> group_best_sectors(const LapDetailsGroup& group, std::size_t sector_count);

LapTimeTone details_time_tone(const LapDetailsRow& row, double loaded_best, double group_best);
LapTimeTone details_sector_tone(const LapDetailsRow& row, std::size_t sector, double column_best,
                                double group_best);
LapTimeTone details_metric_tone(const LapDetailsRow& row, std::size_t metric, bool has_better,
                                const MetricBest& best, std::uint64_t outing);

// The view. One lives beside the files panel and is shown while `open`.
struct LapDetailsTable {
    kui::WeakEntity<FilesPanel> files_panel;
    bool open = false;
    // Fixed when made: no title bar, sector cells inert.
    bool headerless = false;
    // Held by the table's root, whose key context is "lap-details".
    kui::FocusHandle focus{};
    std::optional<std::uint64_t> hovered_row{};
    std::optional<std::pair<std::uint64_t, std::size_t>> hovered_sector{};
    std::map<std::uint64_t, bool> expanded_groups{};
    // How far the scrolling columns are moved left, in pixels.
    float scroll_x_px = 0;
    // The rows' vertical scroll, which their scrollbar shows and moves.
    kui::ScrollHandle rows_scroll{};
    // The body's width as last laid out, pixels; the columns scroll no further than their end
    // reaches the body's right edge. Shared with the probe that measures it.
    std::shared_ptr<float> body_width_px = std::make_shared<float>(0.F);
    // A metric column to bring into view, served by the first frame whose body is wider than
    // the frozen columns.
    std::optional<std::size_t> scroll_to_metric{};
    // Makes the next metric request be ignored: the settings' copy opens scrolled as the table
    // it was opened from, whatever metric the settings show first.
    bool skip_next_metric_request = false;
    // The size last reported to the table's host, window pixels.
    std::optional<kui::Size> preferred_size{};
    // The preferences the table shows and its headers sort: the app-wide ones for the files
    // panel's table, a copy of its own for the settings window's.
    std::optional<LapDetailsPreferencesHandle> preferences{};
    // Grows with every change of those preferences.
    std::uint64_t preferences_version = 0;
    // The values of script metrics, asked for on every frame while the table is open; the
    // version grows whenever what they show changes.
    LapDetailsScriptValues script_values{};
    std::uint64_t script_values_version = 0;
    // The model and the measured widths of the scrolling columns, kept while what they are
    // built from stays the same (the outings' catalog, the loaded-wide bests, the optimal laps,
    // each lap's revision, the track, the preferences, the reference lap, the units and the rem
    // size), so hovering or scrolling rebuilds neither.
    std::vector<std::uint64_t> model_key{};
    std::shared_ptr<const LapDetailsModel> model{};
    std::vector<float> column_widths{};
    // Follows its preferences while the table lives.
    kui::Subscription preferences_changes{};
    // Brings the metrics' library scripts up to date when the library changes.
    kui::Subscription library_changes{};
    // Redraws the table when the global script settings its script metrics read change.
    kui::Subscription script_settings_changes{};

    bool group_expanded(std::uint64_t outing) const;
    // The first click collapses; later clicks flip.
    void toggle_group(std::uint64_t outing);

    // Asks for metric column `metric` to be brought into view, unless the skip flag is set
    // (which this clears).
    void request_metric_scroll(std::size_t metric);

    kui::AnyElement render(kui::Window& window, kui::Context<LapDetailsTable>& cx);

  private:
    float scroll_width() const;
    // The sideways scroll this frame draws; answers how far the columns may scroll.
    float place_columns(const kui::Window& window);
    void report_preferred_size(const kui::Window& window, kui::Context<LapDetailsTable>& cx);
    kui::AbsoluteLength table_height(const kui::Window& window) const;
    void refresh_script_values(const FilesPanel& panel,
                               const SavedLapDetailsPreferences& preferences,
                               kui::Context<LapDetailsTable>& cx);
};

// The size the table last reported; before its first frame, the size it would have, measured
// on the spot and not kept; nothing wanted without a files panel.
kui::Size lap_details_preferred_size(const LapDetailsTable& table, kui::Window& window,
                                     kui::App& app);

// The preferences the table shows; the app-wide ones before it has its own.
SharedLapDetailsPreferences lap_details_preferences_of(const LapDetailsTable& table,
                                                       const kui::App& app);

// Changes the sort of the table's preferences.
void toggle_lap_details_sort(kui::App& app, const kui::WeakEntity<LapDetailsTable>& table,
                             SortColumn column);

// A table shown at once; a headerless one has no title bar and its sector cells do not jump.
// Without `own_copy` it shows and edits the app-wide preferences; with it, an entity of its own
// that starts from that copy and that no change of the app-wide ones reaches.
kui::Entity<LapDetailsTable> make_lap_details_table(kui::WeakEntity<FilesPanel> panel,
                                                    bool headerless, float scroll_x_px,
                                                    kui::App& app,
                                                    SharedLapDetailsPreferences own_copy = nullptr);

// Opens the panel's table over the window (in its root's dialogs) and returns its entity: the
// same one every time, scrolled to its start only on the first opening.
kui::Entity<LapDetailsTable> open_lap_details(const kui::Entity<FilesPanel>& panel,
                                              kui::Window& window, kui::App& app);
// Closes it again; the root gives the focus back.
void close_lap_details(const kui::Entity<LapDetailsTable>& table, kui::Window& window,
                       kui::App& app);

}  // namespace kelvanor::desk
