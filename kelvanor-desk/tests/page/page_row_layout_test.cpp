// The rows of a page drawn in a real window: every plot's drawing area starts and ends at the
// same x, whatever its own values column needs, and each plot is told its height in pixels
// from its row's share of the page.

#include <gtest/gtest.h>

#include "kelvanor-desk/page/preconfigured_pages.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "support/plot_page_window.hpp"
#include "support/screenshot.hpp"
#include "support/telemetry_plot_probe.hpp"

namespace kelvanor::desk {
namespace {

std::vector<kui::Entity<TelemetryPlot>> page_plots(const TelemetryPage& page) {
    std::vector<kui::Entity<TelemetryPlot>> plots;
    for (const PageRow& row : page.rows)
        if (auto plot = row.plot.view.downcast<TelemetryPlot>())
            plots.push_back(*plot);
    return plots;
}

struct LaidOutPage {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    kui::Entity<TelemetryPage> page;
    kui::WindowHandle handle;

    explicit LaidOutPage(kui::Size size) : page(make_page(app)) {
        handle = testing::open_plot_page_window(app, page, size);
        // The first frame measures the values columns and the page, the next lays out with them.
        for (int i = 0; i < 3; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
    static kui::Entity<TelemetryPage> make_page(kui::App& app) {
        testing::install_plot_state(app);
        return TelemetryPage::from_persisted(basic_telemetry_page_record(), app);
    }
};

TEST(PageRowLayout, PlotsOfDifferentValueTitlesShareOneDrawingWidth) {
    LaidOutPage laid_out({1200, 800});
    const auto plots = page_plots(laid_out.page.read(laid_out.app));
    ASSERT_EQ(plots.size(), 7U);
    const kui::Bounds first = TelemetryPlotProbe::drawing_area(plots.front().read(laid_out.app));
    ASSERT_GT(first.size.width, 100.0F);
    for (const auto& plot : plots) {
        const kui::Bounds area = TelemetryPlotProbe::drawing_area(plot.read(laid_out.app));
        EXPECT_FLOAT_EQ(area.origin.x, first.origin.x);
        EXPECT_FLOAT_EQ(area.origin.x + area.size.width, first.origin.x + first.size.width);
    }
    EXPECT_TRUE(testing::save_screenshot(laid_out.test_app.window(laid_out.handle), laid_out.app,
                                         "page_rows_aligned.png"));
}

TEST(PageRowLayout, EachPlotIsToldItsRowsShareOfThePageInPixels) {
    LaidOutPage laid_out({1200, 800});
    const TelemetryPage& page = laid_out.page.read(laid_out.app);
    const float main_height = page.reveal->page.height;
    ASSERT_GT(main_height, 0.0F);
    const auto plots = page_plots(page);
    for (std::size_t i = 0; i < plots.size(); ++i) {
        const auto height = plots[i].read(laid_out.app).height();
        ASSERT_TRUE(height.has_value()) << "row " << i;
        EXPECT_NEAR(*height, page.rows_stack.fractions[i] * main_height, 0.01F) << "row " << i;
    }
}

TEST(PageRowLayout, ResizingTheWindowLaysTheRowsOutAgain) {
    LaidOutPage laid_out({1200, 800});
    const auto plots = page_plots(laid_out.page.read(laid_out.app));
    const float before = *plots.front().read(laid_out.app).height();
    laid_out.test_app.window(laid_out.handle).resize({1200, 400});
    for (int i = 0; i < 3; ++i)
        laid_out.test_app.draw(laid_out.handle);
    EXPECT_LT(*plots.front().read(laid_out.app).height(), before * 0.75F);
}

}  // namespace
}  // namespace kelvanor::desk
