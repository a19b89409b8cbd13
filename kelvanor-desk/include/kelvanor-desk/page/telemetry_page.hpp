#pragma once
// One analysis page of the workspace: a stack of plot rows and widget rows, a side column of up
// to four further rows under the videos, the widths of the window's three columns, the page's
// event detectors and markers, and its own values of script settings. The page is a view entity
// living on the UI thread; it is built from its saved form and written back to it.
//
// Changes made by the user mark the page gate (one deferred trace refresh for any number of
// changes) and emit `PageChanged`, on which the workspace republishes the page. Commits of
// structural commands change the page and notify it without either.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/pages/persisted_page_records.hpp"
#include "kelvanor-application/records/workspace/page_settings.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "kelvanor-desk/events/event_lane.hpp"
#include "kelvanor-desk/events/page_events.hpp"
#include "kelvanor-desk/page/add_row_menu.hpp"
#include "kelvanor-desk/page/add_row_reveal.hpp"
#include "kelvanor-desk/page/fractional_stack.hpp"
#include "kelvanor-desk/page/page_actions.hpp"
#include "kelvanor-desk/page/page_drag.hpp"
#include "kelvanor-desk/page/page_row.hpp"
#include "kelvanor-desk/page/side_column_view.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "ui-framework/subscription.hpp"

namespace kui {
class Window;
}

namespace kelvanor::desk {

using application::records::pages::PersistedTelemetryPage;

inline constexpr std::size_t max_page_rows = 10;
inline constexpr std::size_t max_column_rows = 4;
// The tab strip lays a page's "Page actions" button over its tab's right edge, this far in; the
// tab's name field stops before it.
inline constexpr float page_actions_inset_px = 2.0F;
// The share of the side column a row inserted into it takes.
inline constexpr float column_row_share = 0.35F;
// The share of the page a plot row added from the add-row menu takes; the rows
// already there give up room for it.
inline constexpr float new_plot_row_height = 0.2F;
inline constexpr float max_column_width_rems = 4096.0F;

inline constexpr std::string_view max_rows_reached_text =
    "Maximum number of rows reached for this page";
inline constexpr std::string_view max_widgets_reached_text =
    "Maximum number of widgets reached for this page";
inline constexpr std::string_view column_widths_invalid_text =
    "Column widths must be finite, positive and at most 4096 rem.";
inline constexpr std::string_view item_gone_text = "The plot or widget no longer exists.";

// The page's change event: `target_changed` when the page singled out another plot or widget
// (or none), otherwise a change of its content.
struct PageChanged {
    bool target_changed = false;
};

// A plot or widget named by its identity.
struct ItemTarget {
    Uuid id;
};

struct WidgetLookup {
    WidgetKind kind;
    kui::Entity<TelemetryWidget> widget;
};

struct TelemetryPage {
    std::vector<PageRow> rows;
    std::vector<PageRow> column_rows;
    // A widget row made for the side column on demand, not yet one of its rows.
    std::optional<kui::Entity<TelemetryWidgetRow>> pending_column_row;
    FractionalStack rows_stack;
    float video_height = 1.0F;
    bool videos_present = false;
    // The shares of the side column's slots as laid out: the videos' share first while videos
    // show, then one per column row.
    std::vector<float> column_stack;
    // Shared with the window's pointer listeners, which hold it weakly.
    std::shared_ptr<PageColumn> column_view = std::make_shared<PageColumn>();
    saved::TelemetryPageLayout layout{};
    // Counts the times a recorded layout (undo, redo) or a command's column widths replaced the
    // page's own: the window's columns then start afresh from the stored widths rather than from
    // the last drag.
    std::uint64_t layout_restores = 0;
    std::string name;
    bool renaming = false;
    // The tab's input for a new name, made when renaming first starts.
    std::optional<kui::Entity<orsolt::ui::InputState>> rename_input;
    kui::Subscription rename_subscription;
    // Set by the tab strip that draws the tab: a confirmed name goes there (into the page list's
    // history) instead of being committed by the page alone.
    std::function<void(std::string, kui::Window&, kui::App&)> rename_commit;
    saved::PageEventConfig events{};
    // The events state of the page (detector results and their preparation), made with the
    // first drawing.
    std::optional<kui::Entity<PageEvents>> events_state;
    // Redraws the page when its events state changes, so that a due preparation starts.
    kui::Subscription events_state_changed;
    // Brings the detectors' embedded scripts in step with the script library when it changes.
    std::optional<kui::Subscription> script_library_changed;
    // A change of the script settings (global, or this page's) reaches the page events.
    std::optional<kui::Subscription> script_settings_changed;
    // The lane of event markers above the plots, made with the events state.
    std::optional<kui::Entity<EventLane>> event_lane;
    ScriptSettingsSnapshot settings = std::make_shared<const ScriptSettings>();
    std::map<kui::EntityId, float> axis_gutters;
    Uuid id = Uuid::random_v4();
    std::optional<kui::EntityId> selected_item;
    // The page's own keyboard focus: its frame tracks it, so the page's key bindings (and the
    // window's, around it) apply while it holds the focus.
    kui::FocusHandle focus_handle;
    bool add_dialog_open = false;
    // Shared with the paint pass, which records where the page, its rows and the control lie.
    std::shared_ptr<AddRowReveal> reveal = std::make_shared<AddRowReveal>();
    bool show_sectors = true;

