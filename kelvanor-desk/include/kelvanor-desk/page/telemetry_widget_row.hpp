#pragma once
// A row of widgets on a telemetry page: up to five widgets side by side, each with its share of
// the row's width. A widget keeps its saved form, from which its kind's view draws it.
//
// The user reaches five widgets at most through drops: a widget from another row is taken only
// while the row holds four or fewer, reordering inside a full row always works. Inserting or
// removing a widget resets the widths to the kinds' weights (1 for events and value widgets, 2
// for the others); reordering keeps each widget's width. Every change the user makes ends in a
// deferred report to the page, never an update of the page from inside the row's own update.

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/workspace_document/page_row_records.hpp"
#include "ui-framework/context.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/focus.hpp"
#include "ui-framework/view.hpp"

namespace kui {
class Window;
}

namespace kelvanor::desk {

// A map saved over imagery comes back without it when this run has no maps service to draw it
// from, and is saved so. Done as a page is built, so that no later drawing changes a page a
// command was prepared against.
void drop_imagery_without_map_service(
    application::records::workspace_document::PersistedTelemetryWidget& widget,
    const kui::App& app);

struct TelemetryPage;
struct TelemetryWidgetRow;

inline constexpr std::size_t max_widgets_per_row = 5;
// The row's drag handle on its left and, while the row has room, its Add Widget column on its
// right; the widgets share the width between them.
inline constexpr float widget_row_handle_column_rems = 20.0F / 14.0F;
inline constexpr float widget_row_add_column_rems = 32.0F / 14.0F;
// The height a new widget row takes among the page's rows.
inline constexpr float new_widget_row_height = 0.25F;

// The card of a dragged widget row: "Widget row (3)" for a row of three widgets.
std::string widget_row_drag_title(std::size_t widget_count);

// The kinds in the order of the saved widget's variants.
enum class WidgetKind : std::uint8_t { Events, Value, Table, Histogram, Scatter, TrackMap, Stint };

// A widget kind's share of its row when widths are reset: 1 for events and value widgets, 2 for
// the others.
float default_widget_weight(WidgetKind kind);

struct TelemetryWidget {
    application::records::workspace_document::PersistedTelemetryWidget saved;
    // The view that draws a kind with a view of its own, made when the widget is first drawn.
    std::optional<kui::AnyView> content{};
    // Turns the header's drag handle into this widget's drag source; its page hands it out.
    std::function<kui::Div(kui::Div)> drag_source{};
    // The row holding the widget, set when a row takes it and cleared when it leaves; its
    // header's layout commands act on it.
    kui::WeakEntity<TelemetryWidgetRow> row{};
    // The widget's keyboard focus, tracked by its header.
    kui::FocusHandle focus_handle{};

    // A widget as a saved document gives it, cleaned of what no widget holds (a table's repeated
    // aggregations) and of what this run cannot draw (a map's imagery without a maps service).
    static TelemetryWidget restored(
        const application::records::workspace_document::PersistedTelemetryWidget& record,
        const kui::App& app);

    WidgetKind kind() const { return static_cast<WidgetKind>(saved.value.index()); }
    application::Uuid id() const;
    float width() const;
    void set_width(float width);
    // The saved form as written into pages: every trace point radius of the widget's channels
    // kept within 0.5 to 8 (1.5 for one that is not finite).
    application::records::workspace_document::PersistedTelemetryWidget to_persisted() const;
    // The widget's name as saved; events widgets have none.
    std::string name() const;
    // The header's title: always "Events" for an events widget, "Map" for a track map without a
    // name, else the name (possibly empty).
    std::string title() const;
    // The title, or the kind's name for a widget without one.
    std::string display_name() const;

    // Redraws the widget and, once this update is over, tells its page that the workspace
    // changed, so a change of the widget's own settings (its panel, a table's sort) is saved.
    void report_change(kui::Context<TelemetryWidget>& cx) const;

    // Makes (or brings up to date) the view that draws the kind, as the first drawing does.
    void make_content(kui::Context<TelemetryWidget>& cx);

    kui::AnyElement render(kui::Window& window, kui::Context<TelemetryWidget>& cx);
};

struct TelemetryWidgetRow {
    std::vector<kui::Entity<TelemetryWidget>> widgets;
    // The page holding the row, told of the user's layout changes; handed out by the page as it
    // draws, so a row not yet drawn (or whose page is gone) reports to nobody.
    kui::WeakEntity<TelemetryPage> page{};

    static TelemetryWidgetRow from_persisted(
        const application::records::workspace_document::PersistedTelemetryWidgetRow& row,
        kui::App& app);
    std::vector<application::records::workspace_document::PersistedTelemetryWidget>
    persisted_widgets(const kui::App& app) const;
    bool has_room() const { return widgets.size() < max_widgets_per_row; }
    // The widget of this id, if the row holds it.
    std::optional<kui::Entity<TelemetryWidget>> find(const application::Uuid& id,
                                                     const kui::App& app) const;
    // Whether a widget dragged from `source` may land here.
    bool accepts_drop_from(kui::EntityId source, kui::EntityId self) const;

    // ---- changes (inside an update of the row) ----
    // Widths set to the kinds' weights, shared out of 1.
    void reset_widths(kui::App& app);
    // At `index`, clamped to the end; widths reset.
    void insert_widget(kui::Entity<TelemetryWidget> widget, std::size_t index,
                       kui::Context<TelemetryWidgetRow>& cx);
    // The widget whose view is `view`, taken out with widths reset; none when the row does not
    // hold it. With `remove_empty_row` a row left empty asks its page to remove it, afterwards.
    std::optional<kui::Entity<TelemetryWidget>> remove_widget(kui::EntityId view,
                                                              bool remove_empty_row,
                                                              kui::Context<TelemetryWidgetRow>& cx);
    // A dropped widget lands before position `index`: reordered (widths kept) when it is this
    // row's, else taken from its source row while this row has room (a source row closed during
    // the drag is skipped: the widget still lands here).
    void drop_widget(const kui::Entity<TelemetryWidget>& widget,
                     const kui::WeakEntity<TelemetryWidgetRow>& source, std::size_t index,
                     kui::Context<TelemetryWidgetRow>& cx);
    // The row's widgets replaced by `widgets` (the old list let go), each attached to this row,
    // widget i taking width i for as many as both lists hold: a page rebuilt from its saved form
    // hands its row view the widgets it kept and made.
    void replace_widgets(std::vector<kui::Entity<TelemetryWidget>> widgets,
                         const std::vector<float>& widths, kui::Context<TelemetryWidgetRow>& cx);
    // Every widget of the row points back at it: a row made from its saved form is told so once
    // it is an entity of its own.
    void attach_widgets(kui::Context<TelemetryWidgetRow>& cx);
    // Tells the page, once this update is over, that its layout changed.
    void report_layout_change(kui::Context<TelemetryWidgetRow>& cx) const;

    kui::AnyElement render(kui::Window& window, kui::Context<TelemetryWidgetRow>& cx);
};

// The page a widget still lies on: the page of the row its back-reference names, while that row
// and its page are alive and the row still holds a widget of this identity. None for a widget
// that left its row (removed, or moved on to another row) or whose row or page is gone.
std::optional<kui::EntityId> widget_page_id(const kui::WeakEntity<TelemetryWidgetRow>& row,
                                            const application::Uuid& widget, const kui::App& app);
std::optional<kui::EntityId> widget_page_id(const TelemetryWidget& widget, const kui::App& app);

}  // namespace kelvanor::desk
