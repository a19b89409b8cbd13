// The tick step that leaves room for the labels: each candidate is tried against the widest
// label the axis would draw with it, measured in the window's axis font.

#include "kelvanor-desk/axis/axis_step_choice.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "kelvanor-desk/axis/axis_chart_painting.hpp"
#include "orsolt-ui/init.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"

namespace kelvanor::desk::axis {
namespace {

struct Blank {
    kui::AnyElement render(kui::Window&, kui::Context<Blank>&) { return kui::into_any(kui::div()); }
};

struct StepWindow {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    kui::WindowHandle handle;
    StepWindow() {
        orsolt::ui::init(app);
        handle =
            test_app.open_window<Blank>({300, 200}, [](kui::Window&, auto&) { return Blank{}; });
    }
    kui::Window& window() { return test_app.window(handle); }
    float width(const std::string& label) {
        return widest_axis_label_width({label}, window(), app);
    }
    std::optional<double> choose(double min, double max, float length, bool integer_only,
                                 std::optional<std::string> unit = std::nullopt) {
        AxisChart chart;
        chart.scale = {.domain_start = min, .domain_end = max};
        if (unit)
            chart.unit = kui::SharedString(*unit);
        return choose_axis_step(min, max, length, integer_only,
                                {.chart = chart, .window = window(), .app = app, .gap = gap});
    }
    static constexpr float gap = 2.0F;
};

// Over 0 to 100 the candidates are 1, 2, 5, 10, 20 and 50. Ticks 10 apart need a tenth of the
// length to hold "100" and a gap either side: one pixel less and the next candidate is taken.
// The unit rides on the last label, so it widens what every step must hold: "100 km/h" does not
// fit between ticks 20 apart either.
TEST(AxisStepChoice, TheFirstCandidateWhoseWidestLabelFitsIsTaken) {
    StepWindow w;
    const float hundred = w.width("100");
    const float with_unit = w.width("100 km/h");
    ASSERT_GT(hundred, 0.0F);
    ASSERT_GT(with_unit, hundred);
    const float tenth_fits = 10.0F * (2.0F * StepWindow::gap + hundred);
    const float tenth_fits_with_unit = 10.0F * (2.0F * StepWindow::gap + with_unit);
    struct Case {
        const char* name;
        float length;
        std::optional<std::string> unit;
        double step;
    };
    const Case cases[] = {
        {"just room for steps of 10", tenth_fits + 1.0F, std::nullopt, 10.0},
        {"a pixel short of it", tenth_fits - 1.0F, std::nullopt, 20.0},
        {"the unit needs more room", tenth_fits + 1.0F, "km/h", 50.0},
        {"with room for the unit", tenth_fits_with_unit + 1.0F, "km/h", 10.0},
        {"a long axis takes the densest", 100.0F * (2.0F * StepWindow::gap + hundred) + 10.0F,
         std::nullopt, 1.0},
        {"nothing fits: the base step", 1.0F, std::nullopt, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(w.choose(0, 100, c.length, false, c.unit), c.step);
    }
}

TEST(AxisStepChoice, WholeStepsAndSpansWithoutAStep) {
    StepWindow w;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(w.choose(0, 1, 1.0F, true), 1.0) << "the base 0.1 raised to a whole step";
    EXPECT_EQ(w.choose(0, 1, 1.0F, false), 0.1) << "the base step";
    EXPECT_EQ(w.choose(0, 1, 10'000.0F, true), 1.0) << "no candidate below one";
    EXPECT_EQ(w.choose(5, -5, 10'000.0F, false), 0.1) << "bounds in either order";
    const std::initializer_list<std::pair<double, double>> stepless = {
        {3.0, 3.0}, {0.0, nan}, {-inf, 1.0}, {0.0, inf}};
    for (const auto& [min, max] : stepless)
        EXPECT_FALSE(w.choose(min, max, 500.0F, false)) << min << " to " << max;
}

}  // namespace
}  // namespace kelvanor::desk::axis
