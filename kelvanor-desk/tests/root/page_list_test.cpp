/*
 * Exercises the root's page list: adding, selecting, renaming, duplicating, replacing and removing
 * pages, undo and redo, and the tabs, menus and keys that lead to them. Edits reach the root
 * through update_root or through simulated input, and the tests then read names, the active index,
 * the layout revision and the recorded layout back. Tests of appearance read the drawn scene and
 * the access nodes instead. Where a test sends keys or mouse presses itself, it calls settle
 * before it reads the result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "kelvanor-desk-model/state/app_globals.hpp"
#include "kelvanor-desk/root/add_page_menu.hpp"
#include "kelvanor-desk/root/page_identities.hpp"
#include "kelvanor-desk/shell/main_window.hpp"
#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "root/root_fixture.hpp"
#include "ui-framework/color.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

using root::Json;
using root::Root;
using testing::RootFixture;

// A page record with a row and a widget inside, so that copies show whether inner ids change.
Json page_record(const std::string& name, std::optional<std::string> id = std::nullopt) {
    // Ids are random on each call, so two records of the same name still differ. A test that needs
    // a record again must keep it, and one that needs a clash of page ids passes the id in.
    Json widget = Json::object();
    widget["id"] = application::Uuid::random_v4().to_string();
    widget["kind"] = "value";
    Json row = Json::object();
    row["id"] = application::Uuid::random_v4().to_string();
    row["widgets"] = Json::array({widget});
    Json record = Json::object();
    record["id"] = id.value_or(application::Uuid::random_v4().to_string());
    record["name"] = name;
    record["rows"] = Json::array({row});
    return record;
}

// A root filled with one page per name and a chosen active page. Its readers ask the root afresh
// on each call, so they can be used before and after an edit, and also inside one.
struct PageListFixture : RootFixture {
    PageListFixture(std::initializer_list<const char*> names, std::size_t active) {
        update_root([&](Root& view, kui::Window& w, kui::Context<Root>& cx) {
            for (const char* name : names) {
                view.add_page(page_record(name), w, cx);
            }
            // The active page is set by applying the layout just recorded, with only the index
            // changed. Filling the fixture this way leaves no undo step, which the test that
            // refuses to remove a single page relies on.
            view.apply_recorded_layout({view.record_layout(app).pages, active}, w, cx);
        });
    }
    const Root& view() { return root().read(app); }
    std::vector<std::string> names() {
        std::vector<std::string> listed;
        for (const auto& entry : view().pages()) {
            listed.push_back(view().page_name(entry, app));
        }
        return listed;
    }
    // Uses at(), so an active index outside the list throws and does not read past the names.
    std::string active_name() { return names().at(view().active_page()); }
    // Finds the first page of that name when several share it. An unknown name gives an index one
    // past the end, and at() then throws, so a misspelt name cannot act on a wrong page.
    std::uint64_t sequence_of(const std::string& name) {
        const auto listed = names();
        const auto at = std::find(listed.begin(), listed.end(), name) - listed.begin();
        return view().pages().at(static_cast<std::size_t>(at)).sequence;
    }
    // Joins all page records and the active index into one text, such as "[...]@1". Two equal
    // dumps therefore mean the same pages, order, inner ids and active tab.
    std::string dump() {
        const root::LayoutRecord layout = view().record_layout(app);
        Json all = Json::array();
        for (const Json& page : layout.pages) {
            all.push_back(page);
        }
        return all.dump() + "@" + std::to_string(layout.active);
    }
};

// The navigation border's strokes, each the points of its path, in painting order; every one is
// as wide as the border's token at the window's root size.
std::vector<std::vector<kui::Point>> navigation_strokes(kui::Window& window) {
    // The border's strokes are told from other paths by their colour alone, which must match the
    // token exactly.
    const kui::Hsla line = orsolt::ui::design::design_color("navigation_border");
    const float width =
        orsolt::ui::design::design_geometry("navigation_border") * window.rem_size();
    std::vector<std::vector<kui::Point>> strokes;
    for (const kui::PathPrimitive* path : window.scene().all<kui::PathPrimitive>()) {
        // A path that is only filled has no stroke, so this is tested before the width is read
        // through it.
        if (!path->stroke || path->color != line)
            continue;
        EXPECT_FLOAT_EQ(path->stroke->width, width);
        // Each path command adds one point: a straight line gives two, and an open outline of
        // three edges gives four. The tests tell the two shapes apart by this count.
        std::vector<kui::Point>& points = strokes.emplace_back();
        for (const kui::PathCommand& c : path->path.commands())
            points.push_back(c.p);
    }
    return strokes;
}

// The page tabs in the bar, from left to right.
std::vector<kui::Bounds> page_tabs(kui::Window& window) {
    std::vector<kui::Bounds> tabs;
    for (const auto& node : window.access_nodes())
        if (node.info.role == kui::AccessRole::tab)
            tabs.push_back(node.bounds);
    // Sorted by left edge, so that index 0 is the leftmost tab whatever order the access nodes
    // come in.
    std::ranges::sort(tabs, {}, [](const kui::Bounds& b) { return b.origin.x; });
    return tabs;
}

// The page tabs' navigation border outlines the active tab on its left, top and right, open
// towards its page, and runs along the bottom of every other tab.
TEST(PageList, TheActiveTabIsOutlinedOpenTowardsItsPageAndTheOthersShowTheLine) {
    RootFixture f(kui::TestAppOptions{.platform_windows = true});
    f.update_root([&](Root& view, kui::Window& w, kui::Context<Root>& cx) {
        for (const char* name : {"First", "Second"})
            view.add_page(page_record(name), w, cx);
        // Index 1 makes "Second" active, so below tabs[0] is the plain tab and tabs[1] the
        // outlined one.
        view.apply_recorded_layout({view.record_layout(f.app).pages, 1}, w, cx);
    });
    const std::vector<kui::Bounds> tabs = page_tabs(f.window());
    ASSERT_GE(tabs.size(), 2u);
    // A stroke is centred on its path, so a line drawn inside a box runs half its width in from
    // the edge.
    const float half =
        orsolt::ui::design::design_geometry("navigation_border") * f.window().rem_size() / 2;
    // The border's box is the tab's snapped to whole device pixels.
    constexpr float snap = 0.51f;
    // The stroke drawn over a tab's box, by where its path starts.
    const auto stroke_of = [&](const kui::Bounds& tab) -> std::vector<kui::Point> {
        // Both shapes start at the tab's bottom left corner: the outline goes up from there, the
        // plain line goes right. One pixel of tolerance covers the inset and the snapping. Without
        // a match the result is empty and the size checks fail.
        for (const auto& points : navigation_strokes(f.window()))
            if (!points.empty() && std::abs(points[0].x - tab.left()) < 1 &&
                std::abs(points[0].y - tab.bottom()) < 1)
                return points;
        return {};
    };
    const auto other = stroke_of(tabs[0]);
    ASSERT_EQ(other.size(), 2u) << "the other tab's bottom only";
    EXPECT_NEAR(other[0].y, tabs[0].bottom() - half, snap);
    EXPECT_NEAR(other[1].x, tabs[0].right(), snap);
    const auto active = stroke_of(tabs[1]);
    ASSERT_EQ(active.size(), 4u) << "the active tab's left, top and right edges";
    // The four points run from bottom left over top left and top right to bottom right. The last
    // one reaches the tab's bottom without an inset, and no further point closes the shape.
    EXPECT_NEAR(active[1].y, tabs[1].top() + half, snap) << "its top";
    EXPECT_NEAR(active[0].x, tabs[1].left() + half, snap) << "its left edge";
    EXPECT_NEAR(active[3].y, tabs[1].bottom(), snap) << "open towards its page";
}

// Right of the last tab the bar's line runs on unbroken, under the "+" button, the room after it
// and the rest of the bar, along the line of the other tabs' bottom.
TEST(PageList, TheBarsLineRunsOnUnbrokenFromTheTabsToTheBarsEnd) {
    RootFixture f(kui::TestAppOptions{.platform_windows = true});
    f.update_root([&](Root& view, kui::Window& w, kui::Context<Root>& cx) {
        for (const char* name : {"First", "Second"})
            view.add_page(page_record(name), w, cx);
        view.apply_recorded_layout({view.record_layout(f.app).pages, 1}, w, cx);
    });
    const std::vector<kui::Bounds> tabs = page_tabs(f.window());
    ASSERT_GE(tabs.size(), 2u);
    // The bottom lines: their height and horizontal extent.
    std::vector<std::pair<float, std::pair<float, float>>> bottoms;
    // Strokes of two points are the straight bottom lines; the active tab's outline has four and
    // drops out here.
    for (const auto& points : navigation_strokes(f.window()))
        if (points.size() == 2)
            bottoms.push_back({points[0].y, {points[0].x, points[1].x}});
    ASSERT_FALSE(bottoms.empty());
    // The first tab is not active, so the line under it gives the height on which the rest of the
    // bar must continue.
    const auto first_tab = std::ranges::find_if(
        bottoms, [&](const auto& b) { return std::abs(b.second.first - tabs[0].left()) < 1; });
    ASSERT_NE(first_tab, bottoms.end());
    const float row = first_tab->first;
    // From the last tab's right edge, each line starts where the one before it ended.
    float reached = tabs.back().right();
    // The line is followed for at most 200 pixels past the last tab, or to the window's edge if
    // that is nearer.
    const float end = std::min(f.window().viewport_size().width, reached + 200);
    // Strokes come in painting order, not from left to right, so the list is walked until a pass
    // adds nothing. With reached at 300 and spans 340 to 500 and 300 to 340, the first pass gets
    // to 340 and the second to 500. Each step must raise reached, so the loop ends.
    for (bool extended = true; extended && reached < end - 0.5f;) {
        extended = false;
        for (const auto& [y, span] : bottoms)
            if (std::abs(y - row) < 0.01f && span.first <= reached + 0.5f &&
                span.second > reached) {
                reached = span.second;
                extended = true;
            }
    }
    EXPECT_GE(reached, end - 0.5f) << "the line breaks at x " << reached;
}

TEST(PageList, RemovingAPageKeepsTheRightPageActiveAndNeverRemovesTheLast) {
    struct Case {
        const char* active;
        const char* removed;
        std::vector<std::string> left;
        const char* active_after;
    };
    // Removing A moves the active C from index 2 to 1, and it stays active. Removing the active
    // page passes the role to the page that takes its place, as from B to C, or to the new last
    // page when there is none, as from C to B.
    const Case cases[] = {
        {"C", "A", {"B", "C"}, "C"},
        {"C", "C", {"A", "B"}, "B"},
        {"B", "B", {"A", "C"}, "C"},
    };
    for (const Case& c : cases) {
        // The index comes from the letter, 'C' - 'A' being 2, so the names have to be consecutive
        // single letters starting at A.
        PageListFixture f({"A", "B", "C"}, std::string(c.active)[0] - 'A');
        // Read after the fixture is built, because the test is about the one step the removal
        // adds.
        const std::uint64_t revision = f.view().layout_revision();
        f.update_root([&](Root& view, kui::Window& w, kui::Context<Root>& cx) {
            view.remove_page(f.sequence_of(c.removed), w, cx);
        });
        EXPECT_EQ(f.names(), c.left) << c.removed;
        EXPECT_EQ(f.active_name(), c.active_after) << c.removed;
        // A removal counts once, also when it changes the active page as well.
        EXPECT_EQ(f.view().layout_revision(), revision + 1);
    }
    PageListFixture single({"Only"}, 0);
    const std::uint64_t revision = single.view().layout_revision();
    single.update_root([&](Root& view, kui::Window& w, kui::Context<Root>& cx) {
        view.remove_page(single.sequence_of("Only"), w, cx);
    });
    EXPECT_EQ(single.names(), std::vector<std::string>{"Only"});
    EXPECT_EQ(single.view().layout_revision(), revision) << "nothing changed, nothing counted";
    EXPECT_EQ(single.view().undo_depth(), 0U) << "a refused removal leaves nothing to undo";
}

// Removing a page hands the keyboard to the page shown afterwards, also when that page was
// already shown.
TEST(PageList, RemovingAPageGivesTheKeyboardToTheActivePage) {
    // Neither A nor C is the active page, so the page on show stays B in both rounds and only the
    // focus may change. A lies before it and C after it.
    for (const char* removed : {"A", "C"}) {
        PageListFixture f({"A", "B", "C"}, 1);
        // A handle that belongs to no page takes the focus away first. Without this the page might
        // hold the keyboard from the start, and the last check would prove nothing.
        const kui::FocusHandle elsewhere;
        f.window().focus(elsewhere);
        f.settle();
        ASSERT_FALSE(f.view().page_has_focus(f.window(), f.app));
        f.update_root([&](Root& view, kui::Window& w, kui::Context<Root>& cx) {
            view.remove_page(f.sequence_of(removed), w, cx);
        });
        f.settle();
        EXPECT_EQ(f.active_name(), "B") << removed;
        EXPECT_TRUE(f.view().page_has_focus(f.window(), f.app)) << removed;
    }
}

// A page that leaves the list inside a command is let go once the command has ended, and only
// once: the root keeps the identities of the pages it let go, and nothing holds their views.
TEST(PageList, PagesThatLeaveTheListAreLetGoOnceTheCommandHasEnded) {
    using Edit = std::function<void(Root&, kui::Window&, kui::Context<Root>&)>;
    // The released names are in the order in which the root is expected to report the pages, since
    // the ids are compared as a list.
    struct Case {
        const char* name;
        Edit edit;
        std::vector<std::string> released;
    };
    // Each edit starts from A, B, C and D, where D was added as an undoable step. So pages()[1] is
    // B, and the undo takes D away again.
    const Case cases[] = {
        {"remove",
         [](Root& v, kui::Window& w, kui::Context<Root>& cx) {
             v.remove_page(v.pages()[1].sequence, w, cx);
         },
         {"B"}},
        {"replace",
         [](Root& v, kui::Window& w, kui::Context<Root>& cx) {
             v.replace_layout({.pages = {page_record("New")}, .active = 0}, w, cx);
         },
         {"A", "B", "C", "D"}},
        {"undo of an add",
         [](Root& v, kui::Window& w, kui::Context<Root>& cx) { EXPECT_TRUE(v.undo(w, cx)); },
         {"D"}},
    };
    for (const Case& c : cases) {
        PageListFixture f({"A", "B", "C"}, 0);
        f.update_root([&](Root& v, kui::Window& w, kui::Context<Root>& cx) {
            v.add_page_and_select(page_record("D"), w, cx);
        });
        // Ids and views are collected before the edit, while the names can still be looked up. The
        // views are held weakly, as a strong handle here would itself keep them alive.
        std::vector<application::Uuid> ids;
        std::vector<kui::AnyWeakView> views;
        for (const std::string& name : c.released) {
            const std::size_t at = *f.view().index_of_sequence(f.sequence_of(name));
            ids.push_back(f.view().pages()[at].id);
            views.push_back(f.view().pages()[at].view.downgrade());
        }
        // This check runs in the same command as the edit and the next one after update_root has
        // returned, so the release must fall between the two.
        f.update_root([&](Root& v, kui::Window& w, kui::Context<Root>& cx) {
            c.edit(v, w, cx);
            for (const kui::AnyWeakView& view : views)
                EXPECT_FALSE(view.is_released()) << c.name << ": not in the middle of the command";
        });
        EXPECT_EQ(f.view().released_page_ids(), ids) << c.name;
        for (const kui::AnyWeakView& view : views)
            EXPECT_TRUE(view.is_released()) << c.name;

        // The next page to leave is let go alone: the ones before went with the first release.
        const Json next = page_record("E");
        // E is added and undone within one command. Afterwards the list must hold E alone, so a
        // release replaces the ids of the one before and does not add to them.
        f.update_root([&](Root& v, kui::Window& w, kui::Context<Root>& cx) {
            v.add_page_and_select(next, w, cx);
            EXPECT_TRUE(v.undo(w, cx));
        });
        EXPECT_EQ(f.view().released_page_ids(),
                  std::vector{*application::parse_uuid(next["id"].get<std::string>())})
            << c.name;
    }
}

TEST(PageList, ADuplicateSitsAfterItsPageWithFreshIdsEverywhereAndIsActive) {
    PageListFixture f({"A", "B", "C"}, 2);
    // Recorded before the edit, both to compare the copy's ids with and to show afterwards that
    // the original did not change.
    const Json original = f.view().record_layout(f.app).pages[0];
    f.update_root([&](Root& view, kui::Window& w, kui::Context<Root>& cx) {
        view.duplicate_page(f.sequence_of("A"), w, cx);
    });
    EXPECT_EQ(f.names(), (std::vector<std::string>{"A", "A", "B", "C"}));
    // C at index 2 was active before; the copy lands at index 1, right behind A, and takes over.
    EXPECT_EQ(f.view().active_page(), 1U);
    const Json copy = f.view().record_layout(f.app).pages[1];
    // The ids are compared at each depth, page, row and widget, because a shared inner id would
    // leave two holders of one identity. The kind shows that other content is copied as it is.
    EXPECT_NE(copy["id"], original["id"]);
    EXPECT_NE(copy["rows"][0]["id"], original["rows"][0]["id"]);
    EXPECT_NE(copy["rows"][0]["widgets"][0]["id"], original["rows"][0]["widgets"][0]["id"]);
    EXPECT_EQ(copy["rows"][0]["widgets"][0]["kind"], "value");
    EXPECT_EQ(f.view().record_layout(f.app).pages[0], original) << "the original is untouched";
}

TEST(PageList, AReplacedLayoutKeepsTheFirstOfTwoEqualIdsAndLimitsTheActiveIndex) {
    PageListFixture f({"Old"}, 0);
    const std::string shared = application::Uuid::random_v4().to_string();
    f.update_root([&](Root& view, kui::Window& w, kui::Context<Root>& cx) {
        // P1 and P2 claim the same id: the first keeps it and the second gets another, but both
        // stay in the list. Index 9 is beyond the four pages and becomes 3, the last one.
        view.replace_layout({.pages = {page_record("P1", shared), page_record("P2", shared),
                                       page_record("P3"), page_record("P4")},
                             .active = 9},
                            w, cx);
    });
    EXPECT_EQ(f.names(), (std::vector<std::string>{"P1", "P2", "P3", "P4"}));
    EXPECT_EQ(f.view().active_page(), 3U);
    const auto pages = f.view().record_layout(f.app).pages;
    EXPECT_EQ(pages[0]["id"], shared);
    EXPECT_NE(pages[1]["id"], shared);
}

// Within a page the first holder of an identity keeps it in the page's order: its rows come before
// its event detectors, wherever the saved record stores them.
TEST(PageList, AnIdentityHeldTwiceInAPageStaysWithItsRowBeforeItsDetector) {
    PageListFixture f({"Old"}, 0);
    const std::string shared = application::Uuid::random_v4().to_string();
    Json page = Json::object();
    page["id"] = application::Uuid::random_v4().to_string();
    // The events are put into the record before the rows, so resolving the clash in stored order
    // would let the detector keep the id. Only page order gives it to the row.
    page["events"] = {{"detectors", Json::array({{{"id", shared}, {"name", "Lift"}}})}};
    page["name"] = "P";
    // Only the rows of this second record are used; its page id is dropped with the rest of it.
    page["rows"] = page_record("P")["rows"];
    page["rows"][0]["id"] = shared;
    f.update_root([&](Root& view, kui::Window& w, kui::Context<Root>& cx) {
        view.replace_layout({.pages = {page}, .active = 0}, w, cx);
    });
    const Json kept = f.view().record_layout(f.app).pages[0];
    EXPECT_EQ(kept["rows"][0]["id"], shared);
    const Json& detector = kept["events"]["detectors"][0];
    EXPECT_NE(detector["id"], shared);
    // The detector must receive a new valid id and not merely lose the one it shared.
    EXPECT_TRUE(application::parse_uuid(detector["id"].get<std::string>()));
}

TEST(PageList, SelectingCountsOnceAndTheActivePageAgainNotAtAll) {
    PageListFixture f({"A", "B"}, 0);
    const std::uint64_t revision = f.view().layout_revision();
    f.update_root([&](Root& view, kui::Window& w, kui::Context<Root>& cx) {
        // The first call changes the active page and counts. The second finds B already active, so
        // the revision rises by one in total.
        view.select_page(f.sequence_of("B"), w, cx);
        view.select_page(f.sequence_of("B"), w, cx);
    });
    EXPECT_EQ(f.active_name(), "B");
    EXPECT_EQ(f.view().layout_revision(), revision + 1);
}

TEST(PageList, EveryEditIsUndoneAndRedoneToByteIdenticalPageRecords) {
    PageListFixture f({"A", "B", "C"}, 0);
    using Edit = std::function<void(Root&, kui::Window&, kui::Context<Root>&)>;
    // The edits build on each other: D is added by the first and removed by the last. They have to
    // run in this order, and be undone from the end.
    const std::vector<std::pair<const char*, Edit>> edits = {
        {"add", [&](Root& v, kui::Window& w,
                    kui::Context<Root>& cx) { v.add_page_and_select(page_record("D"), w, cx); }},
        {"duplicate", [&](Root& v, kui::Window& w,
                          kui::Context<Root>& cx) { v.duplicate_page(f.sequence_of("B"), w, cx); }},
        {"rename",
         [&](Root& v, kui::Window& w, kui::Context<Root>& cx) {
             v.rename_page(f.sequence_of("C"), "Corners", w, cx);
         }},
        {"remove", [&](Root& v, kui::Window& w,
                       kui::Context<Root>& cx) { v.remove_page(f.sequence_of("D"), w, cx); }},
    };
    // states[i] is the dump after i edits, with states[0] as the start, so four edits give five
    // states.
    std::vector<std::string> states = {f.dump()};
    for (const auto& [name, edit] : edits) {
        f.update_root(edit);
        EXPECT_NE(f.dump(), states.back()) << name << " changed the pages";
        states.push_back(f.dump());
    }
    // The first undo, at step 4, must lead back to states[3], and the last one to states[0]. The
    // loop stops at 0 because the unsigned counter cannot go below it.
    for (std::size_t step = edits.size(); step > 0; --step) {
        f.update_root(
            [&](Root& v, kui::Window& w, kui::Context<Root>& cx) { EXPECT_TRUE(v.undo(w, cx)); });
        EXPECT_EQ(f.dump(), states[step - 1]) << "undo of " << edits[step - 1].first;
    }
    // Redo has to bring back the recorded pages and not run the edits again: a new page D would
    // get a new random id and the dumps would differ.
    for (std::size_t step = 1; step <= edits.size(); ++step) {
        f.update_root(
            [&](Root& v, kui::Window& w, kui::Context<Root>& cx) { EXPECT_TRUE(v.redo(w, cx)); });
        EXPECT_EQ(f.dump(), states[step]) << "redo of " << edits[step - 1].first;
    }
    f.update_root([&](Root& v, kui::Window& w, kui::Context<Root>& cx) {
        EXPECT_FALSE(v.redo(w, cx)) << "nothing left to redo";
    });
}

// A page put in place of one with the same identity keeps its tab: same place, same id and the
// same sequence key, so a tab action aimed at the page still finds it.
TEST(PageList, AReplacedPageKeepsItsPlaceIdAndSequenceKey) {
    PageListFixture f({"A", "B", "C"}, 0);
    // Starts from the current record and changes only one name, so B's id is what links the new
    // page to the old one.
    root::LayoutRecord next = f.view().record_layout(f.app);
    const std::uint64_t sequence = f.sequence_of("B");
    const Json id = next.pages[1]["id"];
    next.pages[1]["name"] = "B2";
    f.update_root([&](Root& view, kui::Window& w, kui::Context<Root>& cx) {
        view.apply_recorded_layout(next, w, cx);
    });
    EXPECT_EQ(f.names(), (std::vector<std::string>{"A", "B2", "C"}));
    EXPECT_EQ(f.view().record_layout(f.app).pages[1]["id"], id);
    // The key is compared with the one read before the replacement, and it is looked up under the
    // new name.
    EXPECT_EQ(f.sequence_of("B2"), sequence);
    EXPECT_EQ(f.view().active_page(), 0U);
}

TEST(PageList, TheAddPageButtonOpensItsMenuWhoseEntriesAddAndSelectAPage) {
    PageListFixture f({"A"}, 0);
    auto shown = [&](std::string_view text) {
        const auto texts = f.drawn_texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    };
    // The two page entries, a separator, then the built-in pages; the separator is not doubled
    // when the menu given already ends with one, nor put first into an empty menu.
    using Kind = orsolt::ui::PopupMenuItem::Kind;
    // Builds the menu directly, without opening it, and keeps only the kinds of its items, so the
    // structure is checked apart from the labels.
    const auto kinds_of = [&](orsolt::ui::PopupMenu menu) {
        const orsolt::ui::PopupMenu built =
            root::build_add_page_menu(std::move(menu), f.root().downgrade());
        std::vector<Kind> kinds;
        for (const auto& item : built.items())
            kinds.push_back(item.kind);
        return kinds;
    };
    // An empty menu begins with a page entry; a separator is put only between the page entries and
    // the built-in pages.
    EXPECT_EQ(kinds_of(orsolt::ui::PopupMenu()),
              (std::vector<Kind>{Kind::item, Kind::item, Kind::separator, Kind::submenu}));
    EXPECT_EQ(kinds_of(orsolt::ui::PopupMenu().label("Pages").separator()),
              (std::vector<Kind>{Kind::label, Kind::separator, Kind::item, Kind::item,
                                 Kind::separator, Kind::submenu}));

    ASSERT_TRUE(f.click("Add Page"));
    EXPECT_EQ(f.names(), std::vector<std::string>{"A"}) << "the button only opens its menu";
    EXPECT_TRUE(shown("Empty Page") && shown("Import Page") && shown("Preconfigured pages"));
    ASSERT_TRUE(f.click_text("Empty Page"));
    EXPECT_EQ(f.names(), (std::vector<std::string>{"A", "New Page"}));
    EXPECT_EQ(f.active_name(), "New Page");
    EXPECT_FALSE(shown("Import Page")) << "the menu closed";

    // The menu's entry, drawn over everything, not the tab of a page of that name.
    auto click_entry = [&](std::string_view label) {
        // The loop does not stop at the first match, so the last one painted wins, which is the
        // menu entry and not a tab below it. The point lies two pixels into the text and half a
        // line down, so that it hits the entry itself.
        f.test_app.draw(f.handle);
        std::optional<kui::Point> at;
        for (const kui::TextPrimitive* text : f.window().scene().all<kui::TextPrimitive>())
            if (text->line.text() == label)
                at = kui::Point{text->origin.x + 2, text->origin.y + text->line_height / 2};
        if (!at)
            return false;
        // The pointer is moved onto the entry before the press, so that press and release both
        // happen where it already is.
        f.test_app.simulate_mouse_move(f.handle, *at);
        f.test_app.simulate_mouse_down(f.handle, *at);
        f.test_app.simulate_mouse_up(f.handle, *at);
        f.settle();
        return true;
    };
    // In the second round a tab named "Basic Telemetry" already exists, which is when click_entry
    // has to prefer the menu. Choosing a built-in page again adds a second one and does not select
    // the first.
    for (int time = 0; time < 2; ++time) {
        ASSERT_TRUE(f.click("Add Page"));
        ASSERT_TRUE(click_entry("Preconfigured pages"));
        ASSERT_TRUE(click_entry("Basic Telemetry"));
    }
    EXPECT_EQ(f.names(),
              (std::vector<std::string>{"A", "New Page", "Basic Telemetry", "Basic Telemetry"}));
    EXPECT_EQ(f.view().active_page(), 3U);

    ASSERT_TRUE(f.click("Add Page"));
    ASSERT_TRUE(f.click_text("Import Page"));
    // The fixture records requests for a file dialog, so opening it can be checked without a
    // dialog on screen.
    EXPECT_EQ(f.dialog_requests.size(), 1U) << "the page file dialog opened";
    EXPECT_EQ(f.names().size(), 4U) << "cancelled, nothing added";
    ASSERT_TRUE(f.click("A"));
    EXPECT_EQ(f.active_name(), "A") << "a tab selects its page";
}

TEST(PageList, TheSavedPagesAreListedWithTheSavedActiveIndexLimitedToTheLast) {
    // The folder is declared first and so destroyed last, after the writer and the app that use
    // its path.
    testing::TempFolder folder;
    PreferencesWriter writer{[&] { return folder.path(); }};
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    app.set_asset_source(std::make_shared<orsolt::ui::KitAssetSource>());
    orsolt::ui::init_widget_kit(app);
    init_app_globals(app, PersistentStorage::load_from(
                              {.own = folder.path(), .installed = std::nullopt}, writer));
    // The window is given an active index of 7 for three pages, so the page at index 2 must be the
    // active one.
    auto handle = *open_main_window(
        app, {.files_panel = {},
              .pages = testing::stub_page_link(),
              .initial_layout = {.pages = {page_record("A"), page_record("B"), page_record("C")},
                                 .active = 7}});
    kui::Window& window = test_app.window(handle);
    const root::Root& view = root::root_of_window(window, app)->read(app);
    EXPECT_EQ(view.pages().size(), 3U);
    EXPECT_EQ(view.active_page(), 2U);
    // A fresh window counts from 0, and the restored pages must not raise that, or opening the
    // window would look like an edit.
    EXPECT_EQ(view.layout_revision(), 0U) << "restoring is no change";
    // The window is closed before the flush, and the flush must finish within its 30 seconds while
    // the folder still exists.
    app.close_window(handle);
    EXPECT_TRUE(app.global_mut<PersistentStorage>().flush_with_deadline(std::chrono::seconds(30)));
}

// A tab's "Page actions" button keeps its place but shows only while the tab is hovered.
TEST(PageList, ATabsPageActionsButtonShowsWhileTheTabIsHovered) {
    PageListFixture f({"A", "B"}, 0);
    // Drawn straight into the window when shown; a hidden one is faded out to nothing.
    auto shown_buttons = [&] {
        // Draws first, so that the count reflects the pointer's latest position and not the frame
        // before.
        f.test_app.draw(f.handle);
        std::size_t shown = 0;
        for (const kui::SvgPrimitive* icon : f.window().scene().all<kui::SvgPrimitive>())
            if (icon->path.view() == "icons/figma-ellipsis.svg")
                ++shown;
        return shown;
    };
    EXPECT_EQ(shown_buttons(), 0U);
    std::optional<kui::Bounds> second_tab;
    // Both role and label are matched, so another node that carries the text "B" is not taken for
    // the tab.
    for (const auto& node : f.window().access_nodes())
        if (node.info.role == kui::AccessRole::tab && node.info.label.view() == "B")
            second_tab = node.bounds;
    ASSERT_TRUE(second_tab);
    f.test_app.simulate_mouse_move(f.handle, second_tab->center());
    EXPECT_EQ(shown_buttons(), 1U) << "only the hovered tab's button";
}

TEST(PageList, ATabsPageActionsButtonOpensTheSameMenuForItsOwnPage) {
    PageListFixture f({"A", "B"}, 0);
    // Presses the button at that index among the nodes labelled "Page actions". It returns false
    // when there are fewer buttons, so a missing one fails the caller's assertion and is not read
    // past the end.
    auto press_menu_of = [&](std::size_t tab) {
        f.test_app.draw(f.handle);
        std::vector<kui::Point> buttons;
        for (const auto& node : f.window().access_nodes()) {
            if (node.info.label.view() == "Page actions")
                buttons.push_back(node.bounds.center());
        }
        if (tab >= buttons.size())
            return false;
        f.test_app.simulate_mouse_down(f.handle, buttons[tab]);
        f.test_app.simulate_mouse_up(f.handle, buttons[tab]);
        f.settle();
        return true;
    };
    // Entries are recognised by their text, so a tab whose name ends in " Page" would be listed
    // too. The pages here are called A and B to avoid that.
    auto menu_entries = [&] {
        std::vector<std::string> entries;
        for (const std::string& text : f.drawn_texts()) {
            if (text == "Settings" || text.ends_with(" Page"))
                entries.push_back(text);
        }
        return entries;
    };
    // A is the active page, while the button pressed is B's. An action that went to the active
    // page would remove A and be caught below.
    ASSERT_TRUE(press_menu_of(1));
    std::optional<kui::Bounds> trigger, settings;
    for (const auto& node : f.window().access_nodes()) {
        if (node.info.label.view() == "Page actions")
            trigger = node.bounds;
    }
    // Only the top of the text matters for the comparison, so a width of 1 is enough.
    for (const kui::TextPrimitive* text : f.window().scene().all<kui::TextPrimitive>()) {
        if (text->line.text() == "Settings")
            settings = kui::Bounds{text->origin, {1, text->line_height}};
    }
    ASSERT_TRUE(trigger && settings);
    EXPECT_GE(settings->origin.y, trigger->origin.y + trigger->size.height)
        << "the menu hangs below its button";
    EXPECT_EQ(menu_entries(), (std::vector<std::string>{"Settings", "Export Page", "Duplicate Page",
                                                        "Remove Page"}));
    // Colours are compared as RGBA with a tolerance of 0.02 for each channel, which leaves room
    // for rounding in the conversion.
    const kui::Rgba danger = kui::to_rgba(orsolt::ui::design::design_color("danger"));
    for (const kui::TextPrimitive* text : f.window().scene().all<kui::TextPrimitive>()) {
        const std::string& entry = text->line.text();
        if (entry != "Settings" && !entry.ends_with(" Page"))
            continue;
        // Checked before front() is called, which is undefined on an empty list of runs.
        ASSERT_FALSE(text->line.runs().empty()) << entry;
        const kui::Rgba drawn = kui::to_rgba(text->line.runs().front().color);
        const bool in_danger = std::abs(drawn.r - danger.r) < 0.02F &&
                               std::abs(drawn.g - danger.g) < 0.02F &&
                               std::abs(drawn.b - danger.b) < 0.02F;
        // Works in both directions: the removing entry must have the danger colour and the other
        // entries must not.
        EXPECT_EQ(in_danger, entry == "Remove Page") << entry << ": only removing warns";
    }
    ASSERT_TRUE(f.click_text("Remove Page"));
    EXPECT_EQ(f.names(), std::vector<std::string>{"A"}) << "the button's own tab, B, went";
    ASSERT_TRUE(press_menu_of(0));
    // The result of the click is ignored, as the entry may not react at all; what counts is that A
    // is still there.
    f.click_text("Remove Page");
    EXPECT_EQ(f.names(), std::vector<std::string>{"A"}) << "the last page cannot be removed";
}

TEST(PageList, ATabsMenuDuplicatesAndRemovesItsPageButNotTheLast) {
    PageListFixture f({"A", "B"}, 0);
    // Takes the first node with that label and sends a right press and release four pixels inside
    // its corner, straight to the window. It returns false when no node has the label.
    auto right_click = [&](std::string_view label) {
        f.test_app.draw(f.handle);
        for (const auto& node : f.window().access_nodes()) {
            if (node.info.label.view() == label) {
                const kui::Point at{node.bounds.origin.x + 4, node.bounds.origin.y + 4};
                kui::MouseDownEvent down;
                down.button = kui::MouseButton::right;
                down.position = at;
                f.window().dispatch_mouse_down(down);
                kui::MouseUpEvent up;
                up.button = kui::MouseButton::right;
                up.position = at;
                f.window().dispatch_mouse_up(up);
                f.settle();
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(right_click("B"));
    std::vector<std::string> entries;
    // Same filter as in the button's test, so both ways of opening the menu are held to the same
    // four entries.
    for (const std::string& text : f.drawn_texts()) {
        if (text == "Settings" || text.ends_with(" Page")) {
            entries.push_back(text);
        }
    }
    EXPECT_EQ(entries, (std::vector<std::string>{"Settings", "Export Page", "Duplicate Page",
                                                 "Remove Page"}));
    ASSERT_TRUE(f.click_text("Duplicate Page"));
    EXPECT_EQ(f.names(), (std::vector<std::string>{"A", "B", "B"}));
    ASSERT_TRUE(right_click("A"));
    ASSERT_TRUE(f.click_text("Remove Page"));
    EXPECT_EQ(f.names(), (std::vector<std::string>{"B", "B"}));
    // Two tabs are now called B and the first match is used. It does not matter which one goes, as
    // either leaves a single page.
    ASSERT_TRUE(right_click("B"));
    ASSERT_TRUE(f.click_text("Remove Page"));
    ASSERT_EQ(f.names().size(), 1U);
    ASSERT_TRUE(right_click("B"));
    // The click may find nothing to act on, so only the number of pages is checked.
    f.click_text("Remove Page");
    EXPECT_EQ(f.names().size(), 1U) << "the last page's Remove Page is disabled";
}

TEST(PageList, TheWorkspaceSummaryNamesThePagesInTabOrderAndTheActivePage) {
    // The plain fixture has had no page added, so the summary must have an empty list and no
    // active page at all, not an index of 0.
    RootFixture empty;
    const root::WorkspaceSummary none = empty.root().read(empty.app).workspace_summary(empty.app);
    EXPECT_TRUE(none.pages.empty());
    EXPECT_FALSE(none.active_page);
    PageListFixture f({"A", "B"}, 1);
    const root::WorkspaceSummary summary = f.view().workspace_summary(f.app);
    ASSERT_EQ(summary.pages.size(), 2U);
    // The active page is named by its id and not by its index, so it can be matched with the
    // listed pages.
    EXPECT_EQ(summary.active_page, f.view().pages()[1].id);
    EXPECT_EQ(summary.pages[0].id, f.view().pages()[0].id);
    EXPECT_EQ(summary.pages[1].name, "B");
}

TEST(PageList, TheKeysAddAPageAndRemoveTheActiveOneButNeverTheLast) {
    PageListFixture f({"A"}, 0);
    EXPECT_TRUE(f.test_app.simulate_keystroke(f.handle, "secondary-t"));
    f.settle();
    EXPECT_EQ(f.names(), (std::vector<std::string>{"A", "New Page"}));
    // The first press removes "New Page", which became active when it was added. The second meets
    // the last page: the list stays, though the keystroke still reports true.
    for (int press = 0; press < 2; ++press) {
        EXPECT_TRUE(f.test_app.simulate_keystroke(f.handle, "secondary-w"));
        f.settle();
    }
    EXPECT_EQ(f.names(), std::vector<std::string>{"A"});
}

TEST(PageList, UndoAndRedoKeysRestoreThePageListByteForByte) {
    PageListFixture f({"A", "B"}, 1);
    // B is active, so the first key removes it. The dumps before and after include the active
    // index, so undo must also make B active again.
    const std::string before = f.dump();
    EXPECT_TRUE(f.test_app.simulate_keystroke(f.handle, "secondary-w"));
    f.settle();
    const std::string after = f.dump();
    ASSERT_EQ(f.names(), std::vector<std::string>{"A"});
    EXPECT_TRUE(f.test_app.simulate_keystroke(f.handle, "secondary-z"));
    f.settle();
    EXPECT_EQ(f.dump(), before);
    // Both redo keys have to do the same. Each round ends with an undo, so the second key starts
    // from the same state as the first.
    for (const char* redo : {"secondary-shift-z", "secondary-y"}) {
        EXPECT_TRUE(f.test_app.simulate_keystroke(f.handle, redo)) << redo;
        f.settle();
        EXPECT_EQ(f.dump(), after) << redo;
        EXPECT_TRUE(f.test_app.simulate_keystroke(f.handle, "secondary-z"));
        f.settle();
        EXPECT_EQ(f.dump(), before) << redo;
    }
}

}  // namespace
}  // namespace kelvanor::desk
