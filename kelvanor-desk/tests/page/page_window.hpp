#pragma once
// A headless window whose root view draws one telemetry page, with plot rows drawn by a stand-in
// that shows the first axis's name: the page tests look at the page, not at plots.

#include <string>
#include <vector>

#include "kelvanor-desk/page/telemetry_page.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk::testing {

// Installs the stand-in plot rows; each keeps its saved form and can count trace refreshes.
void install_stand_in_plot_rows(kui::App& app, std::shared_ptr<int> refreshes = nullptr);

struct PageWindow {
    explicit PageWindow(const PersistedTelemetryPage& record, kui::Size size = {1200, 800});

    kui::TestApp test_app;
    kui::App& app;
    kui::Entity<TelemetryPage> page;
    kui::WindowHandle handle;
    kui::Window& window;

    const TelemetryPage& read() { return page.read(app); }
    template <class F>
    auto update(F&& f) {
        return app.update(page, std::forward<F>(f));
    }
    // The messages of the window's notifications, oldest first.
    std::vector<std::string> notifications();
    void draw() { test_app.draw(handle); }
    // Brings the pointer to the page's foot, where the "Add Row" button shows, and presses the
    // button; false when no such button shows.
    bool open_add_row_menu();
};

// A saved page of `plots` plot rows, one axis each, and `widget_rows` widget rows of one widget.
PersistedTelemetryPage page_record(std::size_t plots, std::size_t widget_rows = 0);

}  // namespace kelvanor::desk::testing
