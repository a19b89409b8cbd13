// What an events widget draws when no event matches.

#include <gtest/gtest.h>

#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/events/events_widget.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "orsolt-ui/theme/theme_roles.hpp"
#include "support/root_window.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;

// Body text of the kit (T1) in the muted colour.
TEST(EventsWidgetView, NoMatchingEventsIsMutedBodyText) {
    testing::RootWindow w;
    // The widget is created with default settings and no outing is loaded here, so it has no event
    // to list and draws its empty text.
    const auto widget = EventsWidget::create(w.app, {});
    open_form_dialog(
        [widget](kui::Window&, kui::App&) {
            DialogForm form;
            form.title = "Events";
            form.children.push_back(kui::into_any(kui::to_any_view(widget)));
            return form;
        },
        w.window, w.app);
    w.settle();
    // Points into the window's scene, so the checks below run without drawing the window again in
    // between.
    const kui::TextPrimitive* empty = nullptr;
    for (const auto* line : w.window.scene().all<kui::TextPrimitive>())
        if (line->line.text() == "No matching events")
            empty = line;
    ASSERT_NE(empty, nullptr);
    // The font and colour are read from the first run, so there has to be one before front() is
    // called.
    ASSERT_FALSE(empty->line.runs().empty());
    const design::TypeSpec t1 = design::design_type_spec(design::TypeRole::T1);
    // Turns the role's design pixels into pixels of this window, so the comparison holds at
    // whatever root size the window uses.
    const float scale = w.window.rem_size() / design::design_px_per_rem;
    EXPECT_EQ(empty->line.runs().front().font.weight.value, static_cast<int>(t1.weight));
    // Size and line height are floating-point results of scaling and get a small tolerance; weight
    // and colour have to match exactly.
    EXPECT_NEAR(empty->line.font_size(), t1.size_px * scale, 0.1F);
    EXPECT_NEAR(empty->line_height, t1.line_height_px * scale, 0.5F);
    EXPECT_EQ(empty->line.runs().front().color,
              orsolt::ui::theme_muted(orsolt::ui::Theme::global(w.app)));
}

}  // namespace
}  // namespace kelvanor::desk
