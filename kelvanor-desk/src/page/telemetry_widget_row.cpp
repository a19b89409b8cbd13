#include "kelvanor-desk/page/telemetry_widget_row.hpp"

#include <type_traits>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/traces/channel_trace.hpp"
#include "kelvanor-desk/capture/capture_target_marks.hpp"
#include "kelvanor-desk/events/events_widget.hpp"
#include "kelvanor-desk/page/add_row_menu.hpp"
#include "kelvanor-desk/page/page_drag.hpp"
#include "kelvanor-desk/page/page_update.hpp"
#include "kelvanor-desk/page/relative_sizes.hpp"
#include "kelvanor-desk/page/shown_page_gate.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/page/track_map_header_actions.hpp"
#include "kelvanor-desk/page/view_bounds.hpp"
#include "kelvanor-desk/page/widget_header_items.hpp"
#include "kelvanor-desk/page/widget_row_drag_view.hpp"
#include "kelvanor-desk/page/widget_settings_opening.hpp"
#include "kelvanor-desk/page/widget_targets.hpp"
#include "kelvanor-desk/track_editor/satellite_layer.hpp"
#include "kelvanor-desk/widgets/histogram/histogram_view.hpp"
#include "kelvanor-desk/widgets/responsive_widget_header.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_point_styling.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_view.hpp"
#include "kelvanor-desk/widgets/stint/stint_axis_repair.hpp"
#include "kelvanor-desk/widgets/stint/stint_view.hpp"
#include "kelvanor-desk/widgets/table/table_view.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_creation.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_view.hpp"
#include "kelvanor-desk/widgets/value/value_widget_view.hpp"
#include "kelvanor-desk/widgets/widget_library_scripts.hpp"
#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/composition/composition.hpp"
#include "orsolt-ui/design/design_color.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "orsolt-ui/menu/dropdown_menu.hpp"
#include "orsolt-ui/styled/drop_indicator.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/drag.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

using orsolt::ui::IconName;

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
            return "Map";
        case WidgetKind::Stint:
            return "Stint trace";
    }
    return "";
}

}  // namespace

std::string widget_row_drag_title(std::size_t widget_count) {
    return "Widget row (" + std::to_string(widget_count) + ")";
}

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
            if constexpr (requires { *widget.name; })
                return *widget.name;
            else if constexpr (requires { widget.name; })
                return widget.name;
            else
                return {};
        },
        saved.value);
}

saved::PersistedTelemetryWidget TelemetryWidget::to_persisted() const {
    saved::PersistedTelemetryWidget out = saved;
    // Every saved trace radius of a widget is written within the range a trace draws with.
    const auto clamp = [](auto& channel) {
        channel.point_radius = traces::clamp_point_radius(channel.point_radius);
    };
    if (auto* map = std::get_if<saved::PersistedTrackMapWidget>(&out.value); map && map->channel)
        clamp(*map->channel);
    if (auto* value = std::get_if<saved::PersistedValueWidget>(&out.value))
        clamp(value->channel);
    if (auto* histogram = std::get_if<saved::PersistedHistogramWidget>(&out.value))
        clamp(histogram->channel);
    if (auto* scatter = std::get_if<saved::SavedScatterWidget>(&out.value)) {
        for (auto* channel : {&scatter->x_channel, &scatter->y_channel})
            if (*channel)
                clamp(**channel);
        for (auto& axis : scatter->y_axes)
            clamp(axis.channel);
    }
    if (auto* stint = std::get_if<saved::PersistedStintWidget>(&out.value))
        for (auto& axis : stint->axes)
            for (auto& channel : axis.channels)
                clamp(channel.channel);
    if (auto* table = std::get_if<saved::PersistedTableWidget>(&out.value))
        for (auto& metric : table->metrics)
            clamp(metric.channel);
    return out;
}

std::string TelemetryWidget::title() const {
    // An events widget's name is not its title; an unnamed map is still a "Map".
    if (kind() == WidgetKind::Events || (kind() == WidgetKind::TrackMap && name().empty()))
        return kind_label(kind());
    return name();
}

std::string TelemetryWidget::display_name() const {
    std::string shown = title();
    return shown.empty() ? std::string(kind_label(kind())) : shown;
}

