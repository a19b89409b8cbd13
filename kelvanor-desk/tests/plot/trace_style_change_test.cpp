// A trace's new look applied in place in its plot: found by id, checked before anything changes,
// and in the plot settings a look edit redraws the preview's own trace instead of a new plot.

#include "kelvanor-desk/plot/trace_style_change.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "support/plot_page_window.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

namespace plot_records = application::records::plot;
using telemetry::scripting::Channel;
using telemetry::scripting::MandatoryChannel;
using traces::LineStyle;

// NaN compares false with every number, so a range check written only as "below 0 or above 1"
// would let it through; the refusal test below feeds it in as opacity.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// One axis with two traces: index 0 is the trace the tests restyle, index 1 the bystander that has
// to keep its look.
PersistedTelemetryPlot two_trace_plot() {
    PersistedTelemetryPlot plot;
    plot.height = 1.0F;
    plot_records::PersistedTelemetryPlotAxis axis;
    axis.min_auto = axis.max_auto = true;
    for (MandatoryChannel channel : {MandatoryChannel::Throttle, MandatoryChannel::Brake}) {
        plot_records::PersistedTelemetryPlotChannel trace;
        trace.channel = Channel(channel);
        axis.channels.push_back(trace);
    }
    plot.axes.push_back(axis);
    return plot;
}

// Holds one plot inside a test app and counts how often that plot notifies its observers. Members
// are destroyed in reverse order, so the subscription and the plot handle go before the app they
// came from; keep the app declared first.
struct StyleFixture : ::testing::Test {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    // Optional because the plot can only be created in SetUp, once the plot state is installed in
    // the app.
    std::optional<kui::Entity<TelemetryPlot>> plot;
    int notified = 0;
    std::optional<kui::Subscription> observed;

    void SetUp() override {
        testing::install_plot_state(app);
        plot = TelemetryPlot::create(app, two_trace_plot());
        // The callback writes to this fixture's counter, so the subscription is kept as a member
        // beside it.
        observed = app.observe(
            *plot, [this](const kui::Entity<TelemetryPlot>&, kui::App&) { ++notified; });
    }
    // Looks the trace up afresh on each call, so a test reads what the plot holds now; an index
    // out of range throws through at().
    const traces::ChannelTrace& trace(std::size_t index) {
        return plot->read(app).axes().at(0).traces.at(index);
    }
    // Runs the change inside an update of the plot and hands back its verdict. The callback fills
    // a local by reference, so it has to run before update returns; a default-constructed result
    // already means success.
    std::expected<void, application::ApplicationError> apply(const std::array<std::uint8_t, 16>& id,
                                                             TraceStyleChange change) {
        std::expected<void, application::ApplicationError> result;
        app.update(*plot, [&](TelemetryPlot& p, kui::Context<TelemetryPlot>& cx) {
            result = apply_trace_style(p, id, change, cx);
        });
        // Lets pending work finish first, so that the counter is up to date when the caller
        // compares it.
        test_app.run_until_parked();
        return result;
    }
};

TEST_F(StyleFixture, LooksWithinTheBoundsAreStoredInTheMatchingTraceOnly) {
    // The first two looks sit exactly on the limits, opacity 0 and 1 with radius 0.5 and 8, which
    // shows that both ends are included. The third lies inside them, and its 0.3 has no exact
    // float form, so the exact comparison below would also catch an opacity narrowed to float.
    const TraceStyleChange accepted[] = {
        {.fill_opacity = 0.0,
         .point_radius = 0.5F,
         .line_style = LineStyle::Points,
         .show_value = false},
        {.fill_opacity = 1.0,
         .point_radius = 8.0F,
         .line_style = LineStyle::Invisible,
         .show_value = true},
        {.fill_opacity = 0.3,
         .point_radius = 2.0F,
         .line_style = LineStyle::Dashed,
         .show_value = false},
    };
    const auto second_before = trace(1).style_snapshot();
    for (const TraceStyleChange& change : accepted) {
        // Taken anew for each look, so every accepted change must bring exactly one notification,
        // not merely some by the end.
        const int before = notified;
        ASSERT_TRUE(apply(trace(0).id(), change).has_value());
        EXPECT_EQ(trace(0).fill_opacity(), change.fill_opacity);
        EXPECT_EQ(trace(0).point_radius(), change.point_radius);
        EXPECT_EQ(trace(0).line_style(), change.line_style);
        EXPECT_EQ(trace(0).show_value(), change.show_value);
        EXPECT_EQ(notified, before + 1) << "the plot draws again";
    }
    // Compared only after all three looks, so a leak from any of them that lasts would show here.
    const auto second_after = trace(1).style_snapshot();
    EXPECT_EQ(second_after.line_style, second_before.line_style);
    EXPECT_EQ(second_after.fill_opacity, second_before.fill_opacity);
    EXPECT_EQ(second_after.show_value, second_before.show_value);
}

// Each refusal must give its own code and message, leave the trace's line style and value display
// as they were, and notify nobody.
TEST_F(StyleFixture, ARefusedLookOrAMissingTraceChangesNothing) {
    struct Case {
        const char* name;
        bool known_trace;
        double fill_opacity;
        float point_radius;
        application::ErrorCode code;
        const char* message;
    };
    // Each row but the second has a single thing wrong, so its message can have only one cause.
    // The second breaks both limits, NaN opacity and radius 9, and expects the opacity message:
    // opacity is checked first.
    const Case cases[] = {
        {"fill below 0", true, -0.01, 1.5F, application::ErrorCode::invalid_arguments,
         "Fill opacity must be between 0 and 1."},
        {"fill NaN, radius also wrong", true, nan, 9.0F, application::ErrorCode::invalid_arguments,
         "Fill opacity must be between 0 and 1."},
        {"fill infinite", true, inf, 1.5F, application::ErrorCode::invalid_arguments,
         "Fill opacity must be between 0 and 1."},
        {"radius below 0.5", true, 0.5, 0.49F, application::ErrorCode::invalid_arguments,
         "Point radius must be between 0.5 and 8."},
        {"radius NaN", true, 0.5, std::nanf(""), application::ErrorCode::invalid_arguments,
         "Point radius must be between 0.5 and 8."},
        {"trace gone", false, 0.5, 1.5F, application::ErrorCode::not_found,
         "Trace no longer exists."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = trace(0).style_snapshot();
        const int notified_before = notified;
        std::array<std::uint8_t, 16> id = trace(0).id();
        // Flipping all bits of the first byte of this copy, for example 0x2A to 0xD5, gives an id
        // that cannot equal the first trace's.
        if (!c.known_trace)
            id[0] ^= 0xFFU;
        // The value display is asked for as the opposite of the present one, so a change written
        // before the refusal would be visible.
        const auto result = apply(id, {.fill_opacity = c.fill_opacity,
                                       .point_radius = c.point_radius,
                                       .line_style = LineStyle::Dashed,
                                       .show_value = !before.show_value});
        // Has to stop the test here: reading error() from a result that holds success is
        // undefined.
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().code, c.code);
        EXPECT_EQ(result.error().message, c.message);
        EXPECT_EQ(trace(0).line_style(), before.line_style);
        EXPECT_EQ(trace(0).show_value(), before.show_value);
        EXPECT_EQ(notified, notified_before);
    }
}

}  // namespace
}  // namespace kelvanor::desk
