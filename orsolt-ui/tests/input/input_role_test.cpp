// What assistive technology and the keyboard learn of a text field: a field of one line is a
// text input, one that holds several lines (a text area of two rows or more, a code editor) a
// multi-line one, unless its owner names the role; Tab reaches fields in the order their owners
// give them.

#include "input/input_fixture.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace orsolt::ui {
namespace {

using testing::InputWindow;

std::vector<kui::AccessRole> field_roles(const kui::Window& window) {
    std::vector<kui::AccessRole> roles;
    for (const auto& node : window.access_nodes())
        if (node.info.role == kui::AccessRole::text_input ||
            node.info.role == kui::AccessRole::multi_line_text_input)
            roles.push_back(node.info.role);
    return roles;
}

TEST(InputRole, AFieldOfSeveralLinesIsAnnouncedAsAMultiLineTextInput) {
    struct Case {
        const char* name;
        InputWindow::Shape shape;
        kui::AccessRole role;
    };
    const Case cases[] = {
        {"one line", [](InputState s) { return std::move(s).default_value("lap"); },
         kui::AccessRole::text_input},
        {"a text area of one row", [](InputState s) { return std::move(s).multi_line(1, 1, 1); },
         kui::AccessRole::text_input},
        {"a text area of three rows",
         [](InputState s) { return std::move(s).multi_line(3, 3, 6).default_value("a\nb"); },
         kui::AccessRole::multi_line_text_input},
        {"a code editor", [](InputState s) { return std::move(s).code_editor("lua"); },
         kui::AccessRole::multi_line_text_input},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputWindow w;
        w.open(c.shape);
        EXPECT_EQ(field_roles(w.window()), std::vector<kui::AccessRole>{c.role});
    }
}

TEST(InputRole, AnOwnersRoleIsAnnouncedInPlaceOfTheFieldsOwn) {
    InputWindow w;
    w.open(
        [](InputState s) { return s; },
        [](kui::Entity<InputState> s) {
            return kui::into_any(kui::div()
                                     .p(kui::px(10))
                                     .child(Input(std::move(s)).role(kui::AccessRole::combo_box)));
        });
    std::size_t combo_boxes = 0;
    for (const auto& node : w.window().access_nodes())
        combo_boxes += node.info.role == kui::AccessRole::combo_box ? 1 : 0;
    EXPECT_EQ(combo_boxes, 1U);
    EXPECT_TRUE(field_roles(w.window()).empty());
}

// Two fields, the lower one first in tab order.
struct TwoFields {
    std::optional<kui::Entity<InputState>> upper;
    std::optional<kui::Entity<InputState>> lower;
    bool upper_disabled = false;
    kui::AnyElement render(kui::Window&, kui::Context<TwoFields>&) {
        return kui::into_any(kui::div()
                                 .flex()
                                 .flex_col()
                                 .child(Input(*upper).tab_index(2).disabled(upper_disabled))
                                 .child(Input(*lower).tab_index(1)));
    }
};

// A disabled field is reached too: its text can still be selected and copied.
TEST(InputRole, TabReachesFieldsInTheOrderTheirOwnersGiveDisabledOnesToo) {
    for (const bool upper_disabled : {false, true}) {
        SCOPED_TRACE(upper_disabled);
        kui::TestApp t;
        kui::App& app = t.app();
        init(app);
        const kui::WindowHandle handle =
            t.open_window<TwoFields>({300, 200}, [&](kui::Window& w, kui::Context<TwoFields>&) {
                const auto make = [&] {
                    return app.new_entity<InputState>(
                        [&](kui::Context<InputState>& cx) { return InputState::make(w, cx); });
                };
                return TwoFields{
                    .upper = make(), .lower = make(), .upper_disabled = upper_disabled};
            });
        t.draw(handle);
        const TwoFields held = app.read(*t.window(handle).root().downcast<TwoFields>());
        kui::Window& window = t.window(handle);
        window.focus_next();
        t.draw(handle);
        EXPECT_TRUE(app.read(*held.lower).focus_handle.is_focused(window))
            << "the lower field first";
        window.focus_next();
        t.draw(handle);
        EXPECT_TRUE(app.read(*held.upper).focus_handle.is_focused(window));
        EXPECT_EQ(app.read(*held.upper).disabled, upper_disabled);
    }
}

// Each render hands the state its own settings: one that no longer sets `disabled` or an
// alignment leaves the field enabled and left-aligned, and the alignment may come from the
// owner's style.
TEST(InputRole, EachRenderHandsTheStateItsOwnSettings) {
    struct Look {
        bool disabled = false;
        kui::StyleRefinement style;
    };
    Look look;
    InputWindow w;
    w.open([](InputState s) { return std::move(s).default_value("12.5"); },
           [&look](kui::Entity<InputState> s) {
               return kui::into_any(
                   kui::div().child(Input(std::move(s)).style(look.style).disabled(look.disabled)));
           });
    EXPECT_FALSE(w.s().disabled);
    EXPECT_EQ(w.s().text_align, 0);
    look = {.disabled = true, .style = kui::StyleRefinement().text_right()};
    w.draw();
    EXPECT_TRUE(w.s().disabled);
    EXPECT_EQ(w.s().text_align, 2);
    look = {};
    w.draw();
    EXPECT_FALSE(w.s().disabled);
    EXPECT_EQ(w.s().text_align, 0);
}

}  // namespace
}  // namespace orsolt::ui
