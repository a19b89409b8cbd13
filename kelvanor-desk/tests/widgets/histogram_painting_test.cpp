// A histogram chart's axes: drawn over counted buckets, and nothing at all while no bucket holds
// a count.

#include "kelvanor-desk/widgets/histogram_painting.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "orsolt-ui/init.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk::widgets {
namespace {

// Counts the texts a histogram chart adds to the scene, with a count scale and without one.
// texts_drawn fills a HistogramData, opens a window whose root is a ChartHost, and draws it; the
// host passes the data to histogram_canvas with axes switched on. The chart is the host's sole
// content, so its labels are what is counted.
struct ChartHost {
    std::shared_ptr<const HistogramData> data;
    kui::AnyElement render(kui::Window&, kui::Context<ChartHost>&) {
        return kui::into_any(
            kui::div()
                .w(kui::px(400))
                .h(kui::px(240))
                .child(histogram_canvas(data, std::nullopt,
                                        HistogramPaintStyle{.show_axes = true, .label_rems = 2.0F})
                           .size_full()));
    }
};

// The number of texts drawn by one chart over the bounds 0 to 100 with `scale`.
std::size_t texts_drawn(CountScale scale) {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    orsolt::ui::init(app);
    auto data = std::make_shared<HistogramData>();
    data->has_shared_bounds = true;
    data->shared_bounds = {.lower = 0.0, .upper = 100.0};
    // No bucket is filled in here: the scale is the one thing that differs between the two calls.
    data->count_scale = scale;
    kui::WindowOptions options;
    options.size = {400, 240};
    const kui::WindowHandle handle = *app.open_window(options, [&](kui::Window&, kui::App& a) {
        return kui::to_any_view(a.new_entity_with(ChartHost{.data = data}));
    });
    test_app.run_until_parked();
    test_app.draw(handle);
    return test_app.window(handle).scene().all<kui::TextPrimitive>().size();
}

TEST(HistogramPainting, AChartWithoutCountsDrawsNoAxes) {
    EXPECT_GT(texts_drawn({.lower = 0.0, .upper = 10.0, .kind = CountScaleKind::linear}), 2U)
        << "the value and count labels";
    // The bounds 0 to 100 are still set in this call, so a default scale must hold back the value
    // labels too, not just the count labels.
    EXPECT_EQ(texts_drawn({}), 0U) << "no bucket holds a count";
}

}  // namespace
}  // namespace kelvanor::desk::widgets
