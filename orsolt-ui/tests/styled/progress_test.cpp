#include "orsolt-ui/styled/progress.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/test_app.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace orsolt::ui {
namespace {

TEST(Progress, MadeFromAnIdAloneEverythingElseStartsAtItsDefault) {
    for (kui::ElementId id : {kui::ElementId("operation-progress"),
                              kui::ElementId(kui::SharedString(std::string("cloud-7-progress")))}) {
        Progress bar = Progress::make(id);
        EXPECT_EQ(bar.id(), id);
        EXPECT_EQ(bar.value_percent(), 0);
        EXPECT_FALSE(bar.is_loading());
        EXPECT_TRUE(bar.is_animated());
        EXPECT_FALSE(bar.fill_color().has_value());
        EXPECT_FALSE(bar.height_px().has_value());
        const kui::StyleRefinement& style = bar.style_overrides();
        EXPECT_FALSE(style.background.has_value());
        EXPECT_FALSE(style.size_value.width.has_value());
        EXPECT_FALSE(style.display.has_value());
    }
}

struct Bars {
    kui::AnyElement render(kui::Window&, kui::Context<Bars>&) {
        return kui::into_any(kui::div()
                                 .flex()
                                 .flex_col()
                                 .gap(kui::px(10))
                                 .p(kui::px(10))
                                 .w(kui::px(220))
                                 .child(Progress::make("gallery-progress"))
                                 .child(Progress::make("gallery-progress-half").value(50))
                                 .child(Progress::make("gallery-progress-loading").loading(true)));
    }
};

TEST(Progress, AFreshBarDrawsEmptyAtTheSliderTrackHeightAndALoadingBarSweeps) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    init(app);
    kui::WindowHandle handle =
        test_app.open_window<Bars>({240, 60}, [](kui::Window&, auto&) { return Bars{}; });
    kui::Window& window = test_app.window(handle);
    window.set_rem_size(14);
    test_app.draw(handle);
    std::filesystem::create_directories(ORSOLT_UI_SCREENSHOT_DIR);
    ASSERT_TRUE(window.save_png(
        (std::filesystem::path(ORSOLT_UI_SCREENSHOT_DIR) / "progress_bars.png").string(), app));

    const float track = design::design_geometry("slider_track") * 14;
    std::vector<kui::Bounds> tracks, fills;
    for (const kui::QuadPrimitive* quad : window.scene().all<kui::QuadPrimitive>()) {
        if (quad->background == design::design_color("secondary"))
            tracks.push_back(quad->bounds);
        else if (quad->background == design::design_color("primary"))
            fills.push_back(quad->bounds);
    }
    ASSERT_EQ(tracks.size(), 3u);
    for (const kui::Bounds& b : tracks) {
        EXPECT_FLOAT_EQ(b.size.height, track);
        EXPECT_FLOAT_EQ(b.size.width, 200);
    }
    // The fresh bar's fill is empty; the half bar's covers 100 px; the loading bar's a quarter.
    std::vector<float> widths;
    for (const kui::Bounds& b : fills)
        widths.push_back(b.size.width);
    EXPECT_EQ(widths, (std::vector<float>{0, 100, 50}));
    EXPECT_TRUE(window.needs_draw()) << "the loading sweep asks for the next frame";
}

}  // namespace
}  // namespace orsolt::ui
