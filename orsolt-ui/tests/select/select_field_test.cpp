// The select's field and popup on a real window: what the field shows as the highlight moves,
// the clear button, and presses outside the popup.
#include "orsolt-ui/select/select_element.hpp"

#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/state/global_state.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orsolt::ui {
namespace {

struct FieldView {
    kui::Entity<SelectState> select;
    bool cleanable = false;
    bool disabled = false;
    // The select stands in an 80 px high box that centres what it holds.
    bool in_tall_box = false;
    std::optional<kui::SharedString> placeholder = std::nullopt;
    int parent_clicks = 0;
    // What reached the box beside the select, in turn.
    std::vector<std::string> beside = {};
    std::vector<SelectEvent> events = {};
    kui::Subscription sub = {};

    kui::AnyElement render(kui::Window&, kui::Context<FieldView>& cx) {
        auto weak = cx.weak_entity();
        SelectElement element{select, "field"};
        element.cleanable = cleanable;
        element.disabled = disabled;
        element.placeholder = placeholder;
        auto holder = kui::div();
        holder.w(kui::px(200));
        if (in_tall_box)
            holder.h(kui::px(80)).flex().items_center();
        return kui::into_any(
            kui::div()
                .size_full()
                .p(kui::px(10))
                .on_click([weak](const kui::ClickEvent&, kui::Window&, kui::App& app) {
                    (void)app.update(weak, [](FieldView& v, auto&) { ++v.parent_clicks; });
                })
                .child(std::move(holder).child(std::move(element)))
                .child(beside_box(weak)));
    }

    // A box right of the popup's place that notes each pointer event it hears.
    static kui::Div beside_box(kui::WeakEntity<FieldView> weak) {
        auto note = [weak](const char* what) {
            return [weak, what](const auto&, kui::Window&, kui::App& app) {
                (void)app.update(weak, [&](FieldView& v, auto&) { v.beside.push_back(what); });
            };
        };
        return kui::div()
            .id("beside")
            .absolute()
            .left(kui::px(300))
            .top(kui::px(100))
            .w(kui::px(80))
            .h(kui::px(80))
            .on_hover([weak](bool over, kui::Window&, kui::App& app) {
                (void)app.update(weak, [&](FieldView& v, auto&) {
                    v.beside.push_back(over ? "hovered" : "left");
                });
            })
            .on_scroll_wheel(note("wheel"))
            .capture_any_mouse_down(note("press seen"))
            .on_mouse_down(kui::MouseButton::left, note("pressed"))
            .on_mouse_up(kui::MouseButton::left, note("released"))
            .on_click(note("clicked"));
    }
};

struct FieldWindow {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    kui::WindowHandle handle;
    std::optional<kui::Entity<FieldView>> view;

