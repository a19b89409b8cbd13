// The chip at the head of a page names, in row order, the plots that show a trace's value at
// the cursor. Turning a trace's value on or off goes through the same style change the plot
// settings and the assistant use; a page whose plots show no value keeps a blank chip of the
// same height.

#include <gtest/gtest.h>

#include <algorithm>

#include "kelvanor-desk/components/settings_form/tinted_chip.hpp"
#include "kelvanor-desk/page/preconfigured_pages.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/page/view_bounds.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "kelvanor-desk/plot/trace_style_change.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "support/plot_page_window.hpp"
#include "support/screenshot.hpp"
#include "traces/real_laps_fixture.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

struct ShownValuesPage {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    traces::test::RealLaps run = traces::test::amg_laps();
    std::optional<kui::Entity<LoadedOuting>> outing;
    std::optional<kui::Entity<TelemetryPage>> page;
    kui::WindowHandle handle;

    explicit ShownValuesPage(float width = 1400) {
        testing::install_plot_state(app);
        outing = testing::select_recorded_laps(app, {run.laps[0]});
        page = TelemetryPage::from_persisted(basic_telemetry_page_record(), app);
        handle = testing::open_plot_page_window(app, *page, {width, 900});
        testing::draw_until_traces_settle(test_app, handle, *page);
    }
    kui::Window& window() { return test_app.window(handle); }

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
    }

    // Where the page's stack of rows, each plot row and each widget were last painted.
    std::vector<kui::Bounds> row_and_widget_bounds() {
        std::vector<kui::Bounds> painted;
        const TelemetryPage& p = page->read(app);
        if (const auto& rows = p.reveal->rows)
            painted.push_back({{rows->x, rows->y}, {rows->width, rows->height}});
        const auto add = [&](kui::EntityId view) {
            const auto bounds = ViewBounds::bounds(view);
            EXPECT_TRUE(bounds) << "every plot and widget is painted";
            if (bounds)
                painted.push_back(*bounds);
        };
        for (const PageRow& row : p.rows) {
            if (row.kind == RowKind::Plot)
                add(row.view_id());
            else if (row.widgets)
                for (const auto& widget : row.widgets->read(app).widgets)
                    add(widget.id());
        }
        return painted;
    }

    struct Chip {
        kui::Bounds bounds;
        std::vector<std::string> texts;  // left to right
    };
    // The page's one border-tinted chip and the texts drawn inside it.
    std::optional<Chip> chip() {
        namespace design = orsolt::ui::design;
        const kui::Hsla background = settings_form::tinted_chip_background(
            design::design_color("border"), design::visualization_tokens().panel);
        std::vector<const kui::QuadPrimitive*> quads;
        for (const auto* quad : window().scene().all<kui::QuadPrimitive>())
            if (quad->background && *quad->background == background)
                quads.push_back(quad);
        EXPECT_EQ(quads.size(), 1U);
        if (quads.size() != 1)
            return std::nullopt;
        Chip chip{.bounds = quads[0]->bounds, .texts = {}};
        std::vector<const kui::TextPrimitive*> inside;
        for (const auto* text : window().scene().all<kui::TextPrimitive>())
            if (chip.bounds.contains({text->origin.x + 1, text->origin.y + text->line_height / 2}))
                inside.push_back(text);
        std::ranges::sort(inside, {}, [](const kui::TextPrimitive* t) { return t->origin.x; });
        for (const auto* text : inside)
            chip.texts.emplace_back(text->line.text());
        return chip;
    }
};

// On a page narrower than the titles side by side, the chip keeps to the page and goes on to
// further lines: every title is drawn whole inside it, none cut by the page's edge.
TEST(PageShownValues, OnANarrowPageTheChipShowsEveryTitleWhole) {
    for (const float width : {520.0F, 270.0F}) {
        SCOPED_TRACE(width);
        ShownValuesPage w(width);
        (void)testing::save_screenshot(
            w.window(), w.app,
            "page_shown_values_" + std::to_string(static_cast<int>(width)) + ".png");
        const auto chip = w.chip();
        ASSERT_TRUE(chip);
        EXPECT_LE(chip->bounds.right(), width + 0.5F) << "the chip keeps to the page";
        std::vector<std::string> titles = chip->texts;
        std::ranges::sort(titles);
        EXPECT_EQ(titles, (std::vector<std::string>{"Brake", "Delta T", "Gear", "Lateral Offset",
                                                    "Speed", "Steering Angle", "Throttle"}));
        for (const auto* text : w.window().scene().all<kui::TextPrimitive>()) {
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
    const auto covered = w.row_and_widget_bounds();
    EXPECT_EQ(covered.size(), 1U + 7U + 3U) << "the rows, seven plots and three widgets";
    for (const kui::Bounds& view : covered)
        EXPECT_TRUE(chip->bounds.intersect(view).empty())
            << "the chip at y " << chip->bounds.top() << ".." << chip->bounds.bottom()
            << " covers a row or widget at y " << view.top() << ".." << view.bottom();

    for (const std::string& name : every_plot)
        if (name != "Speed" && name != "Gear")
            w.show_values(name, false);
    chip = w.chip();
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->texts, (std::vector<std::string>{"Speed", "Gear"}));
    (void)testing::save_screenshot(w.window(), w.app, "page_shown_values");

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
