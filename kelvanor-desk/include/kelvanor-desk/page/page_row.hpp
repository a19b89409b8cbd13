#pragma once
// The rows of a telemetry page: a plot row (drawn by the plot views) or a row of widgets. Every
// row carries a stable identity, which saved pages and commands use, beside the view id of the
// view that draws it, which the page's views use.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "kelvanor-application/records/workspace_document/page_row_records.hpp"
#include "kelvanor-application/uuid.hpp"
#include "kelvanor-desk-model/traces/page_gate_mark.hpp"
#include "kelvanor-desk/page/telemetry_widget_row.hpp"
#include "kelvanor-desk/plot/plot_row_overlay.hpp"
#include "ui-framework/view.hpp"

namespace kelvanor::desk {

class TelemetryPlot;

namespace saved = application::records::workspace_document;
using application::Uuid;

enum class RowKind : std::uint8_t { Plot = 0, Widgets = 1 };

// What the page hands a plot row each frame so that its rows line up: the row's height in
// logical pixels (none before the page was first laid out), the values column width shared by
// the page's plots, and where the plot reports the width its own values take.
struct PlotRowLayout {
    std::optional<float> height_px;
    float values_width = 0.0F;
    std::function<void(float, kui::App&)> report_values_width;
    // What the row's controls do on this page.
    PlotRowActions actions;
};

// The plot drawn in a plot row, as the page sees it. The view's entity id is the row's view id.
struct PlotRowContent {
    kui::AnyView view;
    // The plot's saved form as it stands now (identity and height are the row's).
    std::function<saved::PersistedTelemetryPlot(const kui::App&)> persisted;
    // Gives the plot's traces their page's gate mark, then asks them to reload when the gate
    // lets them; may be empty.
    std::function<void(const traces::PageGateMark&, kui::App&)> refresh_traces;
    // Stops the loads of the plot's traces, signalling no change; may be empty.
    std::function<void(kui::App&)> stop_trace_loads;
    // One step of releasing the plot once its page no longer holds it; true once nothing is
    // left. May be empty: the plot is then dropped whole.
    std::function<bool(kui::App&)> release_step;
    // Takes the page's layout for the row; may be empty.
    std::function<void(kui::App&, PlotRowLayout)> lay_out;
};

// Makes the plot of a plot row from its saved form, in place of the plot view that follows the
// app's lap selection: for views that draw plots against other laps, and for tests.
struct PlotRowMaker {
    std::function<PlotRowContent(const saved::PersistedTelemetryPlot&, kui::App&)> make;
};

// Hands a plot view the page's layout of its row.
std::function<void(kui::App&, PlotRowLayout)> plot_row_layout(kui::Entity<TelemetryPlot> plot);

PlotRowContent make_plot_row_content(const saved::PersistedTelemetryPlot& plot, kui::App& app);
// The row content of a plot view: the view, its saved form, a redraw that refreshes its traces,
// and its layout.
PlotRowContent plot_row_of(kui::Entity<TelemetryPlot> plot);

struct PageRow {
    RowKind kind = RowKind::Plot;
    Uuid id{};
    float height = 0.0F;
    PlotRowContent plot{};                                   // Plot rows
    std::optional<kui::Entity<TelemetryWidgetRow>> widgets;  // Widgets rows

    kui::EntityId view_id() const;
    // The element that draws the row's content.
    kui::AnyElement content_element() const;

    static PageRow from_persisted(const saved::PersistedTelemetryRow& row, kui::App& app);
    saved::PersistedTelemetryRow to_persisted(const kui::App& app) const;
    // The widgets of a widget row in order; the plot's own view for a plot row.
    std::vector<kui::EntityId> child_ids(const kui::App& app) const;
};

// The position of the row whose view is `view`; none when no row has it.
std::optional<std::size_t> index_of(const std::vector<PageRow>& rows, kui::EntityId view);

// The rows among `rows` belong to `page` from now on, drawn or not: a widget or a plot on a page
// never shown still knows its page.
void own_row(const kui::WeakEntity<TelemetryPage>& page, const PageRow& row, kui::App& app);
void own_rows(const kui::WeakEntity<TelemetryPage>& page, const std::vector<PageRow>& rows,
              kui::App& app);

}  // namespace kelvanor::desk
