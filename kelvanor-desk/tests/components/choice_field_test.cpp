#include "kelvanor-desk/components/form_fields/choice_field.hpp"

#include "orsolt-ui/init.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

// A settings form with one choice field whose value the form keeps.
struct Form {
    std::vector<kui::SharedString> choices = {"Left", "Right", "Both"};
    kui::SharedString value = "Right";
    std::vector<std::string> changes = {};
    int frame = 0;

    kui::AnyElement render(kui::Window&, kui::Context<Form>& cx) {
        ++frame;
        auto weak = cx.weak_entity();
        int made_in = frame;
        ChoiceField field{
            choices, "side", value, [weak, made_in](kui::SharedString text, kui::App& app) {
                (void)app.update(weak, [&](Form& f, kui::Context<Form>& c) {
                    f.changes.push_back(std::string(text.view()) + "@" + std::to_string(made_in));
                    f.value = text;
                    c.notify();
                });
            }};
        return kui::into_any(kui::div().size_full().p(kui::px(10)).child(std::move(field)));
    }
};

struct FormWindow {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    kui::WindowHandle handle;
    std::optional<kui::Entity<Form>> form;

    FormWindow() {
        orsolt::ui::init(app);
        kui::WindowOptions options;
        options.size = {400, 300};
        handle = *app.open_window(options, [&](kui::Window&, kui::App& a) {
            form = a.new_entity_with(Form{});
            return kui::to_any_view(*form);
        });
        settle();
    }
    kui::Window& window() { return test_app.window(handle); }
    const Form& f() { return app.read(*form); }
    void settle() {
        for (int i = 0; i < 2; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
    void key(const char* k) {
        test_app.simulate_keystroke(handle, k);
        settle();
    }
    void click(kui::Point p) {
        test_app.simulate_mouse_down(handle, p);
        test_app.simulate_mouse_up(handle, p);
        settle();
    }
    std::string field_text() {
        std::string first;
        float top = 1e9f;
        for (const kui::TextPrimitive* line : window().scene().all<kui::TextPrimitive>())
            if (line->origin.y < top) {
                top = line->origin.y;
                first = std::string(line->line.text());
            }
        return first;
    }
    void update(auto fn) {
        app.update(*form, [&](Form& form, kui::Context<Form>& cx) {
            fn(form);
            cx.notify();
        });
        settle();
    }
};

TEST(ChoiceField, ShowsTheFormsValueAndReportsAChoiceToTheFirstFramesHandler) {
    FormWindow w;
    EXPECT_EQ(w.field_text(), "Right");
    w.click({30, 25});
    w.key("down");
    EXPECT_EQ(w.field_text(), "Both");
    w.key("enter");
    ASSERT_EQ(w.f().changes, std::vector<std::string>{"Both@1"});
    EXPECT_EQ(w.field_text(), "Both");
    // The form changes its value itself: the field follows.
    w.update([](Form& f) { f.value = "Left"; });
    EXPECT_EQ(w.field_text(), "Left");
}

TEST(ChoiceField, NewChoicesReplaceTheOldAndAValueNotOfferedShowsThePlaceholder) {
    FormWindow w;
    w.update([](Form& f) { f.choices = {"Front", "Rear"}; });
    EXPECT_EQ(w.field_text(), "Please select");
    w.update([](Form& f) { f.value = "Rear"; });
    EXPECT_EQ(w.field_text(), "Rear");
    w.click({30, 25});
    w.key("up");
    EXPECT_EQ(w.field_text(), "Front") << "browsing is not undone by the next frame";
    w.key("enter");
    EXPECT_EQ(w.f().changes, std::vector<std::string>{"Front@1"});
}

// A form that tells its choices apart by place, as the add-widget dialogs do, and keeps a handle
// on the select behind its field once the field has one.
struct PlacedForm {
    std::size_t shown = 0;
    std::vector<std::size_t> picked = {};
    std::optional<kui::Entity<orsolt::ui::SelectState>> select = std::nullopt;
    int frame = 0;

    kui::AnyElement render(kui::Window& window, kui::Context<PlacedForm>& cx) {
        // From the second frame on, the field's state is the one the first frame kept.
        if (++frame > 1 && !select)
            if (auto* kept = window
                                 .element_state<std::shared_ptr<ChoiceFieldState>>(
                                     kui::ElementId("place"),
                                     [] { return std::shared_ptr<ChoiceFieldState>(); })
                                 .get())
                select = kept->select;
        auto weak = cx.weak_entity();
        ChoiceField field{.choices = {"Left", "Right", "Both"},
                          .id = "place",
                          .value = "",
                          .on_change = nullptr,
                          .value_position = shown,
                          .on_pick = [weak](std::size_t row, kui::App& app) {
                              (void)app.update(weak, [&](PlacedForm& f, auto& c) {
                                  f.picked.push_back(row);
                                  f.shown = row;
                                  c.notify();
                              });
                          }};
        return kui::into_any(kui::div().size_full().p(kui::px(10)).child(std::move(field)));
    }
};

// The desktop may draw a frame, still showing the old choice, between the confirm of a row and
// the moment the form hears of it: the confirmed row is still the one the form is told.
TEST(ChoiceField, AFrameDrawnBeforeTheConfirmIsHeardDoesNotUndoTheChoice) {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    orsolt::ui::init(app);
    std::optional<kui::Entity<PlacedForm>> form;
    kui::WindowOptions options;
    options.size = {400, 300};
    const kui::WindowHandle handle = *app.open_window(options, [&](kui::Window&, kui::App& a) {
        form = a.new_entity_with(PlacedForm{});
        return kui::to_any_view(*form);
    });
    for (int i = 0; i < 3; ++i) {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    const auto select = app.read(*form).select;
    ASSERT_TRUE(select) << "the field's select";
    test_app.simulate_mouse_down(handle, {30, 25});
    test_app.simulate_mouse_up(handle, {30, 25});
    test_app.run_until_parked();
    {
        kui::App::UpdateScope held(app);
        app.update(*select, [&](orsolt::ui::SelectState& s, auto& cx) {
            s.confirm_row(2, test_app.window(handle), cx);
        });
        // What the frame drawn now does: it shows the form's value, still the first row.
        app.update(*select, [](orsolt::ui::SelectState& s, auto& cx) { s.show_value(0, cx); });
    }
    test_app.run_until_parked();
    EXPECT_EQ(app.read(*form).picked, std::vector<std::size_t>{2});
}

}  // namespace
}  // namespace kelvanor::desk
