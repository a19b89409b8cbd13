#pragma once

// What an undoable command changed, as its recovery entry stores it: the
// edits of the page, trace, transfer, page event, page setting, cursor axis,
// lap selection, script setting and unit set commands, and the small records
// inside them. An edit is decoded again when its entry is applied, so every
// record here skips keys it does not know; each edit reads under the name
// `Edit`.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kelvanor-application/records/cursor/cursor_records.hpp"
#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-application/records/units/unit_records.hpp"
#include "kelvanor-application/records/workspace_document/workspace_document_records.hpp"

namespace kelvanor::application::records::command_edits {

using Range = std::optional<std::pair<double, double>>;

// One version of a page: its model and view state.
struct Version {
    Json model{};
    Json view{};
    static const RecordSpec<Version>& spec();
};

// A page that an edit replaced, brought back on undo.
struct PreviousPage {
    Json page{};
    Json view{};
    static const RecordSpec<PreviousPage>& spec();
};

// Where a widget sits.
struct Position {
    Uuid page{};
    Uuid row{};
    std::uint64_t index = 0;
    static const RecordSpec<Position>& spec();
};

// The cursor axis and the view ranges of the lap views.
struct Coordinates {
    cursor::Axis axis = cursor::Axis::time;
    double value = 0;
    Range visible{};
    Range zoom{};
    Range comparison{};
    static const RecordSpec<Coordinates>& spec();
};

// One selected lap.
struct Entry {
    std::optional<Uuid> source{};
    Uuid id{};
    workspace_document::LapKind kind = workspace_document::LapKind::recorded_or_live_lap;
    std::uint64_t color_index = 0;
    double time_offset_seconds = 0;
    double distance_offset_meters = 0;
    static const RecordSpec<Entry>& spec();
};

// The lap selection.
struct State {
    std::vector<Entry> entries{};
    std::optional<Uuid> reference{};
    std::optional<Uuid> highlighted{};
    std::optional<Uuid> fullscreen{};
    static const RecordSpec<State>& spec();
};

struct PageStructureEdit {
    Json page{};
    Json view{};
    bool insert = false;
    std::vector<Uuid> before_order{};
    std::vector<Uuid> after_order{};
    std::optional<Uuid> before_active{};
    std::optional<Uuid> after_active{};
    std::optional<PreviousPage> replacement{};
    static const RecordSpec<PageStructureEdit>& spec();
};

struct TraceEdit {
    Uuid axis{};
    Uuid target{};
    std::uint64_t index = 0;
    bool reorder = false;
    std::optional<plot::PersistedTelemetryPlotChannel> previous{};
    std::optional<plot::PersistedTelemetryPlotChannel> next{};
    std::vector<Uuid> order_before{};
    std::vector<Uuid> order_after{};
    Version before{};
    Version after{};
    static const RecordSpec<TraceEdit>& spec();
};

// One change to the axes of a plot: the trace edit's shape with the plot in place of the axis.
struct AxisEdit {
    Uuid plot{};
    Uuid target{};
    std::uint64_t index = 0;
    bool reorder = false;
    std::optional<plot::PersistedTelemetryPlotAxis> previous{};
    std::optional<plot::PersistedTelemetryPlotAxis> next{};
    std::vector<Uuid> order_before{};
    std::vector<Uuid> order_after{};
    Version before{};
    Version after{};
    static const RecordSpec<AxisEdit>& spec();
};

// One channel slot of a widget changed; the slot's trace exists on both sides.
struct WidgetChannelEdit {
    Uuid target{};
    std::uint64_t slot = 0;
    std::string kind{};  // the widget's saved `type`
    plot::PersistedTelemetryPlotChannel previous{};
    plot::PersistedTelemetryPlotChannel next{};
    Version before{};
    Version after{};
    static const RecordSpec<WidgetChannelEdit>& spec();
};

// A plot or widget row moved to another page.
struct RowTransferEdit {
    Uuid row{};
    Uuid from{};
    Uuid to{};
    std::uint64_t source_index = 0;
    std::uint64_t destination_index = 0;
    std::vector<Version> before{};
    std::vector<Version> after{};
    static const RecordSpec<RowTransferEdit>& spec();
};

// A widget moved to another page.
struct WidgetTransferEdit {
    Uuid target{};
    Position from{};
    Position to{};
    std::vector<Version> before{};
    std::vector<Version> after{};
    static const RecordSpec<WidgetTransferEdit>& spec();
};

struct PageEventsEdit {
    Version before{};
    Version after{};
    bool invalidate_detectors = false;  // applying the edit invalidates the page's detectors
    static const RecordSpec<PageEventsEdit>& spec();
};

struct PageSettingsEdit {
    Version before{};
    Version after{};
    static const RecordSpec<PageSettingsEdit>& spec();
};

struct CursorAxisEdit {
    Coordinates before{};
    Coordinates after{};
    Json context{};  // the selected context the change was made in
    static const RecordSpec<CursorAxisEdit>& spec();
};

struct LapSelectionEdit {
    State before{};
    State after{};
    static const RecordSpec<LapSelectionEdit>& spec();
};

// The complete set of global script settings before and after.
struct ScriptSettingsEdit {
    std::map<std::string, ::kelvanor::telemetry::scripting::SettingValue, std::less<>> before{};
    std::map<std::string, ::kelvanor::telemetry::scripting::SettingValue, std::less<>> after{};
    static const RecordSpec<ScriptSettingsEdit>& spec();
};

}  // namespace kelvanor::application::records::command_edits
