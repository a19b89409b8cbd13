// The measuring step of select fields sized to their widest text, against the text as a window
// draws it in the body type.

#include "kelvanor-desk/components/form_fields/widest_label_width.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {
namespace {

// Compares the measured width of a label with the width of the same text drawn in a window, then
// checks how that width combines with one carried in. The fixture draws a single text in type role
// T1 at a chosen rem size, and the drawn width is read from the scene. Measuring and drawing use
// the same window, so both work from one rem size.
constexpr const char* shown = "Select a channel";

struct BodyText {
    kui::AnyElement render(kui::Window&, kui::Context<BodyText>&) {
        auto text = kui::div();
        orsolt::ui::design::apply_type_spec(std::move(text), orsolt::ui::design::TypeRole::T1);
        text.child(kui::text(shown));
        return kui::into_any(std::move(text));
    }
};

struct MeasuringWindow {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    kui::WindowHandle handle{};
    explicit MeasuringWindow(float rem) {
        orsolt::ui::init(app);
        kui::WindowOptions options;
        options.size = {400, 100};
        handle = *app.open_window(options, [](kui::Window&, kui::App& a) {
            return kui::to_any_view(
                a.new_entity<BodyText>([](kui::Context<BodyText>&) { return BodyText{}; }));
        });
        // Set before the draw below, so that the frame being read is laid out at this size.
        window().set_rem_size(rem);
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    kui::Window& window() { return test_app.window(handle); }
    float drawn_width() {
        for (const kui::TextPrimitive* text : window().scene().all<kui::TextPrimitive>())
            if (text->line.text() == shown)
                return text->line.width();
        // No drawn text can have this width, so the caller's check for more than 0 turns a missing
        // text into a failure.
        return -1.0F;
    }
};

TEST(WidestLabelWidth, TheTextIsMeasuredAsTheWindowDrawsItInTheBodyType) {
    // With two rem sizes, a measurement that ignored the window's own size could not follow the
    // drawn text in both passes.
    for (const float rem : {14.0F, 16.0F}) {
        MeasuringWindow w(rem);
        const float drawn = w.drawn_width();
        ASSERT_GT(drawn, 0.0F);
        EXPECT_FLOAT_EQ(widest_label_width(0.0F, shown, w.window(), w.app), drawn) << rem;
    }
}

TEST(WidestLabelWidth, TheWiderOfTheWidthSoFarAndTheTextWins) {
    MeasuringWindow w(14.0F);
    const float text = widest_label_width(0.0F, shown, w.window(), w.app);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float so_far;
        float expected;
    };
    // If the text measured 100, a width so far of 140 would stay 140, while 60, 100 and negative
    // zero would all give 100.
    for (const Case c : {Case{text + 40.0F, text + 40.0F}, Case{text - 40.0F, text},
                         Case{text, text}, Case{-0.0F, text}}) {
        EXPECT_EQ(widest_label_width(c.so_far, shown, w.window(), w.app), c.expected) << c.so_far;
    }
    // NaN is unequal even to itself, so it cannot join the table above. A plain maximum keeps or
    // drops it depending on the order of its arguments, which this pins down.
    EXPECT_TRUE(std::isnan(widest_label_width(nan, shown, w.window(), w.app)))
        << "a width so far that is no number stays in sight";
    EXPECT_EQ(widest_label_width(12.0F, "", w.window(), w.app), 12.0F);
}

}  // namespace
}  // namespace kelvanor::desk
