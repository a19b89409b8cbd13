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

}  // namespace
}  // namespace kelvanor::desk
