/*
 * Builds a headless window around one telemetry page and gives tests the means to drive it. The
 * constructor builds the page from a saved record, opens a window whose root wraps a host view of
 * that page, and draws once. Plot rows come from a maker held as an app global, which has to be
 * set before the page is built. Notifications are read back through the same root, and the menu
 * helper finds its button among the nodes of the last draw.
 */
#include "page/page_window.hpp"

#include "kelvanor-desk-model/assets/desktop_asset_source.hpp"
#include "kelvanor-desk/page/page_gate.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/root/root.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/window.hpp"
#include "ui-framework/window_options.hpp"

namespace kelvanor::desk::testing {

namespace {

namespace saved = application::records::workspace_document;

struct StandInPlot {
    saved::PersistedTelemetryPlot plot;
    kui::AnyElement render(kui::Window&, kui::Context<StandInPlot>&) {
        // A plot without axes shows "Plot"; otherwise the first axis gives the title, which serves
        // as both visible text and accessible label.
        const std::string title = plot.axes.empty() ? std::string("Plot") : plot.axes.front().name;
        auto area = kui::div();
        area.size_full()
            .border_b(kui::px(1))
            .border_color(orsolt::ui::design::design_color("border"))
            .px(kui::px(8))
            .text_color(orsolt::ui::design::design_color("foreground"))
            .aria_label(kui::SharedString(title))
            .child(kui::text(kui::SharedString(title)));
        return kui::into_any(std::move(area));
    }
};

struct PageHost {
    kui::Entity<TelemetryPage> page;
    kui::AnyElement render(kui::Window& window, kui::Context<PageHost>& cx) {
        // The host shows its page as the root view does, so the page's traces refresh.
        (void)page_gate_set_active(page.id());
        auto view = kui::div();
        view.relative_position()
            .size_full()
            .bg(orsolt::ui::design::design_color("app"))
            .child(page);
        // Appended after the page, so the root's layers follow it among the view's children.
        orsolt::ui::Root::append_layers(view, window, cx.app());
        return kui::into_any(std::move(view));
    }
};

kui::WindowHandle open_page_window(kui::App& app, const kui::Entity<TelemetryPage>& page,
                                   kui::Size size) {
    kui::WindowOptions options;
    options.size = size;
    // The host is wrapped in a Root because notifications() looks the Root up from the window.
    return *app.open_window(options, [&](kui::Window& w, kui::App& a) {
        return kui::to_any_view(
            orsolt::ui::Root::make(kui::to_any_view(a.new_entity_with(PageHost{page})), w, a));
    });
}

// The order matters: the toolkit, assets, actions and plot row maker are all in place before
// from_persisted turns the record into a page.
kui::Entity<TelemetryPage> build_page(kui::App& app, const PersistedTelemetryPage& record) {
    orsolt::ui::init(app);
    // The program's icons and images, as the program gives them to its windows.
    app.set_asset_source(std::make_shared<DesktopAssetSource>());
    register_page_actions(app);
    install_stand_in_plot_rows(app);
    return TelemetryPage::from_persisted(record, app);
}

}  // namespace

void install_stand_in_plot_rows(kui::App& app, std::shared_ptr<int> refreshes) {
    app.set_global(
        PlotRowMaker{[refreshes](const saved::PersistedTelemetryPlot& plot, kui::App& a) {
            auto entity = a.new_entity_with(StandInPlot{plot});
            return PlotRowContent{
                .view = kui::to_any_view(entity),
                .persisted = [entity](const kui::App& in) { return entity.read(in).plot; },
                .refresh_traces =
                    [refreshes](const traces::PageGateMark&, kui::App&) {
                        if (refreshes)
                            ++*refreshes;
                    },
                .stop_trace_loads = {},
                .release_step = {},
                .lay_out = {}};
        }});
}

// Members initialise in the order the struct declares them, and each needs the earlier ones: the
// page needs the app, the handle needs the page, and the window is looked up by handle.
PageWindow::PageWindow(const PersistedTelemetryPage& record, kui::Size size)
    : app(test_app.app()),
      page(build_page(app, record)),
      handle(open_page_window(app, page, size)),
      window(test_app.window(handle)) {
    test_app.draw(handle);
}

std::vector<std::string> PageWindow::notifications() {
    std::vector<std::string> messages;
    const auto& list = orsolt::ui::Root::read(window, app).notification_list();
    for (const auto& note : list.read(app).notifications()) {
        const auto& message = note.read(app).message;
        // A notification without a message yields an empty string, so the result keeps one entry
        // per notification.
        messages.emplace_back(message ? std::string(message->view()) : std::string());
    }
    return messages;
}

PersistedTelemetryPage page_record(std::size_t plots, std::size_t widget_rows) {
    PersistedTelemetryPage record;
    record.name = "Laps";
    // Rows share the page height equally: two plots and two widget rows get 0.25 each. The floor
    // of 1 avoids dividing by zero when no rows are asked for.
    const float height = 1.0F / static_cast<float>(std::max<std::size_t>(plots + widget_rows, 1));
    for (std::size_t i = 0; i < plots; ++i) {
        saved::PersistedTelemetryPlot plot;
        plot.height = height;
        application::records::plot::PersistedTelemetryPlotAxis axis;
        axis.name = "Axis " + std::to_string(i + 1);
        plot.axes.push_back(axis);
        record.rows.push_back({plot});
    }
    for (std::size_t i = 0; i < widget_rows; ++i) {
        saved::PersistedTelemetryWidgetRow row;
        row.height = height;
        saved::PersistedValueWidget value;
        value.width = 1.0F;
        value.name = "Value " + std::to_string(i + 1);
        row.widgets.push_back({value});
        record.rows.push_back({row});
    }
    return record;
}

bool PageWindow::open_add_row_menu() {
    const kui::Size size = window.viewport_size();
    // Five units above the bottom edge, halfway across: (600, 795) in the default 1200 by 800
    // window. The draw that follows lets the button appear among the access nodes searched below.
    test_app.simulate_mouse_move(handle, {size.width / 2, size.height - 5});
    draw();
    for (const auto& node : window.access_nodes())
        if (node.info.role == kui::AccessRole::button && node.info.label.view() == "Add Row") {
            // The point is copied out of the node, so press and release land on the same spot
            // whatever the press changes. Returning right after the redraw means the node list is
            // not walked any further.
            const kui::Point centre = node.bounds.center();
            test_app.simulate_mouse_down(handle, centre);
            test_app.simulate_mouse_up(handle, centre);
            draw();
            return true;
        }
    return false;
}

}  // namespace kelvanor::desk::testing
