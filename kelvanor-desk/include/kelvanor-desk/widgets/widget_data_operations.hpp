#pragma once
// The "widget_data" reads: `read` gives the exact data one value, table or histogram widget
// displays, `read_many` that of up to sixteen widgets one after the other, each entry with its
// result or its error. The arguments are checked first, then the published workspace refuses
// an id of another kind at once; every other answer comes from reads of the live widget, one
// UI step each: while the widget says some of its data is still loading it is read again every
// 250 ms, for at most four seconds, and the last read is the answer.

#include <asio/thread_pool.hpp>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string_view>

#include "kelvanor-application/async/runtime.hpp"

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/records/schema_generator.hpp"
#include "kelvanor-application/uuid.hpp"
#include "kelvanor-desk/widgets/widget_data_snapshot.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

inline constexpr std::uint64_t widget_data_default_rows = 500;
inline constexpr std::uint64_t widget_data_max_rows = 2000;
inline constexpr std::size_t widget_data_max_widgets = 16;

struct WidgetReadRequest {
    application::Uuid widget{};
    std::uint64_t max_rows = widget_data_default_rows;
    bool include_sectors = true;
};

using WidgetReadClock = std::chrono::steady_clock;
using WidgetReadReply = std::expected<WidgetDataSnapshot, application::ApplicationError>;

// One read of the live widget (a UI step), given up at the deadline.
using WidgetReadStep = std::function<application::Task<WidgetReadReply>(
    WidgetReadRequest request, WidgetReadClock::time_point deadline)>;

inline constexpr std::chrono::seconds widget_read_deadline{10};
inline constexpr std::chrono::seconds widget_read_many_deadline{25};
inline constexpr std::chrono::seconds widget_loading_wait{4};
inline constexpr std::chrono::milliseconds widget_loading_poll{250};

struct WidgetDataReader {
    WidgetReadStep step;
    // Where the replies are built, away from the service's own threads; none builds them in
    // the calling task.
    asio::thread_pool* blocking = nullptr;
};

// The arguments of "read" and of "read_many", as their input schemas publish them.
application::SchemaType widget_read_arguments_schema();
application::SchemaType widget_read_many_arguments_schema();

// The refusal of an id of a widget whose data is not read here ("scatter", "track_map",
// "stint", "events", or "unknown"), with the kind and the kinds that are read as details.
application::ApplicationError unsupported_widget_kind_error(std::string_view kind);

// "read" or "read_many" with their arguments, against the published workspace document (its
// pages and their items). The reply of one widget, or {"widgets": [...]}.
application::Task<std::expected<application::Json, application::ApplicationError>>
dispatch_widget_data_operation(std::string operation, application::Json arguments,
                               std::shared_ptr<const application::Json> workspace,
                               WidgetDataReader reader);

// The read of the live widget with this id: its snapshot, the unsupported-kind refusal for a
// widget of another kind, or not_found when no widget with the id is open. A widget whose script
// channels the script reload lane has yet to bring up to date reads as pending.
std::expected<WidgetDataSnapshot, application::ApplicationError> read_open_widget(
    const WidgetReadRequest& request, kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
