/*
 * Drives the renaming of a page's tab from the keyboard, in a small window whose view draws that
 * tab. TabWindow sets up the app, the page and the window; its helpers start a rename and send
 * keystrokes, and the tests then read the page's name, its renaming flag and its input field.
 * Enter and loss of focus both commit a name, a blank name keeps the field open, and cancelling
 * drops what was typed. Each test builds its own TabWindow, so no name carries over.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kelvanor-desk/page/telemetry_page.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/root/root.hpp"
#include "page/page_window.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/window_options.hpp"

namespace kelvanor::desk {
namespace {

// Draws the tab by calling render_tab inside an update of the page, since that call needs the
// page's own context and not the host's.
struct TabHost {
    kui::Entity<TelemetryPage> page;
    kui::AnyElement render(kui::Window& window, kui::Context<TabHost>& cx) {
        auto strip = kui::div();
        strip.group("page-tab")
            .p(kui::px(8))
            .child(cx.app().update(page, [&](TelemetryPage& p, kui::Context<TelemetryPage>& pcx) {
                return p.render_tab(false, false, window, pcx);
            }));
        auto view = kui::div();
        view.relative_position().size_full().child(std::move(strip));
        orsolt::ui::Root::append_layers(view, window, cx.app());
        return kui::into_any(std::move(view));
    }
};

// The page is built in the initialiser list from `app`, so `test_app` and `app` must stay declared
// before it. The window comes last because its view holds the page.
struct TabWindow {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    kui::Entity<TelemetryPage> page;
    kui::WindowHandle handle;

    TabWindow() : page(make_page(app)) {
        kui::WindowOptions options;
        options.size = {400, 100};
        handle = *app.open_window(options, [&](kui::Window& w, kui::App& a) {
            return kui::to_any_view(
                orsolt::ui::Root::make(kui::to_any_view(a.new_entity_with(TabHost{page})), w, a));
        });
        test_app.draw(handle);
    }
    // Static because it runs while the members are still being initialised. The interface library
    // and the page's actions are set up before the page exists, and so before any key is sent.
    static kui::Entity<TelemetryPage> make_page(kui::App& app) {
        orsolt::ui::init(app);
        register_page_actions(app);
        return TelemetryPage::from_persisted(testing::page_record(0), app);
    }
    kui::Window& window() { return test_app.window(handle); }
    void start_rename() {
        app.update(page, [&](TelemetryPage& p, auto& cx) { p.start_rename(window(), cx); });
        // Draws at once, so that the keys a test sends next go to a window that already shows the
        // field.
        test_app.draw(handle);
    }
    // What a person does to type a name afresh: select the whole name and delete it.
    void clear_name() {
        // The field opens with nothing selected, so a backspace without this step would delete
        // just the last letter.
        test_app.simulate_keystroke(handle, "secondary-a");
        test_app.simulate_keystroke(handle, "backspace");
    }
    // Sends one keystroke for each character: "Race" becomes shift-r, a, c, e, and " 2" becomes
    // space, 2. Only the letters A to Z get a shift, so other characters that need one on a
    // keyboard are sent as they are.
    void type(std::string_view text) {
        for (char c : text) {
            const bool upper = c >= 'A' && c <= 'Z';
            const std::string key =
                c == ' ' ? "space" : std::string(1, static_cast<char>(upper ? c - 'A' + 'a' : c));
            test_app.simulate_keystroke(handle, upper ? "shift-" + key : key);
        }
    }
};

// The field opens on the name with the caret after it and nothing selected, so what is typed
// is added to the name.
TEST(PageTab, RenamingStartsWithTheCaretAfterTheNameAndNothingSelected) {
    TabWindow tab;
    tab.start_rename();
    const orsolt::ui::InputState& input = tab.page.read(tab.app).rename_input->read(tab.app);
    EXPECT_TRUE(input.selected_range.empty());
    EXPECT_EQ(input.cursor(), std::string("Laps").size());
    tab.type(" 2");
    tab.test_app.simulate_keystroke(tab.handle, "enter");
    EXPECT_EQ(tab.page.read(tab.app).name, "Laps 2");
}

TEST(PageTab, EnterCommitsAValidNameAndCancelKeepsTheOldOne) {
    TabWindow tab;
    tab.start_rename();
    EXPECT_TRUE(tab.page.read(tab.app).renaming);
    tab.clear_name();
    tab.type("Race");
    tab.test_app.simulate_keystroke(tab.handle, "enter");
    EXPECT_EQ(tab.page.read(tab.app).name, "Race");
    EXPECT_FALSE(tab.page.read(tab.app).renaming);

    tab.start_rename();
    // The name is not cleared first, so the field holds more than "Other" here; neither that text
    // nor any part of it may reach the page.
    tab.type("Other");
    tab.app.update(tab.page, [](TelemetryPage& p, auto& cx) { p.cancel_rename(cx); });
    EXPECT_EQ(tab.page.read(tab.app).name, "Race");
    EXPECT_FALSE(tab.page.read(tab.app).renaming);
}

TEST(PageTab, LeavingTheNameFieldCommitsLikeEnterAndCancelStillKeepsTheOldName) {
    TabWindow tab;
    // Takes the focus away without a key, then draws and lets pending work run, so that the page
    // has handled the loss of focus before the test reads it.
    const auto leave_field = [&] {
        (void)tab.app.update_window(tab.handle, [](kui::Window& w, kui::App&) { w.blur(); });
        tab.test_app.draw(tab.handle);
        tab.test_app.run_until_parked();
    };
    tab.start_rename();
    tab.clear_name();
    tab.type("Qualifying");
    leave_field();
    EXPECT_EQ(tab.page.read(tab.app).name, "Qualifying");
    EXPECT_FALSE(tab.page.read(tab.app).renaming);

    tab.start_rename();
    tab.type("Other");
    // The cancel action ends renaming, then takes the focus from the field.
    tab.app.update(tab.page, [](TelemetryPage& p, auto& cx) { p.cancel_rename(cx); });
    // Losing the focus commits a name during a rename, so this checks that the same event after a
    // cancel no longer does.
    leave_field();
    EXPECT_EQ(tab.page.read(tab.app).name, "Qualifying") << "a cancelled rename takes nothing";
    EXPECT_FALSE(tab.page.read(tab.app).renaming);

    // A blank name keeps the tab renaming when the field is left, as with Enter.
    tab.start_rename();
    tab.clear_name();
    leave_field();
    EXPECT_EQ(tab.page.read(tab.app).name, "Qualifying");
    EXPECT_TRUE(tab.page.read(tab.app).renaming);
}

// Three spaces count as blank, though the field is not empty. They stay in the field untrimmed,
// and the page keeps "Laps".
TEST(PageTab, ABlankNameKeepsTheTabRenamingWithTheTypedText) {
    TabWindow tab;
    tab.start_rename();
    tab.clear_name();
    tab.type("   ");
    tab.test_app.simulate_keystroke(tab.handle, "enter");
    EXPECT_EQ(tab.page.read(tab.app).name, "Laps");
    EXPECT_TRUE(tab.page.read(tab.app).renaming);
    EXPECT_EQ(tab.page.read(tab.app).rename_input->read(tab.app).text(), "   ");
    tab.start_rename();
    EXPECT_EQ(tab.page.read(tab.app).rename_input->read(tab.app).text(), "   ")
        << "starting again while renaming keeps the typed text";
}

TEST(PageTab, TheNameFieldIsAsWideAsTheNameAndShowsAllOfIt) {
    for (const std::string name : {"Laps", "Basic Telemetry", "Qualifying long run comparison"}) {
        SCOPED_TRACE(name);
        TabWindow tab;
        // The name is set before the rename starts because the field takes its text from the page
        // at that moment.
        tab.app.update(tab.page, [&](TelemetryPage& p, auto& cx) {
            p.name = name;
            cx.notify();
        });
        tab.start_rename();
        tab.test_app.draw(tab.handle);
        const orsolt::ui::InputState& input = tab.page.read(tab.app).rename_input->read(tab.app);
        ASSERT_EQ(input.text(), name);
        ASSERT_TRUE(input.last_layout.has_value()) << "the field is drawn";
        ASSERT_FALSE(input.last_layout->lines.empty());
        const kui::Bounds box = input.last_layout->bounds;
        const float text_width = input.last_layout->lines.front().shape.width();
        // The half pixel added here and below allows for rounding in the layout.
        EXPECT_GE(box.size.width + 0.5F, text_width) << "the text box holds the whole name";
        EXPECT_GE(input.last_layout->text_origin.x + 0.5F, box.origin.x)
            << "the name is not scrolled out of sight";
        const auto& nodes = tab.window().access_nodes();
        // The field is looked up by its role among the accessibility nodes, which gives the bounds
        // of the whole control; `box` above is the text area alone.
        const auto field = std::find_if(nodes.begin(), nodes.end(), [](const auto& n) {
            return n.info.role == kui::AccessRole::text_input;
        });
        ASSERT_NE(field, nodes.end());
        EXPECT_GT(field->bounds.size.width, text_width) << "the field's chrome is around the name";
    }
}

}  // namespace
}  // namespace kelvanor::desk