    explicit FieldWindow(std::optional<IndexPath> initial) {
        init(app);
        kui::WindowOptions options;
        options.size = {400, 360};
        handle = *app.open_window(options, [&](kui::Window& w, kui::App& a) {
            auto select = a.new_entity<SelectState>([&](kui::Context<SelectState>& cx) {
                return SelectState::make({"Fill", "Square", "4:3", "16:9"}, initial, w, cx);
            });
            view = a.new_entity_with(FieldView{select});
            a.update(*view, [&](FieldView& v, kui::Context<FieldView>& cx) {
                v.sub = cx.subscribe<SelectEvent>(
                    select, [](FieldView& v, const kui::Entity<SelectState>&, const SelectEvent& e,
                               kui::Context<FieldView>&) { v.events.push_back(e); });
            });
            return kui::to_any_view(*view);
        });
        settle();
    }
    kui::Window& window() { return test_app.window(handle); }
    const FieldView& v() { return app.read(*view); }
    const SelectState& state() { return app.read(v().select); }
    void settle() {
        for (int i = 0; i < 2; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
    void key(const char* keystroke) {
        test_app.simulate_keystroke(handle, keystroke);
        settle();
    }
    void click(kui::Point p) {
        test_app.simulate_mouse_down(handle, p);
        test_app.simulate_mouse_up(handle, p);
        settle();
    }
    void click_field() { click(state().bounds.center()); }
    void change(auto f) {
        app.update(*view, [&](FieldView& v, kui::Context<FieldView>& cx) {
            f(v);
            cx.notify();
        });
        settle();
    }
    // The text the field itself shows: the line drawn inside its bounds.
    std::string field_text() {
        kui::Bounds b = state().bounds;
        for (const kui::TextPrimitive* line : window().scene().all<kui::TextPrimitive>())
            if (line->origin.y >= b.top() && line->origin.y < b.bottom() &&
                line->origin.x >= b.left() && line->origin.x < b.right())
                return std::string(line->line.text());
        return "";
    }
    // Where the line of text is drawn below the field (in the open popup), if it is.
    std::optional<kui::Point> popup_row(std::string_view text) {
        test_app.draw(handle);
        for (const kui::TextPrimitive* line : window().scene().all<kui::TextPrimitive>())
            if (line->line.text() == text && line->origin.y > state().bounds.bottom())
                return kui::Point{line->origin.x + 2, line->origin.y + line->line_height / 2};
        return std::nullopt;
    }
    bool icon_drawn(std::string_view path) { return drawn_icon(path) != nullptr; }
    const kui::SvgPrimitive* drawn_icon(std::string_view path) {
        for (const kui::SvgPrimitive* icon : window().scene().all<kui::SvgPrimitive>())
            if (icon->path.str() == path)
                return icon;
        return nullptr;
    }
};

TEST(SelectField, ShowsThePlaceholderOrTheHighlightedRowAsItMoves) {
    FieldWindow w(std::nullopt);
    EXPECT_EQ(w.field_text(), "Please select");
    w.change([](FieldView& v) { v.placeholder = kui::SharedString("Don't show"); });
    EXPECT_EQ(w.field_text(), "Don't show");
    w.click_field();
    ASSERT_TRUE(w.state().open);
    struct Step {
        const char* key;
        const char* shown;
    };
    // The field follows the arrows, wrapping at both ends.
    for (Step step : {Step{"down", "Fill"}, Step{"up", "16:9"}, Step{"up", "4:3"},
                      Step{"down", "16:9"}, Step{"down", "Fill"}}) {
        w.key(step.key);
        EXPECT_EQ(w.field_text(), step.shown) << step.key;
    }
    EXPECT_TRUE(w.v().events.empty()) << "moving the highlight chooses nothing";
    w.key("escape");
    EXPECT_EQ(w.field_text(), "Don't show") << "a dismissal puts the highlight back";
    EXPECT_TRUE(w.v().events.empty()) << "escape chooses nothing";
}

TEST(SelectField, APressOutsideClosesThePopupAndIsUsedUp) {
    FieldWindow w(IndexPath{.row = 1});
    w.click_field();
    ASSERT_TRUE(w.state().open);
    EXPECT_EQ(w.v().parent_clicks, 0);
    w.click({380, 340});
    EXPECT_FALSE(w.state().open);
    EXPECT_TRUE(w.v().events.empty()) << "a dismissal chooses nothing";
    EXPECT_EQ(GlobalState::global(w.app).open_popups.size(), 0u);
    EXPECT_EQ(w.window().focused(), w.state().focus_handle);
    EXPECT_EQ(w.v().parent_clicks, 0) << "the press reached nothing beneath";
    // A press on the field of an open select closes it and does not open it again.
    w.click_field();
    ASSERT_TRUE(w.state().open);
    w.click_field();
    EXPECT_FALSE(w.state().open);
    EXPECT_EQ(w.field_text(), "Square");
}

// Beside the open popup the page still takes the hover, the wheel and the release; a press
// there closes the popup and stops in the capture phase, so it reaches the page as neither a
// press nor a click (a capture listener laid out before the popup has heard it by then).
TEST(SelectField, BesideAnOpenPopupOnlyThePressIsThePopups) {
    FieldWindow w(IndexPath{.row = 1});
    w.click_field();
    ASSERT_TRUE(w.state().open);
    const kui::Point beside{340, 140};
    w.test_app.simulate_mouse_move(w.handle, beside);
    w.window().dispatch_scroll_wheel({beside, kui::ScrollDelta::pixels({0, -20}), {}});
    w.settle();
    EXPECT_EQ(w.v().beside, (std::vector<std::string>{"hovered", "wheel"}));
    w.test_app.simulate_mouse_down(w.handle, beside);
    w.settle();
    EXPECT_FALSE(w.state().open);
    w.test_app.simulate_mouse_up(w.handle, beside);
    w.settle();
    EXPECT_EQ(w.v().beside,
              (std::vector<std::string>{"hovered", "wheel", "press seen", "released"}));
    EXPECT_EQ(w.v().parent_clicks, 0);
    EXPECT_FALSE(w.state().open);
}

// A click on an option of the open popup chooses it, as Enter on the highlighted row does.
TEST(SelectField, AClickOnAnOptionChoosesItAndClosesThePopup) {
    FieldWindow w(IndexPath{.row = 0});
    w.click_field();
    ASSERT_TRUE(w.state().open);
    const auto option = w.popup_row("4:3");
    ASSERT_TRUE(option.has_value()) << "the popup lists 4:3";
    w.click(*option);
    EXPECT_FALSE(w.state().open);
    EXPECT_EQ(w.field_text(), "4:3");
    ASSERT_EQ(w.v().events.size(), 1u) << "one event for one confirmation";
    EXPECT_EQ(w.v().events.back().values, std::vector<kui::SharedString>{"4:3"});
    EXPECT_EQ(w.v().parent_clicks, 0) << "the click reached nothing beneath";
}

TEST(SelectField, TheClearButtonReplacesTheChevronWhileARowIsHighlighted) {
    FieldWindow w(IndexPath{.row = 2});
    EXPECT_TRUE(w.icon_drawn("icons/figma-chevron-down.svg"));
    w.change([](FieldView& v) { v.cleanable = true; });
    EXPECT_TRUE(w.icon_drawn("icons/circle-x.svg"));
    EXPECT_FALSE(w.icon_drawn("icons/figma-chevron-down.svg"));
    // The clear button sits at the field's right end.
    kui::Bounds b = w.state().bounds;
    kui::Point button{0, 0};
    for (const kui::SvgPrimitive* icon : w.window().scene().all<kui::SvgPrimitive>())
        if (icon->path.str() == "icons/circle-x.svg")
            button = icon->bounds.center();
    ASSERT_GT(button.x, b.left());
    w.click(button);
    EXPECT_FALSE(w.state().open) << "clearing neither opens nor closes";
    EXPECT_TRUE(w.state().selected_values.empty());
    EXPECT_EQ(w.field_text(), "Please select");
    EXPECT_TRUE(w.icon_drawn("icons/figma-chevron-down.svg"));
    EXPECT_EQ(w.v().parent_clicks, 0);
    ASSERT_EQ(w.v().events.size(), 1u) << "the owner is told once";
    EXPECT_TRUE(w.v().events[0].values.empty()) << "a confirmation without a value";
}

// A select made on a row past its items shows the placeholder, yet the row stands in its list,
// so a cleanable one offers to clear it.
TEST(SelectField, ARowPastTheItemsShowsThePlaceholderAndTheClearButton) {
    FieldWindow w(IndexPath{.row = 9});
    EXPECT_EQ(w.field_text(), "Please select");
    EXPECT_TRUE(w.state().selected_values.empty());
    EXPECT_TRUE(w.icon_drawn("icons/figma-chevron-down.svg"));
    w.change([](FieldView& v) { v.cleanable = true; });
    EXPECT_EQ(w.field_text(), "Please select");
    EXPECT_TRUE(w.icon_drawn("icons/circle-x.svg"));
    EXPECT_FALSE(w.icon_drawn("icons/figma-chevron-down.svg"));
}

// A disabled select shows its clear button in the disabled colour, and a click on it clears
// nothing, opens nothing and reaches nothing beneath.
TEST(SelectField, ADisabledSelectShowsItsClearButtonDisabled) {
    FieldWindow w(IndexPath{.row = 1});
    w.change([](FieldView& v) {
        v.cleanable = true;
        v.disabled = true;
    });
    const kui::SvgPrimitive* clear = w.drawn_icon("icons/circle-x.svg");
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->color, design::design_color("disabled_foreground"));
    const kui::Point at = clear->bounds.center();
    w.test_app.simulate_mouse_move(w.handle, at);
    w.settle();
    // Under the pointer it takes no hover fill: only the field box lies beneath the glyph.
    for (const kui::QuadPrimitive* quad : w.window().scene().all<kui::QuadPrimitive>()) {
        const bool under_glyph =
            quad->bounds.contains(at) && quad->bounds.size.width < w.state().bounds.size.width;
        EXPECT_FALSE(under_glyph && quad->background && quad->background->a > 0) << "hover fill";
    }
    w.click(at);
    EXPECT_EQ(w.field_text(), "Square");
    EXPECT_FALSE(w.state().open);
    EXPECT_TRUE(w.v().events.empty());
    EXPECT_EQ(w.v().parent_clicks, 0);
    // Once enabled again the same button is drawn in the field's foreground.
    w.change([](FieldView& v) { v.disabled = false; });
    clear = w.drawn_icon("icons/circle-x.svg");
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->color, design::design_color("foreground"));
}

// The select fills the box it is given, so its field sits at the box's top even where the box
// centres what it holds.
TEST(SelectField, TheSelectFillsItsBoxWithTheFieldAtTheTop) {
    FieldWindow w(std::nullopt);
    w.change([](FieldView& v) { v.in_tall_box = true; });
    EXPECT_NEAR(w.state().bounds.origin.y, 10, 0.5);
}

TEST(SelectField, ThePopupIsTwoFourteenthsOfTheRootWiderThanTheField) {
    FieldWindow w(std::nullopt);
    w.click_field();
    ASSERT_TRUE(w.state().open);
    float field = w.state().bounds.size.width;
    EXPECT_FLOAT_EQ(field, 200);
    float wider = 2.f / 14 * w.window().rem_size();
    // The panel's background is the one quad of its width.
    bool found = false;
    for (const kui::QuadPrimitive* quad : w.window().scene().all<kui::QuadPrimitive>())
        found = found || std::abs(quad->bounds.size.width - (field + wider)) < 0.01f;
    EXPECT_TRUE(found);
}

// The highlight lies across the whole row of the popup, not only under the option's text.
TEST(SelectField, TheHighlightedOptionIsLitAcrossThePopup) {
    for (const std::optional<IndexPath> highlighted :
         {std::optional(IndexPath{.row = 0}), std::optional(IndexPath{.row = 3})}) {
        FieldWindow w(highlighted);
        w.click_field();
        ASSERT_TRUE(w.state().open);
        const std::string text = highlighted->row == 0 ? "Fill" : "16:9";
        const auto row = w.popup_row(text);
        ASSERT_TRUE(row.has_value());
        const kui::QuadPrimitive* lit = nullptr;
        for (const kui::QuadPrimitive* quad : w.window().scene().all<kui::QuadPrimitive>())
            if (quad->background == design::design_color("selected") && quad->bounds.contains(*row))
                lit = quad;
        ASSERT_NE(lit, nullptr) << text << " is highlighted";
        EXPECT_GT(lit->bounds.size.width, 0.9F * w.state().bounds.size.width) << text;
    }
}

// The field and its popup follow the person's root size: the field's border, the panel's gap
// below it and the panel's border are fourteenths of the root. The field casts no shadow (the
// theme's field shadows are off) and the panel is drawn on the popover background, "app".
TEST(SelectField, TheFieldAndPopupScaleWithTheRootAndThePanelTakesThePopoverBackground) {
    for (const float root : {14.F, 18.F}) {
        SCOPED_TRACE(root);
        FieldWindow w(std::nullopt);
        w.window().set_rem_size(root);
        w.settle();
        w.click_field();
        ASSERT_TRUE(w.state().open);
        const kui::Bounds field = w.state().bounds;
        const kui::QuadPrimitive* box = nullptr;
        const kui::QuadPrimitive* panel = nullptr;
        for (const kui::QuadPrimitive* quad : w.window().scene().all<kui::QuadPrimitive>()) {
            if (std::abs(quad->bounds.size.width - field.size.width) < 0.01F &&
                std::abs(quad->bounds.origin.y - field.origin.y) < 0.01F)
                box = quad;
            if (std::abs(quad->bounds.size.width - (field.size.width + 2.F / 14 * root)) < 0.01F)
                panel = quad;
        }
        ASSERT_NE(box, nullptr);
        ASSERT_NE(panel, nullptr);
        EXPECT_FLOAT_EQ(box->border_widths.top, root / 14) << "the focus border while open";
        EXPECT_NEAR(panel->bounds.origin.y - field.bottom(), 6.F / 14 * root, 0.01F);
        EXPECT_FLOAT_EQ(panel->border_widths.left, root / 14);
        ASSERT_TRUE(panel->background.has_value());
        EXPECT_EQ(*panel->background, design::design_color("app"));
        for (const kui::ShadowPrimitive* shadow : w.window().scene().all<kui::ShadowPrimitive>())
            EXPECT_NE(shadow->bounds.origin.y, field.origin.y) << "no shadow under the field";
    }
}

}  // namespace
}  // namespace orsolt::ui
