// The chip that names, in row order, the plots of a page that show a trace's value at the
// cursor, drawn over the page's own plots in a window of its own. Turning a trace's value on or
// off goes through the same style change the plot settings and the assistant use; with no plot
// showing a value the chip keeps its height with a blank. The page itself draws no such chip.

#include <gtest/gtest.h>

#include <algorithm>

#include "kelvanor-desk/components/settings_form/shown_values_chip.hpp"
#include "kelvanor-desk/components/settings_form/tinted_chip.hpp"
#include "kelvanor-desk/page/preconfigured_pages.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/plot/plot_shown_values.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "kelvanor-desk/plot/trace_style_change.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "support/plot_page_window.hpp"
#include "support/screenshot.hpp"
#include "traces/real_laps_fixture.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window_options.hpp"

namespace kelvanor::desk {
namespace {

// A view that draws the chip over the page's plots, the main rows' before the side column's.
struct ChipHost {
    kui::Entity<TelemetryPage> page;
    kui::AnyElement render(kui::Window&, kui::Context<ChipHost>& cx) {
        kui::App& app = cx.app();
        settings_form::ShownValuesChip chip;
        for (const auto* rows : {&page.read(app).rows, &page.read(app).column_rows})
            for (const PageRow& row : *rows)
                if (auto plot = row.plot.view.downcast<TelemetryPlot>())
                    chip.plots.push_back(plot_shown_values(plot->read(app)));
        auto view = kui::div();
        view.flex().flex_row().items_start().size_full().child(
            settings_form::shown_values_chip(chip, app));
        return kui::into_any(std::move(view));
    }
};

struct ShownValuesPage {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    traces::test::RealLaps run = traces::test::amg_laps();
    std::optional<kui::Entity<LoadedOuting>> outing;
    std::optional<kui::Entity<TelemetryPage>> page;
    kui::WindowHandle handle;
    kui::WindowHandle chip_handle;

    explicit ShownValuesPage(float chip_width = 1400) {
        testing::install_plot_state(app);
        outing = testing::select_recorded_laps(app, {run.laps[0]});
        page = TelemetryPage::from_persisted(basic_telemetry_page_record(), app);
        handle = testing::open_plot_page_window(app, *page, {1400, 900});
        testing::draw_until_traces_settle(test_app, handle, *page);
        kui::WindowOptions options;
        options.size = {chip_width, 200};
        chip_handle = *app.open_window(options, [&](kui::Window&, kui::App& a) {
            return kui::to_any_view(a.new_entity_with(ChipHost{*page}));
        });
        test_app.draw(chip_handle);
    }
    kui::Window& window() { return test_app.window(handle); }
    kui::Window& chip_window() { return test_app.window(chip_handle); }

    std::vector<kui::Entity<TelemetryPlot>> plots() {
        std::vector<kui::Entity<TelemetryPlot>> found;
        for (const PageRow& row : page->read(app).rows)
            if (auto plot = row.plot.view.downcast<TelemetryPlot>())
                found.push_back(*plot);
        return found;
    }
    // Shows or hides the values of every trace of the plot whose first axis is named so.
    void show_values(std::string_view axis_name, bool shown) {
        for (const auto& plot : plots()) {
            if (plot.read(app).axes().front().axis.settings().name != axis_name)
                continue;
            app.update(plot, [&](TelemetryPlot& p, kui::Context<TelemetryPlot>& cx) {
                std::vector<std::array<std::uint8_t, 16>> ids;
                for (const PlotAxisTraces& axis : p.axes())
                    for (const auto& trace : axis.traces)
                        ids.push_back(trace.id());
                for (const auto& id : ids)
                    ASSERT_TRUE(
                        apply_trace_style(p, id, TraceStyleChange{.show_value = shown}, cx));
            });
        }
        test_app.run_until_parked();
        test_app.draw(handle);
        test_app.draw(chip_handle);
    }