    // ---- construction and the saved form ----
    // A page of the given name and main rows, with a fresh identity and default layout.
    static TelemetryPage with_rows(std::string name, std::vector<PageRow> rows);
    static kui::Entity<TelemetryPage> from_persisted(const PersistedTelemetryPage& record,
                                                     kui::App& app);
    PersistedTelemetryPage to_persisted(const kui::App& app) const;

    // ---- lookups ----
    std::optional<Uuid> find_item_by_entity(const kui::App& app) const;
    std::optional<WidgetLookup> find_widget_by_id(const Uuid& widget, const kui::App& app) const;
    // The view id of the plot or widget the target names; none for no target.
    std::expected<std::optional<kui::EntityId>, application::ApplicationError> locate_item(
        const std::optional<ItemTarget>& target, const kui::App& app) const;
    // The selected plot or widget's view, when it still exists.
    std::optional<kui::AnyView> selected_item_view(const kui::App& app) const;
    bool has_selected_item(const kui::App& app) const {
        return selected_item_view(app).has_value();
    }
    bool is_empty() const;
    // While the page is being edited by the user: its name, an add dialog, or the view settings
    // of one of its plots or widgets. Structural commands leave a busy page alone.
    bool is_busy(const kui::App& app) const;
    float row_axis_gutter() const;
    float column_axis_gutter() const;

    // ---- mutations (inside an update of the page) ----
    std::expected<bool, application::ApplicationError> apply_settings_patch(
        const application::records::workspace::PageSettingsPatch& patch, bool mark,
        kui::Context<TelemetryPage>& cx);
    // A patch that a command applies (the assistant's page settings, their undo and redo): new
    // column widths also lay the window's columns out again at them.
    std::expected<bool, application::ApplicationError> apply_commanded_settings(
        const application::records::workspace::PageSettingsPatch& patch,
        kui::Context<TelemetryPage>& cx);
    void commit_rename(std::string new_name, kui::Context<TelemetryPage>& cx);
    // Enter in the name editor: a valid name ends renaming and goes to `rename_commit` once this
    // update is over, or is committed here when no tab strip asked for it.
    void confirm_rename(std::string new_name, kui::WindowHandle window,
                        kui::Context<TelemetryPage>& cx);
    void set_row_fractions(const std::vector<float>& fractions, kui::Context<TelemetryPage>& cx);
    // A report that the user changed the page from outside its own edits (a widget row's layout,
    // a widget's settings, the page's detectors or markers): the page is marked changed, so the
    // workspace records the change, and draws again.
    void record_layout_change(kui::Context<TelemetryPage>& cx);
    // The shares of width of the widgets of row `row` (a widget row) of the main rows, or of the
    // side column when `in_column`, kept with the page.
    void set_widget_widths(bool in_column, std::size_t row, const std::vector<float>& widths,
                           kui::Context<TelemetryPage>& cx);
    void sync_fractional_stack();
    void pull_row_fractions();
    void set_setting_overrides(ScriptSettingsSnapshot overrides, bool mark,
                               kui::Context<TelemetryPage>& cx);
    // The traces of every row, plots' and widgets', take the page's gate mark and reload when it
    // lets them.
    void refresh_traces(const traces::PageGateMark& gate, kui::App& app) const;
    // Stops the trace loads of the page's plots, those of its rows then those of its side
    // column, each plot's traces in order; no change is signalled.
    void stop_trace_loads(kui::App& app) const;
    // Whether one of the page's widgets is drawn by the view.
    bool holds_widget_view(kui::EntityId view, const kui::App& app) const;

