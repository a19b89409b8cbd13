#include "kelvanor-desk/page/telemetry_widget_row.hpp"

#include <type_traits>

#include "kelvanor-desk/capture/capture_target_marks.hpp"
#include "kelvanor-desk/events/events_widget.hpp"
#include "kelvanor-desk/lap_data/selected_laps.hpp"
#include "kelvanor-desk/state/cursor.hpp"
#include "kelvanor-desk/state/widget_targets.hpp"
#include "kelvanor-desk/widgets/responsive_widget_header.hpp"
#include "kelvanor-desk/widgets/scatter_view.hpp"
#include "kelvanor-desk/widgets/track_map_view.hpp"
#include "orsolt-ui/design/design_color.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {

namespace saved = application::records::workspace_document;
namespace design = orsolt::ui::design;

namespace {

// What the widget card shows while a kind's own view is not drawn.
const char* kind_label(WidgetKind kind) {
    switch (kind) {
        case WidgetKind::Events:
            return "Events";
        case WidgetKind::Value:
            return "Value";
        case WidgetKind::Table:
            return "Table";
        case WidgetKind::Histogram:
            return "Histogram";
        case WidgetKind::Scatter:
            return "Scatter plot";
        case WidgetKind::TrackMap:
            return "Track map";
        case WidgetKind::Stint:
            return "Stint trace";
    }
    return "";
}

}  // namespace

application::Uuid TelemetryWidget::id() const {
    return std::visit([](const auto& widget) { return widget.id; }, saved.value);
}

float TelemetryWidget::width() const {
    return std::visit([](const auto& widget) { return widget.width; }, saved.value);
}

void TelemetryWidget::set_width(float width) {
    std::visit([width](auto& widget) { widget.width = width; }, saved.value);
}

std::string TelemetryWidget::name() const {
    return std::visit(
        [](const auto& widget) -> std::string {
            if constexpr (requires { widget.name; })
                return widget.name;
            else
                return {};
        },
        saved.value);
}

std::string TelemetryWidget::display_name() const {
    std::string title = name();
    return title.empty() ? std::string(kind_label(kind())) : title;
}

namespace {

// The view of a kind that draws itself, kept in step with the saved form; none for the others.
std::optional<kui::AnyView> kind_view(TelemetryWidget& widget, kui::App& app) {
    // Without the app's lap selection and cursor (a page drawn on its own) there is nothing to
    // draw.
    if (!app.try_global<CursorEntity>() || !app.try_global<SelectedLapsEntity>())
        return std::nullopt;
    if (const auto* map = std::get_if<saved::PersistedTrackMapWidget>(&widget.saved.value)) {
        auto view =
            widget.content ? widget.content->downcast<widgets::TrackMapView>() : std::nullopt;
        if (!view)
            view = widgets::TrackMapView::create(app, *map);
        app.update(*view, [&](widgets::TrackMapView& v, kui::Context<widgets::TrackMapView>&) {
            v.set_saved(*map);
        });
        return kui::to_any_view(*view);
    }
    if (const auto* events = std::get_if<saved::PersistedEventsWidget>(&widget.saved.value)) {
        auto view = widget.content ? widget.content->downcast<EventsWidget>() : std::nullopt;
        if (!view)
            view = EventsWidget::create(app, *events);
        app.update(*view,
                   [&](EventsWidget& v, kui::Context<EventsWidget>&) { v.set_saved(*events); });
        return kui::to_any_view(*view);
    }
    if (const auto* scatter = std::get_if<saved::SavedScatterWidget>(&widget.saved.value)) {
        auto view =
            widget.content ? widget.content->downcast<widgets::ScatterView>() : std::nullopt;
        if (!view)
            view = widgets::ScatterView::create(app, *scatter);
        app.update(*view, [&](widgets::ScatterView& v, kui::Context<widgets::ScatterView>&) {
            v.set_saved(*scatter);
        });
        return kui::to_any_view(*view);
    }
    return std::nullopt;
}

// The tile before the title that drags the widget.
kui::AnyElement drag_handle(const TelemetryWidget& widget, kui::Window& window,
                            kui::EntityId self) {
    const float rem = window.rem_size();
    const kui::Hsla foreground = design::design_color("foreground");
    auto handle = kui::div();
    handle.id(kui::ElementId(kui::SharedString("widget-drag"), self))
        .flex()
        .flex_none()
        .items_center()
        .justify_center()
        .size(kui::px(design::design_geometry("icon_tile") * rem))
        .rounded(kui::px(design::design_geometry("radius") * rem))
        .cursor(kui::CursorStyle::closed_hand)
        .child(orsolt::ui::Icon("icons/figma-ellipsis.svg").with_color(foreground));
    if (widget.drag_source)
        handle = widget.drag_source(std::move(handle));
    return kui::into_any(std::move(handle));
}

}  // namespace

