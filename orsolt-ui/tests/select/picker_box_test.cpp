// The field box and popup panel that the select and the combobox share: the field's border
// without its own appearance, and the footer's padding.
#include "orsolt-ui/combobox/combobox.hpp"
#include "orsolt-ui/select/select_element.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <tuple>

namespace orsolt::ui {
namespace {

// A select and a combobox whose popup carries a footer: a small box in a colour of its own.
struct Pickers {
    kui::Entity<SelectState> select;
    kui::Entity<ComboboxState> combo;
    bool appearance = true;

    kui::AnyElement render(kui::Window&, kui::Context<Pickers>&) {
        SelectElement field{select, "field"};
        field.appearance = appearance;
        ComboboxOptions options;
        options.render_footer = std::make_shared<const ComboboxFooterRenderer>([](kui::Window&,
                                                                                  kui::App&) {
            return kui::into_any(kui::div().w(kui::px(30)).h(kui::px(10)).bg(kui::rgb(0x00ff00)));
        });
        return kui::into_any(
            kui::div()
                .size_full()
                .flex()
                .flex_row()
                .gap(kui::px(20))
                .p(kui::px(10))
                .child(kui::div().w(kui::px(200)).child(std::move(field)))
                .child(kui::div().w(kui::px(200)).child(Combobox{combo, std::nullopt, options})));
    }
};

struct PickerWindow {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    kui::WindowHandle handle;
    std::optional<kui::Entity<Pickers>> view;

    PickerWindow() {
        init(app);
        kui::WindowOptions options;
        options.size = {480, 360};
        handle = *app.open_window(options, [&](kui::Window& w, kui::App& a) {
            auto select = a.new_entity<SelectState>([&](kui::Context<SelectState>& cx) {
                return SelectState::make({"Fill", "Square"}, std::nullopt, w, cx);
            });
            auto combo = a.new_entity<ComboboxState>([&](ComboboxState::Cx& cx) {
                return ComboboxState::make({"Speed", "Brake"}, {}, w, cx);
            });
            view = a.new_entity_with(Pickers{select, combo});
            return kui::to_any_view(*view);
        });
        settle();
    }
    kui::Window& window() { return test_app.window(handle); }
    const Pickers& v() { return app.read(*view); }
    void settle() {
        for (int i = 0; i < 2; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
    void click(kui::Point p) {
        test_app.simulate_mouse_down(handle, p);
        test_app.simulate_mouse_up(handle, p);
        settle();
    }
    // The bordered box drawn at these bounds (recorded to the pixel).
    std::optional<kui::QuadPrimitive> box_at(kui::Bounds b) {
        for (const kui::QuadPrimitive* q : window().scene().all<kui::QuadPrimitive>())
            if (std::abs(q->bounds.left() - b.left()) < 0.5F &&
                std::abs(q->bounds.top() - b.top()) < 0.5F &&
                std::abs(q->bounds.size.width - b.size.width) < 0.5F && q->border_widths.top > 0)
                return *q;
        return std::nullopt;
    }
};

// The field's own border is clear with or without its appearance; only the focus ring colours
// it then.
TEST(PickerBox, WithoutItsAppearanceTheFieldKeepsAClearBorder) {
    PickerWindow w;
    const kui::Bounds field = w.app.read(w.v().select).bounds;
    auto with_appearance = w.box_at(field);
    ASSERT_TRUE(with_appearance);
    EXPECT_EQ(with_appearance->border_color, design::design_color("transparent"));
    w.app.update(*w.view, [](Pickers& p, kui::Context<Pickers>& cx) {
        p.appearance = false;
        cx.notify();
    });
    w.settle();
    auto plain = w.box_at(w.app.read(w.v().select).bounds);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->border_color, kui::Hsla{});
    EXPECT_FALSE(plain->background.has_value() && plain->background->a > 0) << "no fill of its own";
    w.window().focus(w.app.read(w.v().select).focus_handle);
    w.settle();
    auto focused = w.box_at(w.app.read(w.v().select).bounds);
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->border_color, design::design_color("primary")) << "the focus ring";
}

// The recorded bounds are the field box's own, border included, at any root size: the popup's
// automatic width is taken from them. Closed and unfocused, the border is drawn in its quiet
// colour but is as wide as the focus ring.
TEST(PickerBox, TheRecordedBoundsAreTheFieldBoxAtAnyRootSize) {
    for (const float rem : {10.F, 14.F, 18.F}) {
        PickerWindow w;
        w.window().set_rem_size(rem);
        w.window().refresh();
        w.settle();
        const float height = 32.F / 14 * rem;  // the "control" height
        const kui::Bounds select = w.app.read(w.v().select).bounds;
        const kui::Bounds combo = w.app.read(w.v().combo).bounds;
        for (const auto& [name, recorded, left] :
             {std::tuple{"select", select, 10.F}, std::tuple{"combobox", combo, 230.F}}) {
            EXPECT_NEAR(recorded.left(), left, 0.01) << name << " at " << rem;
            EXPECT_NEAR(recorded.top(), 10, 0.01) << name << " at " << rem;
            EXPECT_NEAR(recorded.size.width, 200, 0.01) << name << " at " << rem;
            EXPECT_NEAR(recorded.size.height, height, 0.01) << name << " at " << rem;
        }
    }
}

TEST(PickerBox, TheFooterIsPaddedAboveAndBelowOnly) {
    PickerWindow w;
    w.click(w.app.read(w.v().combo).bounds.center());
    ASSERT_TRUE(w.app.read(w.v().combo).open);
    std::optional<kui::Bounds> footer;
    for (const kui::QuadPrimitive* q : w.window().scene().all<kui::QuadPrimitive>())
        if (q->background && *q->background == kui::rgb(0x00ff00))
            footer = q->bounds;
    ASSERT_TRUE(footer);
    // The footer's box: the bordered quad just above the footer, as wide as the panel.
    std::optional<kui::Bounds> box;
    for (const kui::QuadPrimitive* q : w.window().scene().all<kui::QuadPrimitive>())
        if (q->border_widths.top > 0 && q->border_widths.bottom == 0 &&
            q->bounds.top() <= footer->top() && q->bounds.bottom() >= footer->bottom())
            box = q->bounds;
    ASSERT_TRUE(box);
    const float px = w.window().rem_size() / 14;
    EXPECT_NEAR(footer->left() - box->left(), 0, 0.01) << "no padding at the sides";
    EXPECT_NEAR(footer->top() - box->top(), (1 + 4) * px, 0.01) << "below the 1 px border";
    EXPECT_NEAR(box->bottom() - footer->bottom(), 4 * px, 0.01);
}

}  // namespace
}  // namespace orsolt::ui