    // ---- applying a saved form in place (undo, redo, the view settings panel) ----
    // Keeps the views of items that survive and the selection when its item does. `prepared`
    // rows, built beforehand, are taken for the plots of the record that they match. Returns the
    // plot rows the record no longer holds, their loads stopped, for the caller to release.
    std::vector<PageRow> apply_persisted_page(const PersistedTelemetryPage& record,
                                              kui::Context<TelemetryPage>& cx,
                                              std::vector<PageRow> prepared = {});
    // A recorded state of the page (undo, redo, the workspace history): the page takes the
    // recorded column widths and collapse switches, which the in-place application above leaves
    // alone, and rebuilds its rows only when something besides the layout differs. Neither is a
    // new step of the history.
    void apply_recorded_page(const PersistedTelemetryPage& record, kui::Context<TelemetryPage>& cx);
    // The plot keeps its height; false when the page has no such plot or nothing else differs.
    // The widget (found by its identity, keeping its width) takes the saved settings given; false
    // when they are the widget's already, width and all, or no widget of the page has that
    // identity. Settings that differ only in their width are applied, with the old width.
    bool apply_widget_settings(saved::PersistedTelemetryWidget widget,
                               kui::Context<TelemetryPage>& cx);
    bool apply_plot_settings(saved::PersistedTelemetryPlot plot, kui::Context<TelemetryPage>& cx);
    // Each step of a drag of the side column's handles hands back its shares; the drag redraws
    // the stack itself, so the page is not notified here.
    void on_column_stack_resized(const std::vector<float>& shares, kui::Context<TelemetryPage>& cx);

    // ---- rows and the side column ----
    void insert_row_at(std::size_t index, PageRow row, kui::Context<TelemetryPage>& cx);
    bool insert_column_row_at(PageRow row, std::size_t index, kui::Context<TelemetryPage>& cx);
    void set_column_fractions(float video_share, const std::vector<float>& row_fractions);
    // Hands the column's shares to its stack: with videos the videos' share and the rows' as
    // they are, without videos the rows' alone, scaled to fill the column.
    void sync_column_stack();
    // A dropped row lands in the side column at `index`: reordered when it is already there,
    // else taken from its page while the column has room.
    void move_row_to_column(const DraggedRow& dragged, std::size_t index,
                            kui::Context<TelemetryPage>& cx);
    // A dropped widget becomes a column row of its own at `index`; a source row left empty is
    // removed from its page.
    void move_widget_to_column(const DraggedWidget& dragged, std::size_t index,
                               kui::Context<TelemetryPage>& cx);
    bool column_accepts(const DraggedRow& dragged) const;
    bool column_accepts(const DraggedWidget& dragged, const kui::App& app) const;
    std::optional<PageRow> remove_item_by_entity(kui::EntityId view,
                                                 kui::Context<TelemetryPage>& cx);
    // Moves a row of this page (main stack or side column) to main position `index`, counted
    // before the move.
    void move_row_to(kui::EntityId view, std::size_t index, kui::Context<TelemetryPage>& cx);
    // A dropped row: from this page as `move_row_to`, from another page only while this one has
    // room.
    void move_dragged_row(const DraggedRow& dragged, std::size_t index,
                          kui::Context<TelemetryPage>& cx);
    // A dropped widget becomes a new widget row at main position `index`; a source row left
    // empty is removed from its page.
    void move_widget_to_new_row(const DraggedWidget& dragged, std::size_t index,
                                kui::Context<TelemetryPage>& cx);
    void add_preconfigured_plot_row(bool to_column, kui::Window& window,
                                    kui::Context<TelemetryPage>& cx);
    // Places a new widget: in the anchor widget row when it has room, else in a new widget row
    // after it (at the end without an anchor); dropped without a message at 10 rows.
    void add_widget_at(std::optional<kui::EntityId> anchor, saved::PersistedTelemetryWidget widget,
                       kui::Context<TelemetryPage>& cx);
    bool can_add_at(std::optional<kui::EntityId> anchor, const kui::App& app) const;
    void add_preconfigured_widget(int preset, std::optional<kui::EntityId> anchor,
                                  kui::Window& window, kui::Context<TelemetryPage>& cx);

