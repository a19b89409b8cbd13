// Applying a saved form to a live page in place: rows whose items survive keep their views (a
// plot's view taking its new axes and traces, a widget's view taking its new settings), so undo,
// redo and the view settings panel do not rebuild what they did not change.

#include <map>

#include "kelvanor-application/records/adjacent_enums.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/events/detector_refresh.hpp"
#include "kelvanor-desk/events/page_events.hpp"
#include "kelvanor-desk/page/column_shares.hpp"
#include "kelvanor-desk/page/page_gate.hpp"
#include "kelvanor-desk/page/page_gate_marking.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/page/widget_targets.hpp"
#include "kelvanor-desk/plot/plot_saved_form.hpp"

namespace kelvanor::desk {

namespace {

using application::Json;
using PlotRecord = application::Record<saved::PersistedTelemetryPlot>;

Json plot_without_height(saved::PersistedTelemetryPlot plot) {
    Json json = application::write_value<PlotRecord>(plot);
    json.erase("height");
    return json;
}

// The views of a page's rows while its rows are rebuilt, by the identities of their items; a
// later entry of an identity replaces an earlier one.
struct ReusePool {
    // The page being rebuilt, which its widget rows report to.
    kui::WeakEntity<TelemetryPage> page;
    std::map<Uuid, PageRow> plots;
    std::map<Uuid, kui::Entity<TelemetryWidget>> widgets;
    std::map<Uuid, kui::Entity<TelemetryWidgetRow>> widget_rows;

    void add(PageRow row, const kui::App& app) {
        if (row.kind == RowKind::Plot) {
            const Uuid id = row.id;
            plots.insert_or_assign(id, std::move(row));
            return;
        }
        for (const auto& widget : row.widgets->read(app).widgets)
            widgets.insert_or_assign(widget.read(app).id(), widget);
        widget_rows.insert_or_assign(row.id, *row.widgets);
    }

    // The plot rows no saved row took, their loads stopped: the page holds them no more.
    std::vector<PageRow> unclaimed_plots(kui::App& app) {
        std::vector<PageRow> left;
        for (auto& [id, row] : plots) {
            if (row.plot.stop_trace_loads)
                row.plot.stop_trace_loads(app);
            left.push_back(std::move(row));
        }
        plots.clear();
        return left;
    }

    PageRow take(const saved::PersistedTelemetryRow& saved_row, kui::App& app) {
        if (const auto* plot = std::get_if<saved::PersistedTelemetryPlot>(&saved_row.value))
            return take_plot(*plot, app);
        return take_widget_row(std::get<saved::PersistedTelemetryWidgetRow>(saved_row.value), app);
    }

  private:
    PageRow take_plot(const saved::PersistedTelemetryPlot& plot, kui::App& app) {
        auto found = plots.find(plot.id);
        if (found != plots.end() &&
            (plot_without_height(found->second.plot.persisted(app)) == plot_without_height(plot) ||
             takes_in_place(found->second, plot, app))) {
            PageRow row = std::move(found->second);
            plots.erase(found);
            row.height = plot.height;
            return row;
        }
        if (found != plots.end())
            if (const auto view = found->second.plot.view.downcast<TelemetryPlot>()) {
                // Another lap choice or colouring: a new plot, its unchanged traces keeping the
                // laps they have loaded.
                PageRow row{.kind = RowKind::Plot,
                            .id = plot.id,
                            .height = plot.height,
                            .plot = plot_row_of(rebuild_plot(*view, plot, app)),
                            .widgets = std::nullopt};
                plots.erase(found);
                return row;
            }
        return PageRow::from_persisted({plot}, app);
    }

    // A plot view whose saved form changed takes the new form itself, keeping its state.
    static bool takes_in_place(const PageRow& row, const saved::PersistedTelemetryPlot& plot,
                               kui::App& app) {
        const std::optional<kui::Entity<TelemetryPlot>> view =
            row.plot.view.downcast<TelemetryPlot>();
        if (!view)
            return false;
        return app.update(*view, [&](TelemetryPlot& live, kui::Context<TelemetryPlot>& pcx) {
            if (!take_saved_form(live, plot, app))
                return false;
            pcx.notify();
            return true;
        });
    }

