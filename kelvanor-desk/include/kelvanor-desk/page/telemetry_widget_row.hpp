#pragma once
// A row of widgets on a telemetry page: up to five widgets side by side, each with its share of
// the row's width. A widget keeps its saved form, from which its kind's view draws it.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/records/workspace_document/page_row_records.hpp"
#include "ui-framework/context.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/view.hpp"

namespace kui {
class Window;
}

namespace kelvanor::desk {

inline constexpr std::size_t max_widgets_per_row = 5;
// The height a new widget row takes among the page's rows.
inline constexpr float new_widget_row_height = 0.25F;

// The kinds in the order of the saved widget's variants.
enum class WidgetKind : std::uint8_t { Events, Value, Table, Histogram, Scatter, TrackMap, Stint };

struct TelemetryWidget {
    application::records::workspace_document::PersistedTelemetryWidget saved;
    // The view that draws a kind with a view of its own, made when the widget is first drawn.
    std::optional<kui::AnyView> content{};
    // Turns the header's drag handle into this widget's drag source; its page hands it out.
    std::function<kui::Div(kui::Div)> drag_source{};

    WidgetKind kind() const { return static_cast<WidgetKind>(saved.value.index()); }
    application::Uuid id() const;
    float width() const;
    void set_width(float width);
    // The widget's title; events widgets have none.
    std::string name() const;
    // The title, or the kind's name for a widget without one.
    std::string display_name() const;

    kui::AnyElement render(kui::Window& window, kui::Context<TelemetryWidget>& cx);
};

struct TelemetryWidgetRow {
    std::vector<kui::Entity<TelemetryWidget>> widgets;

    static TelemetryWidgetRow from_persisted(
        const application::records::workspace_document::PersistedTelemetryWidgetRow& row,
        kui::App& app);
    std::vector<application::records::workspace_document::PersistedTelemetryWidget>
    persisted_widgets(const kui::App& app) const;
    bool has_room() const { return widgets.size() < max_widgets_per_row; }
    // The widget of this id, if the row holds it.
    std::optional<kui::Entity<TelemetryWidget>> find(const application::Uuid& id,
                                                     const kui::App& app) const;

    kui::AnyElement render(kui::Window& window, kui::Context<TelemetryWidgetRow>& cx);
};

}  // namespace kelvanor::desk