    // ---- the add entries ----
    void add_plot_row(kui::Window& window, kui::Context<TelemetryPage>& cx);
    void add_plot_row_in(bool in_column, kui::Window& window, kui::Context<TelemetryPage>& cx);
    void open_add_plot_dialog(std::optional<kui::EntityId> anchor, kui::Window& window,
                              kui::Context<TelemetryPage>& cx);
    // Events widgets are added at once; the other kinds open their dialog.
    void add_item_of_kind(AddItemKind kind, std::optional<kui::EntityId> anchor,
                          kui::Window& window, kui::Context<TelemetryPage>& cx);
    kui::Entity<TelemetryWidgetRow> pending_column_row_view(kui::Context<TelemetryPage>& cx);

    // ---- the tab ----
    void start_rename(kui::Window& window, kui::Context<TelemetryPage>& cx);
    void cancel_rename(kui::Context<TelemetryPage>& cx);
    // The tab's content; the root view's tab strip places it in its tab, the hover group
    // "page-tab". The rename button shows on the active tab, on a highlighted one (hovered or
    // focused) and while renaming.
    kui::AnyElement render_tab(bool active, bool highlighted, kui::Window& window,
                               kui::Context<TelemetryPage>& cx);

    // ---- drawing ----
    // Hands every plot row of the main stack its pixel height, the shared values column and its
    // row actions.
    void lay_out_plot_rows(kui::Context<TelemetryPage>& cx);
    // The expanded plot takes the main area's height and draws its own row controls.
    void lay_out_expanded_plot(kui::Context<TelemetryPage>& cx);
    // A plot's report of the width its values take; the page draws again when it changed.
    void report_axis_gutter(kui::EntityId plot, float width, kui::Context<TelemetryPage>& cx);
    kui::AnyElement render(kui::Window& window, kui::Context<TelemetryPage>& cx);
    kui::AnyElement render_main_area(kui::Window& window, kui::Context<TelemetryPage>& cx);
    // The side column beside the page: `leading` above the stack of the videos (when given) and
    // the column rows, with its drop zones and its "Add Row" buttons.
    kui::AnyElement render_column(std::optional<kui::AnyElement> videos,
                                  std::optional<kui::AnyElement> leading, kui::Window& window,
                                  kui::Context<TelemetryPage>& cx);
    // The layer over an empty column under the videos whose "Add Row" button fades in while the
    // pointer is near the column's bottom edge.
    kui::AnyElement render_edge_foot(kui::Window& window, kui::Context<TelemetryPage>& cx);
    // Whether that button lies over the videos now: videos shown, no rows under them, the button
    // revealed and no free space of its own below them.
    bool column_foot_over_videos() const;
    // Hands every plot row of the side column its pixel height and the column's values width.
    void lay_out_column_plots(kui::Window& window, kui::Context<TelemetryPage>& cx);

  private:
    void changed(kui::Context<TelemetryPage>& cx);
};

struct SplitFractions {
    float first = 1.0F;
    std::vector<float> rest;
};
// Whether two saved pages are the same but for their layouts (column widths and collapse
// switches), compared as written; two pages that cannot be written count as the same.
bool page_records_equal_except_layout(const PersistedTelemetryPage& a,
                                      const PersistedTelemetryPage& b);

// The first share and the others; fewer than two shares give 1 and nothing.
SplitFractions split_first_fraction(const std::vector<float>& shares);

// A new widget row holding only `widget`, at the height a new widget row takes.
PageRow widget_row_from_widget(saved::PersistedTelemetryWidget widget, kui::App& app);
// The same for a widget that lives already (one dragged out of its row), which keeps its view
// state and caches.
PageRow widget_row_holding(kui::Entity<TelemetryWidget> widget, kui::App& app);

// The error notification with which the page refuses a user's action.
void notify_page_refusal(std::string_view text, kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