    PageRow take_widget_row(const saved::PersistedTelemetryWidgetRow& saved_row, kui::App& app) {
        std::vector<kui::Entity<TelemetryWidget>> kept;
        std::vector<float> widths;
        for (const auto& widget : saved_row.widgets) {
            const TelemetryWidget incoming = TelemetryWidget::restored(widget, app);
            widths.push_back(incoming.width());
            auto found = widgets.find(incoming.id());
            if (found == widgets.end()) {
                kept.push_back(app.new_entity_with(incoming));
                register_widget_target(kept.back(), app);
                continue;
            }
            app.update(found->second, [&](TelemetryWidget& w, kui::Context<TelemetryWidget>& wcx) {
                w.saved = incoming.saved;
                wcx.notify();
            });
            register_widget_target(found->second, app);
            kept.push_back(found->second);
            widgets.erase(found);
        }
        kui::Entity<TelemetryWidgetRow> view = take_row_view(saved_row.id, app);
        app.update(view, [&](TelemetryWidgetRow& row, kui::Context<TelemetryWidgetRow>& rcx) {
            row.page = page;
            row.replace_widgets(std::move(kept), widths, rcx);
        });
        return PageRow{.kind = RowKind::Widgets,
                       .id = saved_row.id,
                       .height = saved_row.height,
                       .plot = {},
                       .widgets = view};
    }

