/*
 * Draws the paging footer of a PagedChoiceList in a test window and checks its buttons, its texts
 * and the cursors it moves. FooterWindow puts a recording callback in the list, so a fetch only
 * notes the cursors as they stood. The helpers draw before they look, then find texts in the scene
 * and buttons among the accessibility nodes. One test compares drawn states case by case; the
 * other clicks through the pages and reads what was recorded.
 */
#include "kelvanor-desk/orsolt_cloud/paged_choice_footer.hpp"

#include <gtest/gtest.h>

#include <map>

#include "orsolt-ui/init.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

struct FooterView {
    kui::Entity<PagedChoiceList> list;
    kui::AnyElement render(kui::Window&, kui::Context<FooterView>& cx) {
        return kui::into_any(
            kui::div().size_full().child(render_paged_choice_footer(list, cx.app())));
    }
};

// A window drawing the footer of one list; the pages the list was asked to fetch.
struct FooterWindow {
    // Declared first because app refers into it; members go in reverse order, so the list's handle
    // is released before the app ends.
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    std::vector<std::vector<std::string>> fetched;
    std::optional<kui::Entity<PagedChoiceList>> list;
    kui::WindowHandle handle{};

    explicit FooterWindow(PagedChoiceList state) {
        orsolt::ui::init(app);
        // The callback keeps this, so the FooterWindow must stay at one address while its list can
        // fetch. It replaces any fetch_current the given state carried.
        state.fetch_current = [this](PagedChoiceList& current, kui::App&) {
            fetched.push_back(current.page_cursors);
        };
        list = app.new_entity_with(std::move(state));
        handle = test_app.open_window<FooterView>(
            {600, 300}, [&](kui::Window&, kui::Context<FooterView>&) { return FooterView{*list}; });
        test_app.draw(handle);
    }
    std::vector<std::string> texts() {
        test_app.draw(handle);
        std::vector<std::string> out;
        for (const kui::TextPrimitive* text :
             test_app.window(handle).scene().all<kui::TextPrimitive>())
            out.push_back(text->line.text());
        return out;
    }
    // The drawn buttons, label -> enabled.
    std::map<std::string, bool> buttons() {
        test_app.draw(handle);
        std::map<std::string, bool> out;
        for (const auto& node : test_app.window(handle).access_nodes())
            if (node.info.role == kui::AccessRole::button)
                out[std::string(node.info.label.view())] = !node.info.state.disabled;
        return out;
    }
    void click(std::string_view label) {
        test_app.draw(handle);
        for (const auto& node : test_app.window(handle).access_nodes()) {
            if (node.info.role != kui::AccessRole::button || node.info.label.view() != label)
                continue;
            // Presses and releases at the button's centre, then runs the work this started, so
            // that callers can read fetched at once.
            const kui::Point at{node.bounds.origin.x + node.bounds.size.width / 2,
                                node.bounds.origin.y + node.bounds.size.height / 2};
            test_app.simulate_mouse_down(handle, at);
            test_app.simulate_mouse_up(handle, at);
            test_app.run_until_parked();
            return;
        }
        // Reached only when no button has the label, since a click returns from the loop.
        ADD_FAILURE() << "no button " << label;
    }
};

using Buttons = std::map<std::string, bool>;

TEST(PagedChoiceFooter, ShowsPagingOnlyWithMorePagesAndDisablesItWhileLoading) {
    struct Case {
        const char* name;
        PagedChoiceList list;
        Buttons buttons;
        bool page_line;
    };
    for (const Case& c : {
             Case{"first and only page", {.page_cursors = {""}}, {}, false},
             Case{"first page of more",
                  {.page_cursors = {""}, .next_cursor = "b"},
                  {{"Previous", false}, {"Next", true}},
                  true},
             Case{"loading",
                  {.page_cursors = {"", "b"}, .next_cursor = "c", .loading = true},
                  {{"Previous", false}, {"Next", false}},
                  true},
             Case{"last page",
                  {.page_cursors = {"", "b"}},
                  {{"Previous", true}, {"Next", false}},
                  true},
             Case{"failed while loading",
                  {.page_cursors = {""}, .error = "Offline", .loading = true},
                  {{"Retry", true}},
                  false},
         }) {
        FooterWindow w(c.list);
        // The whole map is compared, so an extra button fails as well: the first and only page
        // must draw none.
        EXPECT_EQ(w.buttons(), c.buttons) << c.name;
        const auto texts = w.texts();
        auto shown = [&](std::string_view t) {
            return std::find(texts.begin(), texts.end(), t) != texts.end();
        };
        EXPECT_TRUE(shown("Search all choices")) << c.name;
        EXPECT_EQ(shown("Loading…"), c.list.loading) << c.name;
        // The page number is the count of cursors: {"", "b"} reads "Page 2". With a single page,
        // "Page 1" must be absent.
        EXPECT_EQ(shown("Page " + std::to_string(c.list.page_cursors.size())), c.page_line)
            << c.name;
    }
}

TEST(PagedChoiceFooter, NextPreviousAndRetryMoveTheCursorsAndFetchTheCurrentPage) {
    FooterWindow w({.page_cursors = {""}, .next_cursor = "b"});
    w.click("Next");
    ASSERT_EQ(w.fetched.size(), 1u);
    // Next appends next_cursor to the cursors before it fetches, so the last cursor is the page
    // being asked for; Previous takes it off again.
    EXPECT_EQ(w.fetched.back(), (std::vector<std::string>{"", "b"}));
    w.click("Previous");
    EXPECT_EQ(w.fetched.back(), (std::vector<std::string>{""}));
    // Sets the error by hand, as the recording callback never answers; notify has the footer drawn
    // anew with Retry.
    w.app.update(*w.list, [](PagedChoiceList& l, auto& cx) {
        l.error = "Offline";
        cx.notify();
    });
    w.click("Retry");
    EXPECT_EQ(w.fetched.size(), 3u);
    // Retry fetches with the cursors unchanged.
    EXPECT_EQ(w.fetched.back(), (std::vector<std::string>{""}));

    PagedChoiceList last{.page_cursors = {""}};
    next_choice_page(last, w.app);
    EXPECT_EQ(last.page_cursors.size(), 1u) << "no next page: nothing happens";
}

}  // namespace
}  // namespace kelvanor::desk
