#pragma once
// The data a widget displays, copied out of the live widget on the UI thread, and the reply of
// a widget data read built from it away from the UI thread. The reply only formats: it looks
// nothing up, so the UI thread is held only for the copy.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kelvanor-application/records/script_settings/script_choice_records.hpp"
#include "kelvanor-application/uuid.hpp"
#include "kelvanor-desk/widgets/widget_data_records.hpp"

namespace kelvanor::desk {

using application::records::script_settings::SavedAggregation;

struct ValueLapSnapshot {
    LapRecordInput lap;
    // Absent without a number, for a number that is not finite, and for the text "-".
    std::optional<double> value;
    std::string text;
    // The lap's start on the cursor's axis; present exactly when the snapshot has a cursor.
    std::optional<double> offset;
    bool primary = false;
};

struct ValueDataSnapshot {
    std::string name;
    std::optional<std::string> channel_name;
    std::optional<std::string> channel_unit;
    SavedAggregation aggregation;
    std::vector<ValueLapSnapshot> laps;
    // Present exactly for the built-in "current" aggregation.
    std::optional<CursorInput> cursor;
};

struct WidgetDataSnapshot {
    std::variant<ValueDataSnapshot> data;
    std::uint64_t workspace_revision = 0;
    std::uint64_t selection_revision = 0;
    std::uint64_t computed_at_unix_ms = 0;
    // Some of the widget's data was still loading or computing.
    bool pending = false;
};

// The page a widget stands on, as the published workspace lists it.
struct WidgetPageValues {
    application::Json id;
    application::Json name;
};

// The kind's payload, then "widget", "kind", "page" (null without one), "pending" and the
// revisions and time of the snapshot.
application::Json read_widget_data(WidgetDataSnapshot snapshot, const application::Uuid& widget,
                                   const std::optional<WidgetPageValues>& page);

// "Current" ... "Max" for a built-in kind; a script's name, with its argument values in
// parentheses when it has any.
std::string aggregation_label(const SavedAggregation& aggregation);
// The unit of the aggregated value: the channel's unit, an integral's unit times seconds
// ("km/h s", or "s" without a unit), or what a script declares.
std::string aggregation_value_unit(const SavedAggregation& aggregation,
                                   std::string_view channel_unit);

}  // namespace kelvanor::desk
