#pragma once
// The "widget_data" reads: `read` gives the exact data one value, table or histogram widget
// displays, `read_many` that of up to sixteen widgets one after the other, each entry with its
// result or its error. The arguments are checked first, then the published workspace refuses
// an id of another kind at once; every other answer comes from one read of the live widget.

#include <cstdint>
#include <expected>
#include <functional>
#include <string_view>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/uuid.hpp"
#include "kelvanor-desk/widgets/widget_data_snapshot.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

inline constexpr std::uint64_t widget_data_default_rows = 500;
inline constexpr std::uint64_t widget_data_max_rows = 2000;
inline constexpr std::size_t widget_data_max_widgets = 16;

struct WidgetReadRequest {
    application::Uuid widget{};
    std::uint64_t max_rows = widget_data_default_rows;
    bool include_sectors = true;
};

// One read of the live widget, on the UI thread.
using WidgetReadStep =
    std::function<std::expected<WidgetDataSnapshot, application::ApplicationError>(
        const WidgetReadRequest&)>;

// The refusal of an id of a widget whose data is not read here ("scatter", "track_map",
// "stint", "events", or "unknown"), with the kind and the kinds that are read as details.
application::ApplicationError unsupported_widget_kind_error(std::string_view kind);

// "read" or "read_many" with their arguments, against the published state (its "workspace"
// member lists the pages and their items). The reply of one widget, or {"widgets": [...]}.
std::expected<application::Json, application::ApplicationError> dispatch_widget_data_operation(
    std::string_view operation, const application::Json& arguments,
    const application::Json& published, const WidgetReadStep& step);

// The read of the live widget with this id: its snapshot, the unsupported-kind refusal for a
// widget of another kind, or not_found when no widget with the id is open.
std::expected<WidgetDataSnapshot, application::ApplicationError> read_open_widget(
    const WidgetReadRequest& request, kui::App& app);

}  // namespace kelvanor::desk
