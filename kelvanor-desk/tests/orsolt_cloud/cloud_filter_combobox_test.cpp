// The cloud browser's driver and tag filters: options chosen by value and read back by position
// as the options' values; several choices only where the tab allows.

#include "kelvanor-desk/orsolt_cloud/cloud_filter_combobox.hpp"

#include "orsolt-ui/init.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/test_app.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

namespace kit = orsolt::ui;

const std::vector<CloudSelectOption> drivers = {
    {.value = "d1", .label = "Alex Moreau"},
    {.value = "d2", .label = "Sam Okafor"},
    {.value = "d3", .label = "Alex Moreau"},
};

struct Browser {
    kui::Entity<kit::ComboboxState> filter;
    CloudFilterLook look;
    kui::AnyElement render(kui::Window&, kui::Context<Browser>&) {
        return kui::into_any(
            kui::div()
                .size_full()
                .p(kui::px(10))
                .child(kui::div().w(kui::px(300)).child(cloud_filter_combobox(filter, look))));
    }
};

struct BrowserWindow {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    kui::WindowHandle handle;
    std::optional<kui::Entity<kit::ComboboxState>> filter;

    BrowserWindow(bool multiple, std::vector<std::string> chosen, CloudFilterLook look) {
        kit::init(app);
        kui::WindowOptions options;
        options.size = {480, 400};
        handle = *app.open_window(options, [&](kui::Window& w, kui::App& a) {
            filter = make_cloud_filter_combobox(drivers, multiple, chosen, w, a);
            return kui::to_any_view(a.new_entity_with(Browser{*filter, look}));
        });
        settle();
    }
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
    const kit::ComboboxState& state() { return app.read(*filter); }
    std::vector<std::string> values() { return chosen_cloud_filter_values(state(), drivers); }
    bool drawn(std::string_view text) {
        for (const kui::TextPrimitive* line :
             test_app.window(handle).scene().all<kui::TextPrimitive>())
            if (line->line.text() == text)
                return true;
        return false;
    }
    void open() {
        test_app.simulate_mouse_down(handle, state().bounds.center());
        test_app.simulate_mouse_up(handle, state().bounds.center());
        settle();
    }
};

TEST(CloudFilterCombobox, OptionsStartChosenByValueAndAreReadBackByPosition) {
    BrowserWindow several(true, {"d3", "d2"}, drivers_filter_look);
    EXPECT_EQ(several.values(), (std::vector<std::string>{"d2", "d3"})) << "in the options' order";
    BrowserWindow one(false, {"d3", "d2"}, drivers_filter_look);
    EXPECT_EQ(one.values(), (std::vector<std::string>{"d2"})) << "a single choice keeps the first";
    BrowserWindow none(true, {"gone"}, drivers_filter_look);
    EXPECT_TRUE(none.values().empty());
}

TEST(CloudFilterCombobox, TheDriversFilterShowsItsTextsAndTakesSeveralDrivers) {
    BrowserWindow w(true, {}, drivers_filter_look);
    EXPECT_TRUE(w.drawn("All drivers"));
    w.open();
    ASSERT_TRUE(w.state().open);
    EXPECT_TRUE(w.drawn("Filter drivers"));
    // The popup opens with no row highlighted: Down reaches the first.
    for (const char* key : {"down", "enter", "down", "enter"})
        w.key(key);
    EXPECT_EQ(w.values(), (std::vector<std::string>{"d1", "d2"}));
}

TEST(CloudFilterCombobox, TheTagsFilterShowsItsTexts) {
    BrowserWindow w(false, {}, tags_filter_look);
    EXPECT_TRUE(w.drawn("All tags"));
    w.open();
    EXPECT_TRUE(w.drawn("Filter tags"));
}

}  // namespace
}  // namespace kelvanor::desk
