// The telemetry page's construction from its saved form, the saved form of a live page, and the
// lookups by view id and by identity.

#include "kelvanor-desk/page/telemetry_page.hpp"

#include <algorithm>
#include <compare>

#include "kelvanor-desk/events/detector_refresh.hpp"
#include "kelvanor-desk/page/column_shares.hpp"
#include "kelvanor-desk/page/page_gate.hpp"
#include "kelvanor-desk/page/page_gate_marking.hpp"
#include "kelvanor-desk/page/page_record_head.hpp"
#include "kelvanor-desk/telemetry/settings_target.hpp"

namespace kelvanor::desk {

namespace {

// The record's rows win whenever there are any. Its separate plot list is read only when rows is
// empty, each plot then wrapped as a row of its own, so a record carrying both lists never yields
// its plots twice.
std::vector<PageRow> rows_from_persisted(const PersistedTelemetryPage& record, kui::App& app) {
    std::vector<PageRow> rows;
    if (!record.rows.empty()) {
        for (const auto& row : record.rows)
            rows.push_back(PageRow::from_persisted(row, app));
        return rows;
    }
    for (const auto& plot : record.plots)
        rows.push_back(PageRow::from_persisted(saved::PersistedTelemetryRow{plot}, app));
    return rows;
}

std::vector<saved::PersistedTelemetryRow> rows_to_persisted(const std::vector<PageRow>& rows,
                                                            const kui::App& app) {
    std::vector<saved::PersistedTelemetryRow> out;
    out.reserve(rows.size());
    for (const auto& row : rows)
        out.push_back(row.to_persisted(app));
    return out;
}

// Plots of one container start their data at the widest gutter any of them reported; a negative
// width never wins over +0.
float widest_gutter(const std::vector<PageRow>& rows,
                    const std::map<kui::EntityId, float>& gutters) {
    float widest = +0.0F;
    for (const auto& row : rows) {
        if (row.kind != RowKind::Plot)
            continue;
        if (auto found = gutters.find(row.view_id()); found != gutters.end()) {
            // The strong order is total over floats and ranks -0 below +0, so the starting value
            // holds against both. Reported widths of 42 and 57 give 57, while a lone -3 leaves 0.
            // Plots without a reported width were skipped above.
            if (std::strong_order(found->second, widest) >= 0)
                widest = found->second;
        }
    }
    return widest;
}

// Hands the page's overrides to the script settings store. Nothing happens when the app has no
// such store or the weak page reference no longer resolves.
void register_page_overrides(const PageRef& page, const ScriptSettingsSnapshot& overrides,
                             kui::App& app) {
    const auto* store = app.try_global<ScriptSettingsEntity>();
    const auto alive = page.upgrade();
    if (store == nullptr || !alive)
        return;
    app.update(store->entity, [&](ScriptSettingsStore& settings, auto& cx) {
        // The store gets a weak pointer to the page's cell, so watching a page does not keep it
        // alive.
        settings.watch_page(page.id(), std::weak_ptr<const void>(alive->cell()));
        settings.set_page_overrides(page.id(), overrides, cx);
    });
}

}  // namespace

// The stack is synced last because it has to see the rows already in place.
TelemetryPage TelemetryPage::with_rows(std::string name, std::vector<PageRow> rows) {
    TelemetryPage page;
    page.name = std::move(name);
    page.rows = std::move(rows);
    page.sync_fractional_stack();
    return page;
}

// Builds the page inside the entity's own creation callback, so that rows and traces can be given
// a weak reference to a page that is still being filled in. The page value is a local until it is
// returned, which is why everything here goes through that reference and the entity id.
kui::Entity<TelemetryPage> TelemetryPage::from_persisted(const PersistedTelemetryPage& record,
                                                         kui::App& app) {
    follow_reload_landings(app);
    return app.new_entity<TelemetryPage>([&](kui::Context<TelemetryPage>& cx) {
        const PageRef self = cx.weak_entity();
        // The gate's entry goes with the page; traces that outlive it keep their mark.
        cx.on_release(
            [page = cx.entity_id()](TelemetryPage&, kui::App&) { page_gate_unregister(page); });
        std::vector<PageRow> rows;
        {
            // Traces made while the rows are built take this page's gate.
            PageGateScope gate(cx.entity_id(), self);
            rows = rows_from_persisted(record, app);
        }
        // This starts from a default page holding just the name and rows, so the remaining saved
        // fields have to be copied after it, not before.
        TelemetryPage page = with_rows(record.name, std::move(rows));
        page.id = record.id;
        page.layout = record.layout;
        page.show_sectors = record.show_sectors;
        // When the refresh yields no value, the events are kept exactly as saved.
        page.events = refresh_detector_scripts(record.events, app).value_or(record.events);
        page.settings = std::make_shared<const ScriptSettings>(record.settings);
        // Must follow the assignment of the settings, since the snapshot just made is what gets
        // registered.
        register_page_overrides(self, page.settings, app);
        {
            // The first gate scope has already ended, so the column's rows need one of their own
            // for their traces to take this page's gate.
            PageGateScope gate(cx.entity_id(), self);
            for (const auto& row : record.column.rows)
                page.column_rows.push_back(PageRow::from_persisted(row, app));
        }
        const std::vector<float> shares = column_shares(record.column);
        // The first share is passed apart from the rest: 0.4, 0.3, 0.3 becomes 0.4 and the list
        // 0.3, 0.3. This needs at least one share in the list, and the column rows already added.
        page.set_column_fractions(shares.front(), {shares.begin() + 1, shares.end()});
        // Ownership is set once both lists are complete, through the weak reference that stays
        // valid after the local page is moved out.
        own_rows(self, page.rows, app);
        own_rows(self, page.column_rows, app);
        return page;
    });
}

// Fills everything but the two row lists, which to_persisted adds because writing rows needs the
// app. Absent settings are written as empty ones.
PersistedTelemetryPage page_record_without_rows(const TelemetryPage& page) {
    PersistedTelemetryPage record;
    record.id = page.id;
    record.show_sectors = page.show_sectors;
    record.events = page.events;
    record.name = page.name;
    record.layout = page.layout;
    record.settings = page.settings ? *page.settings : ScriptSettings{};
    // With no column rows the video takes the full height in the saved form, whatever the live
    // value: 0.6 is written as 1.0.
    record.column.video_height = page.column_rows.empty() ? 1.0F : page.video_height;
    return record;
}

// Both lists are written as rows and the record's plot list stays empty, so reading the result
// back takes the rows path of rows_from_persisted.
PersistedTelemetryPage TelemetryPage::to_persisted(const kui::App& app) const {
    PersistedTelemetryPage record = page_record_without_rows(*this);
    record.rows = rows_to_persisted(rows, app);
    record.column.rows = rows_to_persisted(column_rows, app);
    return record;
}

// Turns the selected view id into the item's saved identity. View ids change when an item is
// rebuilt and identities do not, so apply_persisted_page calls this before replacing rows and then
// finds the new view with locate_item. The result is empty when nothing is selected or the
// selected view is no longer on the page.
std::optional<Uuid> TelemetryPage::find_item_by_entity(const kui::App& app) const {
    if (!selected_item)
        return std::nullopt;
    for (const auto* list : {&rows, &column_rows}) {
        for (const auto& row : *list) {
            if (row.kind == RowKind::Plot) {
                if (row.view_id() == *selected_item)
                    return row.id;
                continue;
            }
            for (const auto& widget : row.widgets->read(app).widgets) {
                if (widget.id() == *selected_item)
                    return widget.read(app).id();
            }
        }
    }
    return std::nullopt;
}

// Searches the main rows before the column's and returns the first match along with its kind;
// plots are skipped, so a plot's identity finds nothing.
std::optional<WidgetLookup> TelemetryPage::find_widget_by_id(const Uuid& widget,
                                                             const kui::App& app) const {
    for (const auto* list : {&rows, &column_rows}) {
        for (const auto& row : *list) {
            if (row.kind != RowKind::Widgets)
                continue;
            if (auto found = row.widgets->read(app).find(widget, app))
                return WidgetLookup{.kind = found->read(app).kind(), .widget = *found};
        }
    }
    return std::nullopt;
}

// Has three outcomes: no target is a success with no view, a target on the page gives its view id,
// and a target that is gone gives a not_found error. Callers must therefore check both the
// expected and the optional inside it.
std::expected<std::optional<kui::EntityId>, application::ApplicationError>
TelemetryPage::locate_item(const std::optional<ItemTarget>& target, const kui::App& app) const {
    if (!target)
        return std::nullopt;
    for (const auto* list : {&rows, &column_rows}) {
        for (const auto& row : *list) {
            if (row.kind == RowKind::Plot && row.id == target->id)
                return row.view_id();
            if (row.kind == RowKind::Widgets) {
                if (auto found = row.widgets->read(app).find(target->id, app))
                    return found->id();
            }
        }
    }
    return std::unexpected(
        application::ApplicationError::make(application::ErrorCode::not_found, item_gone_text));
}

// Makes the same walk as find_item_by_entity, but returns the view itself instead of the identity.
std::optional<kui::AnyView> TelemetryPage::selected_item_view(const kui::App& app) const {
    if (!selected_item)
        return std::nullopt;
    for (const auto* list : {&rows, &column_rows}) {
        for (const auto& row : *list) {
            if (row.kind == RowKind::Plot) {
                if (row.view_id() == *selected_item)
                    return row.plot.view;
                continue;
            }
            for (const auto& widget : row.widgets->read(app).widgets) {
                if (widget.id() == *selected_item)
                    return kui::to_any_view(widget);
            }
        }
    }
    return std::nullopt;
}

// Name, layout and the sectors setting do not count as content, but switched-on markers alone make
// the page non-empty.
bool TelemetryPage::is_empty() const {
    return rows.empty() && column_rows.empty() && events.detectors.empty() &&
           events.marker_filter.empty() && !events.show_markers && (!settings || settings->empty());
}

// Busy means a rename, an add dialog, or open settings whose item sits on this page; settings open
// for an item elsewhere do not count.
bool TelemetryPage::is_busy(const kui::App& app) const {
    if (renaming || add_dialog_open)
        return true;
    const auto* open = app.try_global<OpenSettings>();
    if (open == nullptr || !open->view)
        return false;
    for (const auto* list : {&rows, &column_rows}) {
        for (const auto& row : *list) {
            if (row.kind == RowKind::Plot) {
                // The open settings name their item by the raw bytes of its identity, not by a
                // view id.
                if (row.id.bytes == *open->view)
                    return true;
                continue;
            }
            for (const auto& widget : row.widgets->read(app).widgets) {
                if (widget.read(app).id().bytes == *open->view)
                    return true;
            }
        }
    }
    return false;
}

// Rows and column are measured separately, so a wide axis in one does not shift the plots of the
// other.
float TelemetryPage::row_axis_gutter() const {
    return widest_gutter(rows, axis_gutters);
}

float TelemetryPage::column_axis_gutter() const {
    return widest_gutter(column_rows, axis_gutters);
}

// Matches the view inside a widget, not the widget's own entity id; widgets without content are
// passed over.
bool TelemetryPage::holds_widget_view(kui::EntityId view, const kui::App& app) const {
    for (const auto* list : {&rows, &column_rows})
        for (const auto& row : *list) {
            if (row.kind != RowKind::Widgets || !row.widgets)
                continue;
            for (const auto& widget : row.widgets->read(app).widgets)
                if (const auto& content = widget.read(app).content;
                    content && content->entity_id() == view)
                    return true;
        }
    return false;
}

void TelemetryPage::refresh_traces(const traces::PageGateMark& gate, kui::App& app) const {
    for (const auto* list : {&rows, &column_rows}) {
        for (const auto& row : *list) {
            // Plots refresh through an optional callback, while widgets have the gate bound to
            // their content view.
            if (row.kind == RowKind::Plot && row.plot.refresh_traces)
                row.plot.refresh_traces(gate, app);
            if (row.kind != RowKind::Widgets || !row.widgets)
                continue;
            // A copy: a widget's redraw may not change the row under the walk. A widget carried
            // here from another page loads by this page's visibility from now on.
            const auto widgets = row.widgets->read(app).widgets;
            for (const auto& widget : widgets)
                if (const auto& content = widget.read(app).content)
                    bind_view_traces(content->entity_id(), gate, app);
        }
    }
}

// Stops plots only; the content of widgets is left as it is.
void TelemetryPage::stop_trace_loads(kui::App& app) const {
    for (const auto* list : {&rows, &column_rows})
        for (const auto& row : *list)
            if (row.kind == RowKind::Plot && row.plot.stop_trace_loads)
                row.plot.stop_trace_loads(app);
}

}  // namespace kelvanor::desk
