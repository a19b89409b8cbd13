// The upload selector on a real window: typing in its search field narrows the options it holds,
// through its own search, and the chosen row names the option it showed.

#include "kelvanor-desk/orsolt_cloud/upload_search_select.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/input/input_state.hpp"

#include "support/screenshot.hpp"
#include "support/test_app.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

CloudSelectOption option(std::string value, std::string label) {
    return CloudSelectOption{.value = std::move(value), .label = std::move(label)};
}

struct UploadWindow : ::testing::Test {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    kui::WindowHandle handle;
    std::optional<kui::Entity<UploadSearchSelect>> selector;

    void SetUp() override {
        orsolt::ui::init(app);
        kui::WindowOptions options;
        options.size = {400, 360};
        handle = *app.open_window(options, [&](kui::Window& w, kui::App& a) {
            selector = UploadSearchSelect::create("Search events", w, a);
            return kui::to_any_view(*selector);
        });
        app.update(*selector, [](UploadSearchSelect& s, kui::Context<UploadSearchSelect>& cx) {
            s.set_options({option("e1", "Spa 24 Hours"), option("e2", "Monza Sprint"),
                           option("e3", "SPA Six Hours")},
                          cx);
        });
        settle();
    }
    void settle() {
        for (int i = 0; i < 2; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
    const UploadSearchSelect& view() { return app.read(*selector); }
    const orsolt::ui::SelectState& select() { return app.read(view().select()); }
    std::vector<std::string> list_items() {
        std::vector<std::string> texts;
        for (const kui::SharedString& item : app.read(select().list).delegate.items)
            texts.emplace_back(item.view());
        return texts;
    }
    // The first line drawn below the closed field (in the open list) that starts with `start`.
    const kui::TextPrimitive* popup_text(std::string_view start) {
        for (const kui::TextPrimitive* line :
             test_app.window(handle).scene().all<kui::TextPrimitive>())
            if (line->origin.y > select().bounds.bottom() && line->line.text().starts_with(start))
                return line;
        return nullptr;
    }
    void open() {
        const kui::Point at = select().bounds.center();
        test_app.simulate_mouse_down(handle, at);
        test_app.simulate_mouse_up(handle, at);
        settle();
    }
    void type(std::string_view text) {
        (void)app.update_window(handle, [&](kui::Window& w, kui::App& a) {
            w.input_handler()->replace_text_in_range(std::nullopt, text, w, a);
        });
        settle();
    }
    void key(const char* keystroke) {
        test_app.simulate_keystroke(handle, keystroke);
        settle();
    }
};

TEST_F(UploadWindow, TypingNarrowsTheOptionsTheSelectorHoldsAndTheChosenRowNamesItsOption) {
    EXPECT_EQ(list_items(),
              (std::vector<std::string>{"Spa 24 Hours", "Monza Sprint", "SPA Six Hours"}));
    open();
    ASSERT_TRUE(select().open);
    ASSERT_TRUE(select().searchable) << "the selector's search makes the select searchable";
    type("spa");
    EXPECT_EQ(list_items(), (std::vector<std::string>{"Spa 24 Hours", "SPA Six Hours"}))
        << "the selector narrowed its options itself, ignoring case";
    EXPECT_EQ(app.read(select().list).delegate.items_count(0, app), 2U)
        << "the list shows all it was given";

    type(" six");
    ASSERT_EQ(view().shown().size(), 1U);
    // The first option found is highlighted: Enter alone takes it.
    key("enter");
    ASSERT_TRUE(view().chosen());
    EXPECT_EQ(view().chosen()->value, "e3");

    // New options from the service are narrowed by the query in force.
    app.update(*selector, [](UploadSearchSelect& s, kui::Context<UploadSearchSelect>& cx) {
        s.set_options({option("e4", "Spa six hours (practice)"), option("e5", "Imola")}, cx);
    });
    settle();
    EXPECT_EQ(list_items(), (std::vector<std::string>{"Spa six hours (practice)"}));
    EXPECT_EQ(view().chosen()->value, "e3") << "a choice stays until another is made";
}

// A new scope (another team or event) brings its own options: the search typed over the old
// ones goes with them, so the reopened picker shows every new option under an empty field, and
// the same text typed again searches the new options.
TEST_F(UploadWindow, AScopeChangeEmptiesTheSearchTypedOverTheOldOptions) {
    open();
    type("spa");
    ASSERT_EQ(list_items(), (std::vector<std::string>{"Spa 24 Hours", "SPA Six Hours"}));
    key("escape");
    ASSERT_FALSE(select().open);

    app.update(*selector, [](UploadSearchSelect& s, kui::Context<UploadSearchSelect>& cx) {
        s.clear(cx);
        s.set_options({option("e7", "Spa Classic"), option("e8", "Imola")}, cx);
    });
    settle();
    open();
    ASSERT_TRUE(select().open);
    EXPECT_EQ(app.read(app.read(select().list).query_input).text(), "")
        << "the search field is empty";
    EXPECT_EQ(list_items(), (std::vector<std::string>{"Spa Classic", "Imola"}));
    EXPECT_TRUE(testing::save_screenshot(test_app.window(handle), app,
                                         "upload_picker_after_scope_change.png"));

    type("spa");
    EXPECT_EQ(list_items(), (std::vector<std::string>{"Spa Classic"}))
        << "the same text searches the new options";
}

// Every option row is the cloud option's own, avatars or not: the avatar, when the option has one,
// before its label, which keeps to one line in the T1 type and ends in "…" where the row cuts it.
TEST_F(UploadWindow, EveryOptionRowDrawsItsAvatarAndItsLabelCutToTheRow) {
    const std::string long_label =
        "Spa 24 Hours, the endurance weekend with every practice and qualifying session";
    app.update(*selector, [&](UploadSearchSelect& s, kui::Context<UploadSearchSelect>& cx) {
        s.set_options({option("e1", long_label), option("e2", "Monza Sprint")}, cx);
    });
    settle();
    open();
    ASSERT_TRUE(select().open);
    const kui::TextPrimitive* row = popup_text("Spa 24");
    ASSERT_NE(row, nullptr);
    const std::string& cut = row->line.text();
    EXPECT_TRUE(cut.ends_with("\u2026")) << cut;
    EXPECT_TRUE(long_label.starts_with(cut.substr(0, cut.size() - 3))) << cut;
    const orsolt::ui::design::TypeSpec& t1 =
        orsolt::ui::design::design_type_spec(orsolt::ui::design::TypeRole::T1);
    EXPECT_FLOAT_EQ(row->line.font_size(), t1.size_px / orsolt::ui::design::design_px_per_rem *
                                               test_app.window(handle).rem_size());

    app.update(*selector, [](UploadSearchSelect& s, kui::Context<UploadSearchSelect>& cx) {
        s.set_options(
            {CloudSelectOption::from_team({.id = "t1", .name = "North Star", .logo_url = {}}),
             CloudSelectOption::from_team({.id = "t2", .name = "South", .logo_url = {}})},
            cx);
    });
    settle();
    ASSERT_TRUE(select().open);
    const kui::TextPrimitive* initials = popup_text("NS");
    const kui::TextPrimitive* name = popup_text("North Star");
    ASSERT_NE(initials, nullptr) << "the team's avatar";
    ASSERT_NE(name, nullptr);
    EXPECT_LT(initials->origin.x, name->origin.x) << "the avatar comes first";
}

}  // namespace
}  // namespace kelvanor::desk