    // The row's view as the page held it, else a new empty one.
    kui::Entity<TelemetryWidgetRow> take_row_view(const Uuid& id, kui::App& app) {
        const auto found = widget_rows.find(id);
        if (found == widget_rows.end())
            return app.new_entity_with(TelemetryWidgetRow{});
        kui::Entity<TelemetryWidgetRow> view = found->second;
        widget_rows.erase(found);
        return view;
    }
};

// The events of an applied saved form. Events equal to the page's own, as written, leave its
// results alone: an edit of one plot or widget, or an Undo of one, runs no detector again. Other
// events take the library's current detector scripts; the detectors start over only when their
// list changed, so a change of the markers alone keeps what they found.
void apply_page_events(TelemetryPage& page, const saved::PageEventConfig& applied, kui::App& app) {
    using EventsRecord = application::Record<saved::PageEventConfig>;
    const auto current = application::try_write_value<EventsRecord>(page.events);
    const auto incoming = application::try_write_value<EventsRecord>(applied);
    if (current && incoming && *current == *incoming)
        return;
    page.events = refresh_detector_scripts(applied, app).value_or(applied);
    if (page.events_state)
        sync_page_event_config(*page.events_state, page.events, nullptr, app);
}

}  // namespace

bool page_records_equal_except_layout(const PersistedTelemetryPage& a,
                                      const PersistedTelemetryPage& b) {
    using PageRecord = application::Record<PersistedTelemetryPage>;
    auto without_layout = [](const PersistedTelemetryPage& page) {
        auto written = application::try_write_value<PageRecord>(page);
        if (written)
            written->erase("layout");
        return written;
    };
    const auto left = without_layout(a);
    const auto right = without_layout(b);
    if (!left || !right)
        return !left && !right;
    return *left == *right;
}

SplitFractions split_first_fraction(const std::vector<float>& shares) {
    if (shares.size() < 2)
        return {};
    return {.first = shares.front(), .rest = {shares.begin() + 1, shares.end()}};
}

std::vector<PageRow> TelemetryPage::apply_persisted_page(const PersistedTelemetryPage& record,
                                                         kui::Context<TelemetryPage>& cx,
                                                         std::vector<PageRow> prepared) {
    kui::App& app = cx.app();
    PageGateScope gate(cx.entity_id(), cx.weak_entity());
    const std::optional<Uuid> selected = find_item_by_entity(app);
    name = record.name;
    show_sectors = record.show_sectors;
    apply_page_events(*this, record.events, app);
    if (!settings || *settings != record.settings)
        set_setting_overrides(std::make_shared<const ScriptSettings>(record.settings), false, cx);

    ReusePool pool;
    pool.page = cx.weak_entity();
    for (auto* list : {&rows, &column_rows}) {
        for (auto& row : *list)
            pool.add(std::move(row), app);
        list->clear();
    }
    // Added last, the rows built for the record win over the live rows of their identities.
    for (PageRow& row : prepared)
        pool.add(std::move(row), app);
    for (const auto& row : record.rows.empty() ? std::vector<saved::PersistedTelemetryRow>(
                                                     record.plots.begin(), record.plots.end())
                                               : record.rows)
        rows.push_back(pool.take(row, app));
    for (const auto& row : record.column.rows)
        column_rows.push_back(pool.take(row, app));
    own_rows(cx.weak_entity(), rows, app);
    own_rows(cx.weak_entity(), column_rows, app);
    const auto split = split_first_fraction(column_shares(record.column));
    set_column_fractions(split.first, split.rest);
    sync_fractional_stack();

    selected_item.reset();
    if (selected) {
        if (auto view = locate_item(ItemTarget{*selected}, app); view && *view)
            selected_item = **view;
    }
    cx.notify();
    mark_page_gate(app);
    return pool.unclaimed_plots(app);
}

void TelemetryPage::apply_recorded_page(const PersistedTelemetryPage& record,
                                        kui::Context<TelemetryPage>& cx) {
    const bool rows_alike = page_records_equal_except_layout(to_persisted(cx.app()), record);
    const saved::TelemetryPageLayout& recorded = record.layout;
    if (layout.column_widths_rems != recorded.column_widths_rems ||
        layout.files_collapsed != recorded.files_collapsed ||
        layout.video_collapsed != recorded.video_collapsed) {
        layout = recorded;
        ++layout_restores;
        cx.notify();
    }
    if (!rows_alike)
        apply_persisted_page(record, cx);
}

bool TelemetryPage::apply_plot_settings(saved::PersistedTelemetryPlot plot,
                                        kui::Context<TelemetryPage>& cx) {
    PersistedTelemetryPage record = to_persisted(cx.app());
    for (auto* list : {&record.rows, &record.column.rows}) {
        for (auto& row : *list) {
            auto* found = std::get_if<saved::PersistedTelemetryPlot>(&row.value);
            if (found == nullptr || found->id != plot.id)
                continue;
            plot.height = found->height;
            if (plot_without_height(*found) == plot_without_height(plot))
                return false;
            *found = std::move(plot);
            apply_persisted_page(record, cx);
            return true;
        }
    }
    return false;
}

bool TelemetryPage::apply_widget_settings(saved::PersistedTelemetryWidget widget,
                                          kui::Context<TelemetryPage>& cx) {
    using WidgetRecord = application::AdjacentEnum<saved::PersistedTelemetryWidget>;
    const auto id_of = [](const saved::PersistedTelemetryWidget& w) {
        return std::visit([](const auto& kind) { return kind.id; }, w.value);
    };
    const Uuid target = id_of(widget);
    PersistedTelemetryPage record = to_persisted(cx.app());
    for (auto* list : {&record.rows, &record.column.rows}) {
        for (auto& row : *list) {
            auto* widgets = std::get_if<saved::PersistedTelemetryWidgetRow>(&row.value);
            if (widgets == nullptr)
                continue;
            for (auto& found : widgets->widgets) {
                if (id_of(found) != target)
                    continue;
                if (application::write_value<WidgetRecord>(found) ==
                    application::write_value<WidgetRecord>(widget))
                    return false;
                // The row's share of width stays the page's; the settings are the widget's.
                const float width =
                    std::visit([](const auto& kind) { return kind.width; }, found.value);
                std::visit([width](auto& kind) { kind.width = width; }, widget.value);
                found = std::move(widget);
                apply_persisted_page(record, cx);
                return true;
            }
        }
    }
    return false;
}

void TelemetryPage::on_column_stack_resized(const std::vector<float>& shares,
                                            kui::Context<TelemetryPage>& cx) {
    float video_share = video_height;
    std::vector<float> fractions;
    if (videos_present && shares.size() >= 2) {
        video_share = shares.front();
        fractions.assign(shares.begin() + 1, shares.end());
    } else if (!videos_present && !shares.empty()) {
        // Without videos the stack holds only the rows, their shares summing to 1.
        for (float share : shares)
            fractions.push_back(share * (1.0F - video_height));
    } else if (!column_rows.empty()) {
        return;
    } else {
        if (videos_present)
            video_height = shares.empty() ? 1.0F : shares.front();
        changed(cx);
        return;
    }
    if (fractions.size() != column_rows.size())
        return;
    video_height = video_share;
    for (std::size_t i = 0; i < fractions.size(); ++i)
        column_rows[i].height = fractions[i];
    changed(cx);  // the new heights are saved with the workspace, a step of its history
}

}  // namespace kelvanor::desk
