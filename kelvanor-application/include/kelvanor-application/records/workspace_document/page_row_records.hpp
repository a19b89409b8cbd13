#pragma once

// The containers of a saved page: its rows (a plot, or a row of widgets),
// tagged {"type":...,"row":...}; the widgets of a row, tagged
// {"type":...,"widget":...}; the side column under the videos; and the page's
// event settings. Unknown keys are skipped everywhere.

#include <variant>
#include <vector>

#include "kelvanor-application/records/adjacent_enums.hpp"
#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"

namespace kelvanor::application::records::workspace_document {

using namespace ::kelvanor::application::records::widgets;

struct PersistedTelemetryPlot {
    Uuid id = Uuid::random_v4();
    float height = 0.0F;
    std::vector<plot::PersistedTelemetryPlotAxis> axes{};
    DrawnLaps laps = DrawnLaps::selected;
    ColorBy color_by = ColorBy::lap;
    static const RecordSpec<PersistedTelemetryPlot>& spec();
};

struct PersistedTelemetryWidget {
    using Alternatives =
        std::variant<PersistedEventsWidget, PersistedValueWidget, PersistedTableWidget,
                     PersistedHistogramWidget, SavedScatterWidget, PersistedTrackMapWidget,
                     PersistedStintWidget>;
    Alternatives value;
    static const AdjacentEnumSpec<Alternatives>& spec();
};

struct PersistedTelemetryWidgetRow {
    Uuid id = Uuid::random_v4();
    float height = 0.0F;
    std::vector<PersistedTelemetryWidget> widgets{};
    static const RecordSpec<PersistedTelemetryWidgetRow>& spec();
};

struct PersistedTelemetryRow {
    using Alternatives = std::variant<PersistedTelemetryPlot, PersistedTelemetryWidgetRow>;
    Alternatives value;
    static const AdjacentEnumSpec<Alternatives>& spec();
};

// A row of the side column: tagged, or a bare widget row as older pages wrote it.
struct ColumnRow {
    using Value = PersistedTelemetryRow;
    static ReadResult read(Json& value, Value& out, const ReadContext& context);
    static Json write(const Value& value) {
        return AdjacentEnum<PersistedTelemetryRow>::write(value);
    }
    static SchemaType schema_type();
};

struct PersistedPageColumn {
    float video_height = 1.0F;
    std::vector<PersistedTelemetryRow> rows{};
    static const RecordSpec<PersistedPageColumn>& spec();
};

struct PageEventConfig {
    std::vector<script_settings::SavedDetector> detectors{};
    bool show_markers = false;
    std::vector<EventFilter> marker_filter{};
    static const RecordSpec<PageEventConfig>& spec();
};

}  // namespace kelvanor::application::records::workspace_document