kui::AnyElement TelemetryWidget::render(kui::Window& window, kui::Context<TelemetryWidget>& cx) {
    content = kind_view(*this, cx.app());
    // An events widget is titled by the number of events it lists.
    const auto events = content ? content->downcast<EventsWidget>() : std::nullopt;
    const std::string title = events ? events->read(cx.app()).title() : display_name();
    auto card = kui::div();
    card.id(kui::ElementId(kui::SharedString("telemetry-widget"), cx.entity_id()))
        .flex()
        .flex_col()
        .size_full()
        .p(kui::px(6))
        .border_1()
        .border_color(design::design_color("border"))
        .bg(design::design_color("panel"))
        .text_color(design::design_color("muted"))
        .group(kui::SharedString("telemetry-widget"))
        .aria_label(kui::SharedString(title))
        .child(ResponsiveWidgetHeader{
            .id = kui::ElementId(kui::SharedString("widget-header"), cx.entity_id()),
            .title = kui::SharedString(title),
            .leading = drag_handle(*this, window, cx.entity_id())}
                   .render(window, cx.app()));
    // A kind that draws itself fills the card under the header.
    if (content)
        card.child(kui::div().flex_1().w_full().min_h(kui::px(0)).child(*content));
    return mark_capture_target(id(), kui::into_any(std::move(card)));
}

TelemetryWidgetRow TelemetryWidgetRow::from_persisted(const saved::PersistedTelemetryWidgetRow& row,
                                                      kui::App& app) {
    TelemetryWidgetRow built;
    for (const auto& widget : row.widgets) {
        built.widgets.push_back(app.new_entity_with(TelemetryWidget{widget}));
        register_widget_target(built.widgets.back(), app);
    }
    return built;
}

std::vector<saved::PersistedTelemetryWidget> TelemetryWidgetRow::persisted_widgets(
    const kui::App& app) const {
    std::vector<saved::PersistedTelemetryWidget> out;
    out.reserve(widgets.size());
    for (const auto& widget : widgets)
        out.push_back(widget.read(app).saved);
    return out;
}

std::optional<kui::Entity<TelemetryWidget>> TelemetryWidgetRow::find(const application::Uuid& id,
                                                                     const kui::App& app) const {
    for (const auto& widget : widgets) {
        if (widget.read(app).id() == id)
            return widget;
    }
    return std::nullopt;
}

kui::AnyElement TelemetryWidgetRow::render(kui::Window&, kui::Context<TelemetryWidgetRow>& cx) {
    auto row = kui::div();
    row.id(kui::ElementId(kui::SharedString("telemetry-widget-row"), cx.entity_id()))
        .flex()
        .flex_row()
        .size_full()
        .gap(kui::px(4));
    for (const auto& widget : widgets) {
        const float share = widget.read(cx.app()).width();
        auto slot = kui::div();
        slot.flex_grow(share > 0.0F ? share : 1.0F).flex_basis(kui::px(0)).h_full().child(widget);
        row.child(std::move(slot));
    }
    return kui::into_any(std::move(row));
}

}  // namespace kelvanor::desk
