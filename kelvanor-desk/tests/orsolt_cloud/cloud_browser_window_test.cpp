// The cloud browser as a person meets it in a window: in the sheet over the window, closed by
// Escape wherever the focus is, with its tab strip's buttons drawn as they say.
#include "kelvanor-desk/orsolt_cloud/cloud_browser_panel.hpp"

#include "cloud_fixture.hpp"

#include "orsolt-ui/sheet/sheet.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"

namespace kelvanor::desk {
namespace {

struct CloudBrowserWindowTest : testing::CloudFixture {
    void open_browser() {
        orsolt::ui::Root::update(
            w.window, w.app,
            [&](orsolt::ui::Root& root, kui::Window& win, kui::Context<orsolt::ui::Root>& cx) {
                root.open_sheet(
                    [c = cloud](orsolt::ui::Sheet sheet, kui::Window& sw, kui::App& a) {
                        return std::move(sheet)
                            .size(kui::px(600))
                            .child(kui::into_any(
                                kui::div().size_full().child(render_cloud_panel(c, sw, a))));
                    },
                    orsolt::ui::SheetPlacement::Top, win, cx);
            });
        w.settle();
    }
    bool sheet_open() { return w.root().sheet_open(); }
};

TEST_F(CloudBrowserWindowTest, EscapeClosesTheBrowser) {
    open_browser();
    ASSERT_TRUE(sheet_open());
    w.key("escape");
    EXPECT_FALSE(sheet_open());
}

TEST_F(CloudBrowserWindowTest, EscapeClosesADialogOpenedFromTheBrowserThenTheBrowser) {
    open_browser();
    run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
        c.confirm_track_upload({"/tracks/spa.ktrck", {}}, w.window, cx);
    });
    w.settle();
    ASSERT_EQ(w.dialog_count(), 1u);
    w.key("escape");
    EXPECT_EQ(w.dialog_count(), 0u);
    EXPECT_TRUE(sheet_open());
    w.key("escape");
    EXPECT_FALSE(sheet_open());
}

// Escape from a tab's search field or after choosing a tab still reaches the sheet: the field
// lets it pass on.
TEST_F(CloudBrowserWindowTest, EscapeClosesTheBrowserFromATabAndFromItsSearchField) {
    open_browser();
    ASSERT_TRUE(w.click("Track Definitions"));
    w.key("escape");
    EXPECT_FALSE(sheet_open());

    open_browser();
    ASSERT_TRUE(w.click("Track Definitions"));
    const auto* search = w.node(kui::AccessRole::text_input, "");
    ASSERT_NE(search, nullptr);
    w.click_at({search->bounds.origin.x + 5, search->bounds.origin.y + 5});
    w.key("escape");
    EXPECT_FALSE(sheet_open());
}

// The tab strip's Reload button carries its sync icon and says what it does when hovered.
TEST_F(CloudBrowserWindowTest, TheReloadButtonShowsItsIconAndItsTooltip) {
    open_browser();
    w.test_app.advance_clock(std::chrono::milliseconds(300));  // the sheet has slid in
    w.settle();
    const kui::Window::AccessNode* reload = w.button("Reload");
    ASSERT_NE(reload, nullptr);
    bool icon_inside = false;
    for (const kui::SvgPrimitive* svg : w.window.scene().all<kui::SvgPrimitive>())
        icon_inside = icon_inside || (svg->path.view() == "icons/cloud-sync.svg" &&
                                      reload->bounds.contains(svg->bounds.center()));
    EXPECT_TRUE(icon_inside);

    w.test_app.simulate_mouse_move(w.handle, reload->bounds.center());
    w.settle();
    w.test_app.advance_clock(std::chrono::milliseconds(800));
    w.settle();
    bool shown = false;
    for (const kui::TextPrimitive* text : w.window.scene().all<kui::TextPrimitive>())
        shown = shown || text->line.text() == "Reload Orsolt Cloud tab content";
    EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace kelvanor::desk
