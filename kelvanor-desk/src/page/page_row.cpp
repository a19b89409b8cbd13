/*
 * Turns saved rows into live page rows and back, and ties their views to the page that holds them.
 * A row's content is either a plot, reached through the callbacks of its PlotRowContent, or an
 * optional widget row entity, and `kind` decides which of the two is read. Loading creates the
 * entities first; own_row or own_rows then hands them the page. Saving reads the state back out of
 * the entities, while the row's identity and height come from the PageRow itself.
 */
#include "kelvanor-desk/page/page_row.hpp"

#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"

namespace kelvanor::desk {

// The returned callback holds its own handle to the plot. It takes the layout by value, so moving
// the actions and the width callback out of it leaves the caller's copy intact.
std::function<void(kui::App&, PlotRowLayout)> plot_row_layout(kui::Entity<TelemetryPlot> plot) {
    return [plot](kui::App& app, PlotRowLayout layout) {
        // Read by the plot when it renders later in this frame: no redraw of its own.
        app.update(plot, [&](TelemetryPlot& view, kui::Context<TelemetryPlot>&) {
            view.set_height(layout.height_px);
            view.set_values_column(layout.values_width, std::move(layout.report_values_width));
            view.set_row_actions(std::move(layout.actions));
        });
    };
}

PlotRowContent make_plot_row_content(const saved::PersistedTelemetryPlot& plot, kui::App& app) {
    // A maker set as a global decides what a plot row shows; with no such global, or one whose
    // `make` is empty, the row gets a TelemetryPlot.
    if (const auto* maker = app.try_global<PlotRowMaker>(); maker != nullptr && maker->make)
        return maker->make(plot, app);
    return plot_row_of(TelemetryPlot::create(app, plot));
}

// Each callback captures its own copy of the plot handle, so the row can drive the plot without
// knowing the type of its view.
PlotRowContent plot_row_of(kui::Entity<TelemetryPlot> plot) {
    return {.view = kui::to_any_view(plot),
            .persisted = [plot](const kui::App& a) { return plot.read(a).to_persisted(); },
            .refresh_traces =
                [plot](const traces::PageGateMark& gate, kui::App& a) {
                    // The gate is captured by reference, which holds only because the update runs
                    // this before `gate` goes out of scope.
                    a.update(plot, [&gate](TelemetryPlot& p, kui::Context<TelemetryPlot>& cx) {
                        p.bind_page_gate(gate);
                        cx.notify();  // the next render refreshes the traces
                    });
                },
            .stop_trace_loads =
                [plot](kui::App& a) {
                    a.update(plot, [](TelemetryPlot& p, auto&) { p.stop_trace_loads(); });
                },
            .release_step =
                [plot](kui::App& a) {
                    // The plot's own answer is passed back through the update to the caller.
                    return a.update(plot, [](TelemetryPlot& p, auto&) { return p.release_step(); });
                },
            .lay_out = plot_row_layout(plot)};
}

kui::EntityId PageRow::view_id() const {
    // A widget row without content has no entity to name, so its id is 0.
    if (kind == RowKind::Widgets)
        return widgets ? widgets->id() : 0;
    return plot.view.entity_id();
}

kui::AnyElement PageRow::content_element() const {
    if (kind == RowKind::Widgets)
        return widgets ? kui::into_any(*widgets) : kui::AnyElement();
    return kui::into_any(plot.view);
}

PageRow PageRow::from_persisted(const saved::PersistedTelemetryRow& row, kui::App& app) {
    if (const auto* plot = std::get_if<saved::PersistedTelemetryPlot>(&row.value)) {
        return PageRow{.kind = RowKind::Plot,
                       .id = plot->id,
                       .height = plot->height,
                       .plot = make_plot_row_content(*plot, app),
                       .widgets = std::nullopt};
    }
    // std::get throws when the variant holds another alternative, so a further kind of saved row
    // needs its own branch above this line.
    const auto& widgets = std::get<saved::PersistedTelemetryWidgetRow>(row.value);
    auto built = app.new_entity_with(TelemetryWidgetRow::from_persisted(widgets, app));
    // Attaching needs the context of the row's own entity, which exists only once the entity has
    // been created; hence a second step after from_persisted.
    app.update(built, [](TelemetryWidgetRow& r, kui::Context<TelemetryWidgetRow>& cx) {
        r.attach_widgets(cx);
    });
    return PageRow{.kind = RowKind::Widgets,
                   .id = widgets.id,
                   .height = widgets.height,
                   .plot = {},
                   .widgets = std::move(built)};
}

saved::PersistedTelemetryRow PageRow::to_persisted(const kui::App& app) const {
    if (kind == RowKind::Widgets) {
        saved::PersistedTelemetryWidgetRow row{.id = id, .height = height, .widgets = {}};
        // A widget row without content is still saved, with its id, its height and an empty widget
        // list.
        if (widgets)
            row.widgets = widgets->read(app).persisted_widgets(app);
        return {std::move(row)};
    }
    saved::PersistedTelemetryPlot row = plot.persisted(app);
    // The page's values win over those in the plot's form: a plot that reports height 200 in a row
    // of height 320 is saved with 320.
    row.id = id;
    row.height = height;
    return {std::move(row)};
}

// For a widget row these are the ids of the widgets, not of the row entity that view_id gives; for
// a plot row it is the plot's view. A widget row without content yields an empty list.
std::vector<kui::EntityId> PageRow::child_ids(const kui::App& app) const {
    std::vector<kui::EntityId> ids;
    if (kind == RowKind::Widgets && widgets) {
        for (const auto& widget : widgets->read(app).widgets)
            ids.push_back(widget.id());
    } else if (kind == RowKind::Plot) {
        ids.push_back(plot.view.entity_id());
    }
    return ids;
}

std::optional<std::size_t> index_of(const std::vector<PageRow>& rows, kui::EntityId view) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].view_id() == view)
            return i;
    }
    return std::nullopt;
}

// The page is passed as a weak handle, so its rows do not keep it alive. The row can be const
// because only the entities behind its handles change.
void own_row(const kui::WeakEntity<TelemetryPage>& page, const PageRow& row, kui::App& app) {
    if (row.kind == RowKind::Widgets && row.widgets)
        app.update(*row.widgets, [&](TelemetryWidgetRow& r, auto&) { r.page = page; });
    if (row.kind != RowKind::Plot)
        return;
    // A row drawn by another kind of view has no plot to tell.
    if (const auto plot = row.plot.view.downcast<TelemetryPlot>())
        app.update(*plot, [&](TelemetryPlot& p, auto&) { p.set_page(page); });
}

void own_rows(const kui::WeakEntity<TelemetryPage>& page, const std::vector<PageRow>& rows,
              kui::App& app) {
    for (const PageRow& row : rows)
        own_row(page, row, app);
}

}  // namespace kelvanor::desk