namespace {

// Every widget is drawn in a rounded panel that clips its body to the corners; the body starts
// at the frame's edge, the header bar holding its own padding.
constexpr float widget_frame_radius_px = 8.0F;

// The page a widget lies on now, for its view's reads of the page's script settings.
std::function<std::optional<kui::EntityId>(const kui::App&)> page_finder(
    const kui::WeakEntity<TelemetryWidget>& weak) {
    return [weak](const kui::App& a) -> std::optional<kui::EntityId> {
        const auto widget = weak.upgrade();
        return widget ? widget_page_id(widget->read(a), a) : std::nullopt;
    };
}

// A saved form the view changed itself (a reloaded script) becomes the widget's own, so that the
// next drawing of the widget does not hand the view the old form back. A view the page built
// beforehand is reached here too.
template <class View>
void keep_saved_changes_of(const kui::Entity<View>& view, kui::Context<TelemetryWidget>& cx) {
    cx.app().update(view, [weak = cx.weak_entity()](View& v, auto&) {
        v.set_on_saved_change([weak](const auto& changed, kui::App& a) {
            (void)a.update(weak, [&](TelemetryWidget& w, auto& wcx) {
                w.saved.value = changed;
                w.report_change(wcx);
            });
        });
    });
}

// A widget whose view is built after the library last changed (a page opened, imported or
// duplicated since) starts with the library's current scripts, as an open one would have taken
// them; the saved form and the workspace history follow, as they do for an open one.
template <class Saved, class Follow>
const Saved* following_library(TelemetryWidget& widget, const Saved& saved, Follow follow,
                               kui::Context<TelemetryWidget>& cx) {
    auto followed = follow(saved, cx.app());
    if (!followed)
        return &saved;
    widget_follows_library_in_history(followed->id, cx.app());
    widget.saved.value = std::move(*followed);
    widget.report_change(cx);
    return std::get_if<Saved>(&widget.saved.value);
}

// The view of a kind that draws itself, kept in step with the saved form; none for the others.
std::optional<kui::AnyView> kind_view(TelemetryWidget& widget, kui::Context<TelemetryWidget>& cx) {
    kui::App& app = cx.app();
    // Without the app's lap selection and cursor (a page drawn on its own) there is nothing to
    // draw.
    if (!app.try_global<CursorEntity>() || !app.try_global<SelectedLapsEntity>())
        return std::nullopt;
    if (auto* map = std::get_if<saved::PersistedTrackMapWidget>(&widget.saved.value)) {
        auto view =
            widget.content ? widget.content->downcast<widgets::TrackMapView>() : std::nullopt;
        if (!view)
            view = widgets::TrackMapView::create(app, *map);
        keep_saved_changes_of(*view, cx);
        app.update(*view, [&](widgets::TrackMapView& v, kui::Context<widgets::TrackMapView>&) {
            v.set_saved(*map);
        });
        return kui::to_any_view(*view);
    }
    if (const auto* value = std::get_if<saved::PersistedValueWidget>(&widget.saved.value)) {
        auto view =
            widget.content ? widget.content->downcast<widgets::ValueWidgetView>() : std::nullopt;
        if (!view) {
            value = following_library(widget, *value, value_widget_following_library, cx);
            view = widgets::ValueWidgetView::create(app, *value);
            // A library script edit the view took is the widget's own saved form.
            app.update(*view, [weak = cx.weak_entity()](widgets::ValueWidgetView& v, auto&) {
                v.set_page_of(page_finder(weak));
                v.set_on_saved_change([weak](const auto& changed, kui::App& a) {
                    (void)a.update(weak, [&](TelemetryWidget& w, auto& wcx) {
                        w.saved.value = changed;
                        w.report_change(wcx);
                    });
                });
            });
        }
        app.update(*view, [&](widgets::ValueWidgetView& v,
                              kui::Context<widgets::ValueWidgetView>&) { v.set_saved(*value); });
        return kui::to_any_view(*view);
    }
    if (const auto* histogram = std::get_if<saved::PersistedHistogramWidget>(&widget.saved.value)) {
        auto view =
            widget.content ? widget.content->downcast<widgets::HistogramView>() : std::nullopt;
        if (!view)
            view = widgets::HistogramView::create(app, *histogram);
        keep_saved_changes_of(*view, cx);
        app.update(*view,
                   [&](widgets::HistogramView& v, kui::Context<widgets::HistogramView>& view_cx) {
                       v.set_saved(*histogram, view_cx.app());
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
        keep_saved_changes_of(*view, cx);
        app.update(*view, [&](widgets::ScatterView& v, kui::Context<widgets::ScatterView>&) {
            v.set_saved(*scatter);
        });
        return kui::to_any_view(*view);
    }
    if (const auto* stint = std::get_if<saved::PersistedStintWidget>(&widget.saved.value)) {
        auto view = widget.content ? widget.content->downcast<widgets::StintView>() : std::nullopt;
        if (!view) {
            view = widgets::StintView::create(app, *stint);
            // An edit in the stint's settings is the widget's own saved form.
            app.update(*view, [weak = cx.weak_entity()](widgets::StintView& v, auto&) {
                v.set_page_of(page_finder(weak));
                v.set_on_saved_change([weak](const auto& changed, kui::App& a) {
                    (void)a.update(weak, [&](TelemetryWidget& w, auto& wcx) {
                        w.saved.value = changed;
                        w.report_change(wcx);
                    });
                });
            });
        }
        app.update(*view, [&](widgets::StintView& v, kui::Context<widgets::StintView>&) {
            v.set_saved(*stint);
        });
        return kui::to_any_view(*view);
    }
    if (const auto* table = std::get_if<saved::PersistedTableWidget>(&widget.saved.value)) {
        auto view = widget.content ? widget.content->downcast<widgets::TableView>() : std::nullopt;
        if (!view) {
            table = following_library(widget, *table, table_widget_following_library, cx);
            view = widgets::TableView::create(app, *table);
            // A sort chosen in the table is the widget's own saved sort.
            app.update(*view, [weak = cx.weak_entity()](widgets::TableView& v, auto&) {
                v.set_page_of(page_finder(weak));
                v.set_on_saved_change([weak](const auto& changed, kui::App& a) {
                    (void)a.update(weak, [&](TelemetryWidget& w, auto& wcx) {
                        w.saved.value = changed;
                        w.report_change(wcx);
                    });
                });
            });
        }
        app.update(*view, [&](widgets::TableView& v, kui::Context<widgets::TableView>& view_cx) {
            v.set_saved(*table, view_cx.app());
        });
        return kui::to_any_view(*view);
    }
    return std::nullopt;
}

// The frame's element id, named for the kind it holds.
const char* widget_frame_id(WidgetKind kind) {
    switch (kind) {
        case WidgetKind::Events:
            return "events-widget";
        case WidgetKind::Value:
            return "value-widget";
        case WidgetKind::Table:
            return "table-widget";
        case WidgetKind::Histogram:
            return "histogram-widget";
        case WidgetKind::Scatter:
            return "scatter-widget";
        case WidgetKind::TrackMap:
            return "track-map-widget";
        case WidgetKind::Stint:
            return "stint-widget";
    }
    return "telemetry-widget";
}

// The header's element id, which keys its state between frames: the kind's own name with the
// entity of the view that draws the kind, or with this widget's entity while there is none. The
// scatter and stint headers keep the general name with this widget's entity.
kui::ElementId widget_header_id(WidgetKind kind, const std::optional<kui::AnyView>& content,
                                kui::EntityId self) {
    const kui::EntityId entity = content ? content->entity_id() : self;
    switch (kind) {
        case WidgetKind::Events:
            return kui::ElementId(kui::SharedString("events"), entity);
        case WidgetKind::Value:
            return kui::ElementId(kui::SharedString("value"), entity);
        case WidgetKind::Table:
            return kui::ElementId(kui::SharedString("table"), entity);
        case WidgetKind::Histogram:
            return kui::ElementId(kui::SharedString("histogram"), entity);
        case WidgetKind::TrackMap:
            return kui::ElementId(kui::SharedString("track_map"), entity);
        case WidgetKind::Scatter:
        case WidgetKind::Stint:
            break;
    }
    return kui::ElementId(kui::SharedString("widget-header"), self);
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
        .child(orsolt::ui::Icon(IconName::path(IconName::figma_ellipsis))
                   .size(kui::px(design::design_geometry("icon_glyph") * rem))
                   .with_color(foreground));
    if (widget.drag_source)
        handle = widget.drag_source(std::move(handle));
    return kui::into_any(std::move(handle));
}

// The widget's Settings, for a kind whose settings open from its header, then its layout
// commands.
std::vector<HeaderAction> header_actions(const TelemetryWidget& widget,
                                         kui::Context<TelemetryWidget>& cx) {
    std::vector<HeaderAction> actions =
        track_map_header_actions(widget, cx.weak_entity(), cx.app());
    if (has_widget_settings(widget))
        actions.push_back(
            {.label = "Settings",
             .icon = (IconName::path(IconName::figma_settings)),
             .on_click = [self = cx.weak_entity()](
                             const kui::ClickEvent&, kui::Window& window,
                             kui::App& app) { open_widget_settings(self, window, app); },
             .toggled = widget_settings_shown(widget, cx.app())});
    for (HeaderAction& action : widget_action_items(widget.row, cx.entity_id(), cx.app()))
        actions.push_back(std::move(action));
    return actions;
}

// Whether the drag in progress carries this widget.
bool dragged_now(kui::EntityId self, const kui::Window& window) {
    const kui::ActiveDrag* drag = window.active_drag();
    const auto* dragged = drag ? drag->payload_as<DraggedWidget>() : nullptr;
    return dragged != nullptr && dragged->widget.id() == self;
}

}  // namespace

void TelemetryWidget::make_content(kui::Context<TelemetryWidget>& cx) {
    // The traces the view builds meanwhile take the mark of the widget's page.
    const ShownPageGate gate(widget_page_id(*this, cx.app()));
    content = kind_view(*this, cx);
}

kui::AnyElement TelemetryWidget::render(kui::Window& window, kui::Context<TelemetryWidget>& cx) {
    make_content(cx);
    // An events widget is titled by the number of events it lists.
    const auto events = content ? content->downcast<EventsWidget>() : std::nullopt;
    // Other kinds are titled by their name as stored, an unnamed widget by nothing.
    std::string title = events ? events->read(cx.app()).title() : this->title();
    // A map colouring best sectors is titled by the two sides it compares; over imagery its
    // header floats on the map instead of taking a row above it.
    bool floating_header = false;
    std::optional<kui::Hsla> frame_accent;
    if (const auto map = content ? content->downcast<widgets::TrackMapView>() : std::nullopt) {
        const widgets::TrackMapView& view = map->read(cx.app());
        if (auto compared = view.best_sectors_title(window, cx.app()))
            title = std::move(*compared);
        floating_header = view.saved().satellite_visible && view.satellite_layer();
        frame_accent = view.frame_accent();
    }
    auto card = kui::div();
    card.id(kui::ElementId(kui::SharedString(widget_frame_id(kind())), cx.entity_id()))
        .flex()
        .flex_col()
        .relative_position()
        .size_full()
        .rounded(kui::px(widget_frame_radius_px))
        .overflow_hidden()
        .bg(design::design_color("panel"))
        .group(kui::SharedString("telemetry-widget"))
        // A screen reader still names an untitled widget by its kind.
        .aria_label(kui::SharedString(title.empty() ? display_name() : title));
    // A map colouring one lap is framed in that lap's colour; no other frame has a border.
    if (frame_accent)
        card.border(kui::rems(1.0F / 14)).border_color(*frame_accent);
    auto header =
        ResponsiveWidgetHeader{
            .id = widget_header_id(kind(), content, cx.entity_id()),
            .title = kui::SharedString(title),
            .leading = drag_handle(*this, window, cx.entity_id()),
            .actions = header_actions(*this, cx),
            .floating = floating_header,
            // The actions stay in sight while the widget's own
            // settings are open, their Settings shown on.
            .always_show_actions = widget_settings_shown(*this, cx.app()),
            .active = widget_settings_shown(*this, cx.app()) || dragged_now(cx.entity_id(), window)}
            .track_focus(focus_handle)
            .render(window, cx.app());
    if (!floating_header)
        card.child(std::move(header));
    // A kind that draws itself fills the card under the header, or under its floating header.
    if (content) {
        auto body = kui::div();
        body.relative_position().flex_1().w_full().min_h(kui::px(0)).child(*content);
        if (floating_header)
            body.child(std::move(header));
        card.child(std::move(body));
    }
    return mark_capture_target(id(), kui::into_any(std::move(card)));
}

void drop_imagery_without_map_service(saved::PersistedTelemetryWidget& widget,
                                      const kui::App& app) {
    auto* map = std::get_if<saved::PersistedTrackMapWidget>(&widget.value);
    if (map && map->satellite_visible && !satellite_imagery_available(app))
        map->satellite_visible = false;
}

TelemetryWidget TelemetryWidget::restored(const saved::PersistedTelemetryWidget& record,
                                          const kui::App& app) {
    TelemetryWidget widget{record};
    drop_imagery_without_map_service(widget.saved, app);
    if (auto* table = std::get_if<saved::PersistedTableWidget>(&widget.saved.value))
        *table = widgets::restored_table(std::move(*table));
    if (auto* map = std::get_if<saved::PersistedTrackMapWidget>(&widget.saved.value))
        *map = widgets::restored_track_map(std::move(*map));
    if (auto* stint = std::get_if<saved::PersistedStintWidget>(&widget.saved.value))
        *stint = restored_stint(std::move(*stint));
    // Styling a file carries out of range is held as it is drawn, so the settings and the
    // assistant read what the widget shows and later edits pass their checks.
    if (auto* scatter = std::get_if<saved::SavedScatterWidget>(&widget.saved.value))
        *scatter = widgets::with_point_styling_in_range(std::move(*scatter));
    return widget;
}

TelemetryWidgetRow TelemetryWidgetRow::from_persisted(const saved::PersistedTelemetryWidgetRow& row,
                                                      kui::App& app) {
    std::vector<TelemetryWidget> restored;
    std::vector<float> widths;
    for (const auto& widget : row.widgets) {
        restored.push_back(TelemetryWidget::restored(widget, app));
        widths.push_back(restored.back().width());
    }
    // Widths saved past the whole ([1, 1], say) are shared out of it, as the row lays them out,
    // so the saved form and the layout a command compares read what is drawn. Widths past it by
    // rounding only already fill the row and stay as saved, so a saved page comes back unchanged.
    if (relative_sizes_sum(widths) > relative_sizes_filled_upper)
        normalize_relative_sizes(widths, false, false);
    TelemetryWidgetRow built;
    for (std::size_t i = 0; i < restored.size(); ++i) {
        restored[i].set_width(widths[i]);
        built.widgets.push_back(app.new_entity_with(std::move(restored[i])));
        register_widget_target(built.widgets.back(), app);
    }
    return built;
}

std::vector<saved::PersistedTelemetryWidget> TelemetryWidgetRow::persisted_widgets(
    const kui::App& app) const {
    std::vector<saved::PersistedTelemetryWidget> out;
    out.reserve(widgets.size());
    for (const auto& widget : widgets)
        out.push_back(widget.read(app).to_persisted());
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

namespace {

constexpr float handle_column_rems = widget_row_handle_column_rems;
constexpr float add_column_rems = widget_row_add_column_rems;

using RowHandle = kui::WeakEntity<TelemetryWidgetRow>;

// Whether the drag in progress is a widget this row takes (its own, or any while it has room).
bool accepts_active_drag(const TelemetryWidgetRow& row, kui::EntityId self,
                         const kui::Window& window) {
    const kui::ActiveDrag* drag = window.active_drag();
    const auto* dragged = drag ? drag->payload_as<DraggedWidget>() : nullptr;
    return dragged != nullptr && row.accepts_drop_from(dragged->source.id(), self);
}

// A zone that lands a dropped widget before position `index` of the row.
kui::Div widget_drop_zone(kui::Div zone, const RowHandle& row, std::size_t index, bool accepted,
                          orsolt::ui::DropEdges edges, const kui::App& app) {
    if (accepted)
        zone = orsolt::ui::drop_indicator<DraggedWidget>(std::move(zone), edges, app);
    return std::move(zone).on_drop<DraggedWidget>(
        [row, index](const DraggedWidget& dragged, kui::Window&, kui::App& app) {
            (void)app.update(row, [&](TelemetryWidgetRow& r, kui::Context<TelemetryWidgetRow>& cx) {
                r.drop_widget(dragged.widget, dragged.source, index, cx);
            });
        });
}

kui::AnyElement widget_cell(const kui::Entity<TelemetryWidget>& widget, std::size_t i,
                            const RowHandle& row, bool accepted, const kui::App& app) {
    const kui::EntityId view = widget.id();
    auto before = widget_drop_zone(kui::div(), row, i, accepted, orsolt::ui::DropEdges::left, app);
    before.id(kui::ElementId(kui::SharedString("widget-drop-before"), view))
        .absolute()
        .left(kui::px(0))
        .top(kui::px(0))
        .h_full()
        .w(kui::relative(0.5F));
    auto after =
        widget_drop_zone(kui::div(), row, i + 1, accepted, orsolt::ui::DropEdges::right, app);
    after.id(kui::ElementId(kui::SharedString("widget-drop-after"), view))
        .absolute()
        .right(kui::px(0))
        .top(kui::px(0))
        .h_full()
        .w(kui::relative(0.5F));
    auto cell = kui::div();
    cell.id(kui::ElementId(kui::SharedString("widget-cell"), view))
        .relative_position()
        .size_full()
        .child(widget)
        .child(std::move(before))
        .child(std::move(after));
    return kui::into_any(std::move(cell));
}

// The tile that drags the whole row onto the page's row targets.
kui::AnyElement row_handle_column(kui::EntityId self, const kui::WeakEntity<TelemetryPage>& page,
                                  std::size_t widget_count, kui::Window& window) {
    const float rem = window.rem_size();
    auto tile = kui::div();
    tile.id("widget-row-drag")
        .flex()
        .items_center()
        .justify_center()
        .size(kui::px(design::design_geometry("icon_tile") * rem))
        .rounded(kui::px(design::design_geometry("radius") * rem))
        .cursor(kui::CursorStyle::closed_hand)
        .child(orsolt::ui::Icon(IconName::path(IconName::figma_ellipsis))
                   .with_color(design::design_color("foreground")))
        .on_drag(DraggedRow{.kind = RowKind::Widgets, .view = self, .page = page},
                 [widget_count](const DraggedRow&, kui::Point, kui::Window&, kui::App& app) {
                     return widget_row_drag_view(widget_count, app);
                 });
    auto column = kui::div();
    column.flex()
        .flex_col()
        .flex_none()
        .items_center()
        .pt(kui::px(4))
        .w(kui::rems(handle_column_rems))
        .h_full()
        .child(std::move(tile));
    return kui::into_any(std::move(column));
}

// "Add Widget": a dropdown of the widget kinds, each added to this row by the page.
kui::AnyElement add_widget_column(kui::EntityId self, const kui::WeakEntity<TelemetryPage>& page,
                                  kui::Window& window, kui::App& app) {
    auto insert = orsolt::ui::insertion_button("widget-row-add");
    kui::StyleRefinement fill = insert.style_refinement();
    fill.size_full();
    auto button =
        std::move(insert)
            .accessible_label("Add Widget")
            .style(std::move(fill))
            .dropdown_menu(kui::Corner::top_left,
                           [page, self](orsolt::ui::PopupMenu menu, kui::Window&, kui::App&) {
                               return add_widget_menu_entries(std::move(menu), page, self);
                           })
            .render(window, app);
    button.size_full();
    auto column = kui::div();
    column.flex_none()
        .w(kui::rems(add_column_rems))
        .h_full()
        .p(kui::px(2))
        .opacity(0.4F)
        .group_hover(kui::SharedString("telemetry-widget-row"),
                     [](kui::StyleRefinement style) { return std::move(style.opacity(1.0F)); })
        .child(std::move(button));
    return kui::into_any(std::move(column));
}

}  // namespace

kui::AnyElement TelemetryWidgetRow::render(kui::Window& window,
                                           kui::Context<TelemetryWidgetRow>& cx) {
    const kui::EntityId self = cx.entity_id();
    const RowHandle handle = cx.weak_entity();
    const bool accepted = accepts_active_drag(*this, self, window);

    auto stack = kui::div();
    stack.id(kui::ElementId(kui::SharedString("widget-row-stack"), self))
        .flex()
        .flex_row()
        .size_full()
        .gap(kui::px(4));
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        if (widgets[i].read(cx.app()).row.id() != self)
            cx.app().update(widgets[i], [&](TelemetryWidget& w, kui::Context<TelemetryWidget>&) {
                w.row = handle;
            });
        const float share = widgets[i].read(cx.app()).width();
        auto slot = kui::div();
        slot.relative_position()
            .flex_grow(share > 0.0F ? share : 1.0F)
            .flex_basis(kui::px(0))
            .min_w(kui::px(0))
            .h_full()
            .child(widget_cell(widgets[i], i, handle, accepted, cx.app()))
            .child(view_bounds_probe(widgets[i].id()));
        stack.child(std::move(slot));
    }
    auto body = kui::div();
    body.id("widget-row-body").flex_1().min_w(kui::px(0)).h_full().child(std::move(stack));
    // An empty row takes a widget anywhere over its body, bordered all round.
    if (widgets.empty())
        body = widget_drop_zone(std::move(body), handle, 0, accepted, orsolt::ui::DropEdges::all,
                                cx.app());

    auto row = kui::div();
    row.id(kui::ElementId(kui::SharedString("telemetry-widget-row"), self))
        .group(kui::SharedString("telemetry-widget-row"))
        .flex()
        .flex_row()
        .size_full()
        .child(row_handle_column(self, page, widgets.size(), window))
        .child(std::move(body));
    if (widgets.size() < max_widgets_per_row)
        row.child(add_widget_column(self, page, window, cx.app()));
    return kui::into_any(std::move(row));
}

}  // namespace kelvanor::desk