    struct Chip {
        kui::Bounds bounds;
        std::vector<std::string> texts;  // left to right
    };
    // The border-tinted chips the window draws.
    static std::vector<const kui::QuadPrimitive*> chips_in(kui::Window& window) {
        namespace design = orsolt::ui::design;
        const kui::Hsla background = settings_form::tinted_chip_background(
            design::design_color("border"), design::visualization_tokens().panel);
        std::vector<const kui::QuadPrimitive*> quads;
        for (const auto* quad : window.scene().all<kui::QuadPrimitive>())
            if (quad->background && *quad->background == background)
                quads.push_back(quad);
        return quads;
    }
    // The chip window's one chip and the texts drawn inside it.
    std::optional<Chip> chip() {
        const std::vector<const kui::QuadPrimitive*> quads = chips_in(chip_window());
        EXPECT_EQ(quads.size(), 1U);
        if (quads.size() != 1)
            return std::nullopt;
        Chip chip{.bounds = quads[0]->bounds, .texts = {}};
        std::vector<const kui::TextPrimitive*> inside;
        for (const auto* text : chip_window().scene().all<kui::TextPrimitive>())
            if (chip.bounds.contains({text->origin.x + 1, text->origin.y + text->line_height / 2}))
                inside.push_back(text);
        std::ranges::sort(inside, {}, [](const kui::TextPrimitive* t) { return t->origin.x; });
        for (const auto* text : inside)
            chip.texts.emplace_back(text->line.text());
        return chip;
    }
};

// The page's frame holds its sector strip, its rows and its event lane, and no chip of the plots
// that show values.
TEST(PageShownValues, ThePageDrawsNoChipOfThePlotsThatShowValues) {
    ShownValuesPage w;
    (void)testing::save_screenshot(w.window(), w.app, "page_without_shown_values.png");
    EXPECT_TRUE(ShownValuesPage::chips_in(w.window()).empty());
}

// In a window narrower than the titles side by side, the chip keeps to the window and goes on
// to further lines: every title is drawn whole inside it, none cut by the window's edge.
TEST(PageShownValues, InANarrowWindowTheChipShowsEveryTitleWhole) {
    for (const float width : {520.0F, 270.0F}) {
        SCOPED_TRACE(width);
        ShownValuesPage w(width);
        (void)testing::save_screenshot(
            w.chip_window(), w.app,
            "page_shown_values_" + std::to_string(static_cast<int>(width)) + ".png");
        const auto chip = w.chip();
        ASSERT_TRUE(chip);
        EXPECT_LE(chip->bounds.right(), width + 0.5F) << "the chip keeps to the window";
        std::vector<std::string> titles = chip->texts;
        std::ranges::sort(titles);
        EXPECT_EQ(titles, (std::vector<std::string>{"Brake", "Delta T", "Gear", "Lateral Offset",
                                                    "Speed", "Steering Angle", "Throttle"}));
        for (const auto* text : w.chip_window().scene().all<kui::TextPrimitive>()) {
            if (chip->bounds.contains(
                    {text->origin.x + 1, text->origin.y + text->line_height / 2})) {
                EXPECT_LE(text->origin.x + text->line.width(), chip->bounds.right() + 0.5F)
                    << '"' << text->line.text() << "\" runs past the chip's edge";
            }
        }
    }
}

TEST(PageShownValues, TheChipNamesThePlotsThatShowAValueInRowOrder) {
    ShownValuesPage w;
    const std::vector<std::string> every_plot = {
        "Delta T", "Speed", "Brake", "Throttle", "Steering Angle", "Lateral Offset", "Gear"};
    auto chip = w.chip();
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->texts, every_plot) << "every trace of the built-in page shows its value";
    const float full_height = chip->bounds.size.height;

    for (const std::string& name : every_plot)
        if (name != "Speed" && name != "Gear")
            w.show_values(name, false);
    chip = w.chip();
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->texts, (std::vector<std::string>{"Speed", "Gear"}));
    (void)testing::save_screenshot(w.chip_window(), w.app, "page_shown_values.png");

    w.show_values("Speed", false);
    w.show_values("Gear", false);
    chip = w.chip();
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->texts, std::vector<std::string>{" "}) << "a blank holds the chip open";
    EXPECT_NEAR(chip->bounds.size.height, full_height, 0.5F);

    w.show_values("Gear", true);
    chip = w.chip();
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->texts, std::vector<std::string>{"Gear"});
}

}  // namespace
}  // namespace kelvanor::desk
