/*
 * Draws the cloud panel in a dialog of a test window, acts on its Downloaded Content tab and
 * checks the resulting labels, buttons and scene primitives. Control runs both ways: clicks are
 * checked against download_filters, while direct changes to the cloud state or the store are
 * checked in the next drawing. Positions come from the drawn nodes, so the tests settle the window
 * before relying on them and look nodes up again after a change.
 */
#include "kelvanor-desk/orsolt_cloud/cloud_browser_panel.hpp"

#include "browser_fixture.hpp"
#include "support/screenshot.hpp"

#include "orsolt-ui/design/token_lookups.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

namespace kelvanor::desk {
namespace {

// The panel as a view of its own, drawn anew whenever the cloud state changes.
struct PanelView {
    // The view holds only this handle. Filters, sort order and status live in the cloud entity,
    // which is where the tests read and change them.
    OrsoltCloudEntity cloud;
    kui::AnyElement render(kui::Window& window, kui::Context<PanelView>& cx) {
        return render_cloud_panel(cloud, window, cx.app());
    }
};

struct DownloadedTab : testing::BrowserFixture {
    // Built from the fixture's cloud before the constructor body runs, so the panel exists by the
    // time the dialog's builder refers to it.
    kui::Entity<PanelView> panel = w.app.new_entity_with(PanelView{cloud});
    // Stores one copy of each kind and selects the tab before the dialog opens. The builder
    // captures this, so it may run only while the fixture is alive.
    DownloadedTab() {
        add(key(ManagedResourceKind::Lap, "lap-a"));
        add(key(ManagedResourceKind::Outing, "outing-b"));
        add(key(ManagedResourceKind::TrackDefinition, "track-c"));
        change([](OrsoltCloud& c) { c.tab = CloudTab::downloaded_content; });
        orsolt::ui::Root::update(
            w.window, w.app,
            [&](orsolt::ui::Root& root, kui::Window& win, kui::Context<orsolt::ui::Root>& cx) {
                root.open_dialog(
                    [this](orsolt::ui::Dialog d, kui::Window&, kui::App&) {
                        // The fixed box decides what a click can reach. The Clear button and the
                        // Size header lie past its edge, so the tests trigger their effects on the
                        // state instead.
                        d.children.push_back(kui::into_any(kui::div()
                                                               .w(kui::px(900))
                                                               .h(kui::px(600))
                                                               .child(kui::to_any_view(panel))));
                        return d;
                    },
                    win, cx);
            });
    }
    // Tells whether a label is in the accessibility tree, not whether it can be seen: the
    // scrolling test finds track-c there while it is still below the window.
    bool shows(std::string_view label) { return w.node(kui::AccessRole::label, label) != nullptr; }
    // The design value is in rem units, so it is multiplied by the rem size to compare with pixel
    // bounds.
    float row_height_px() {
        return orsolt::ui::design::design_geometry("domain_table_action_row") * w.window.rem_size();
    }
};

TEST_F(DownloadedTab, ATypePickedShowsOnlyThatKindAndClearShowsAllAgain) {
    ASSERT_TRUE(shows("lap-a") && shows("outing-b") && shows("track-c"));
    w.settle();
    // The type select follows the search field.
    std::optional<kui::Bounds> search;
    // The first text input in the tree is taken as the search field; later ones are ignored.
    for (const auto& node : w.window.access_nodes())
        if (node.info.role == kui::AccessRole::text_input && !search)
            search = node.bounds;
    ASSERT_TRUE(search);
    // Opens the select by clicking 30 pixels right of the search field at its mid height, then
    // clicks the list row with the given index. It returns a bool because the fatal ASSERT macros
    // work only in functions returning void; callers assert on the result.
    const auto choose_type = [&](std::size_t row) {
        w.click_at({search->right() + 30, search->origin.y + search->size.height / 2});
        w.settle();
        std::vector<kui::Point> rows;
        for (const auto& node : w.window.access_nodes())
            if (node.info.role == kui::AccessRole::list_item)
                rows.push_back(node.bounds.center());
        // The count shows that the list has opened and keeps the index in range. Row 0 is all
        // types and row 2 is laps.
        if (rows.size() != 4U)
            return false;  // all types, track definitions, laps, outings
        w.click_at(rows[row]);
        w.settle();
        return true;
    };
    ASSERT_TRUE(choose_type(2));
    EXPECT_TRUE(shows("lap-a"));
    EXPECT_FALSE(shows("outing-b") || shows("track-c"));

    // "All types", chosen in the list, shows every kind again.
    ASSERT_TRUE(choose_type(0));
    EXPECT_EQ(state().download_filters.type, downloaded_type_all);
    EXPECT_TRUE(shows("lap-a") && shows("outing-b") && shows("track-c"));
    ASSERT_TRUE(choose_type(2));
    EXPECT_FALSE(shows("outing-b") || shows("track-c"));

    // Clear (drawn past the dialog's edge here) puts every filter back.
    run([](OrsoltCloud& c, auto& cx) { c.clear_download_filters(cx); });
    EXPECT_TRUE(shows("lap-a") && shows("outing-b") && shows("track-c"));
}

// A user or team filter is dropped by choosing "All users" or "All teams", the first row of its
// list, as the type filter is by "All types".
TEST_F(DownloadedTab, TheFirstRowOfAUserOrTeamListShowsEveryCopyAgain) {
    add({"production", "user-9", "team-9", ManagedResourceKind::Lap, "lap-z"});
    using Member = std::optional<std::string> DownloadFilters::*;
    // A pointer to member lets one body serve both filters. The first pass sets user to "user-9",
    // which leaves only lap-z, and the second does the same through team.
    for (const auto& [member, value, shown] :
         {std::tuple<Member, const char*, const char*>{&DownloadFilters::user, "user-9",
                                                       "Unknown user"},
          {&DownloadFilters::team, "team-9", "Unknown team"}}) {
        change([&](OrsoltCloud& c) { c.download_filters.*member = value; });
        ASSERT_TRUE(shows("lap-z") && !shows("lap-a")) << value;
        w.settle();
        // The field, above the table, shows the name of the one chosen.
        std::optional<kui::Point> field;
        // The same name can also be drawn in the copy's table row, so the topmost match is taken.
        // The point lies 4 pixels into the text and halfway down its line, which puts the click
        // inside the field.
        for (const kui::TextPrimitive* text : w.window.scene().all<kui::TextPrimitive>())
            if (text->line.text() == shown && (!field || text->origin.y < field->y))
                field = kui::Point{text->origin.x + 4, text->origin.y + text->line_height / 2};
        ASSERT_TRUE(field) << value;
        w.click_at(*field);
        w.settle();
        std::vector<kui::Point> rows;
        for (const auto& node : w.window.access_nodes())
            if (node.info.role == kui::AccessRole::list_item)
                rows.push_back(node.bounds.center());
        ASSERT_EQ(rows.size(), 3U) << value << ": the all-choice and the two listed";
        w.click_at(rows[0]);
        w.settle();
        // The all-choice clears these filters to an empty optional, unlike the type filter, which
        // has the value downloaded_type_all for it.
        EXPECT_EQ(state().download_filters.*member, std::nullopt) << value;
        EXPECT_TRUE(shows("lap-a") && shows("lap-z")) << value;
    }
}

// The tab filtered to a user shows that user's copies; once the last of them is deleted, the
// next drawing drops the filter and every copy shows again.
TEST_F(DownloadedTab, AUserFilterWithoutCopiesLeftIsDroppedWhenDrawn) {
    ManagedResourceKey other{"production", "user-9", "team-1", ManagedResourceKind::Lap, "lap-z"};
    add(other);
    change([](OrsoltCloud& c) { c.download_filters.user = "user-9"; });
    EXPECT_TRUE(shows("lap-z"));
    EXPECT_FALSE(shows("lap-a"));
    w.app.update(store,
                 [&](ManagedDownloads& s, kui::Context<ManagedDownloads>&) { s.remove(other); });
    // The removal above does not use its context to notify, so this empty change prompts the
    // drawing that drops the filter.
    change([](OrsoltCloud&) {});
    EXPECT_TRUE(shows("lap-a") && shows("outing-b") && shows("track-c"));
    // Read after the drawing on purpose, because the drawing is what resets the filter.
    EXPECT_EQ(state().download_filters.user, std::nullopt);
}

// With every copy hidden, or none kept at all, the filters, the table's header and its Delete
// All stay, and the table says that nothing matches.
TEST_F(DownloadedTab, ASearchThatHoldsNothingSaysSoAndLeavesNothingToDelete) {
    // Shared by the two ways to reach an empty table: a search without a match and a store without
    // copies. ASSERT_NE leaves only this lambda when it fails, but that is enough to protect the
    // dereference after it.
    const auto expect_empty_table = [&] {
        EXPECT_TRUE(shows("No downloaded content matches these filters."));
        const auto& nodes = w.window.access_nodes();
        EXPECT_TRUE(std::any_of(nodes.begin(), nodes.end(), [](const auto& node) {
            return node.info.role == kui::AccessRole::text_input;
        })) << "the search field stays";
        for (const char* column : {"Type", "Name", "Date imported", "Size"})
            EXPECT_TRUE(shows(column)) << column;
        const auto* delete_all = w.button("Delete All");
        ASSERT_NE(delete_all, nullptr);
        EXPECT_TRUE(delete_all->info.state.disabled);
    };
    change([](OrsoltCloud& c) { c.download_filters.search.text = "nothing like it"; });
    expect_empty_table();

    // With the search cleared the three copies return and Delete All is enabled again, so the
    // button follows the rows that pass the filters.
    change([](OrsoltCloud& c) { c.download_filters.search.text.clear(); });
    const auto* delete_all = w.button("Delete All");
    ASSERT_NE(delete_all, nullptr);
    EXPECT_FALSE(delete_all->info.state.disabled);
    // This time the copies themselves go while no filter is set, which must lead to the same
    // message and the same disabled button.
    w.app.update(store, [&](ManagedDownloads& s, kui::Context<ManagedDownloads>&) {
        for (const auto& [kind, id] : {std::pair{ManagedResourceKind::Lap, "lap-a"},
                                       {ManagedResourceKind::Outing, "outing-b"},
                                       {ManagedResourceKind::TrackDefinition, "track-c"}})
            s.remove(key(kind, id));
    });
    change([](OrsoltCloud&) {});
    expect_empty_table();
}

// The Downloaded Content tab carries what the kept copies take together; a status under the
// title turns a spinner beside it while it stands.
TEST_F(DownloadedTab, TheTabCarriesTheCopiesSizeAndAStatusTurnsASpinner) {
    // The badge's centre has to lie inside the tab's button. Text alone would not do, because a
    // size can also appear in a table row.
    const auto badge_in_tab = [&](std::string_view size) {
        const auto* tab = w.button("Downloaded Content");
        const auto* badge = w.node(kui::AccessRole::label, size);
        return tab && badge && tab->bounds.contains(badge->bounds.center());
    };
    const auto spinners = [&] {
        int found = 0;
        for (const kui::SvgPrimitive* svg : w.window.scene().all<kui::SvgPrimitive>())
            found += svg->path.view() == "icons/loader.svg";
        return found;
    };
    // The three copies take 10 bytes each. Adding 2048 gives 2078 bytes, which is 2.03 KiB and is
    // shown as 2.0 KiB.
    EXPECT_TRUE(badge_in_tab("30 B"));
    add(key(ManagedResourceKind::Lap, "lap-d"), {}, true, 2048);
    // Clears any status first, so the spinner count starts from zero and the one found later
    // belongs to the new text.
    change([](OrsoltCloud& c) { c.status_text.reset(); });
    EXPECT_TRUE(badge_in_tab("2.0 KiB"));
    EXPECT_EQ(spinners(), 0);

    change([](OrsoltCloud& c) { c.status_text = "Loading team resources\u2026"; });
    EXPECT_TRUE(shows("Loading team resources\u2026"));
    EXPECT_EQ(spinners(), 1);
}

// The header sorts the copies here: a column sorts in its first direction, a second click flips
// it; ties fall back to the names.
TEST_F(DownloadedTab, AClickedHeaderOrdersTheCopiesByItsColumn) {
    // Reads the order from the screen: the names are sorted by the vertical position of their
    // labels. A name without a label is left out, so a missing row fails the comparison too.
    const auto order = [&] {
        std::vector<std::string> names;
        std::vector<std::pair<float, std::string>> found;
        for (const char* name : {"lap-a", "outing-b", "track-c"})
            if (const auto* node = w.node(kui::AccessRole::label, name))
                found.emplace_back(node->bounds.origin.y, name);
        std::sort(found.begin(), found.end());
        for (auto& [y, name] : found)
            names.push_back(name);
        return names;
    };
    // Finds the header again for each click, since every sort redraws the table. A missing header
    // ends this click only, and the checks after it still run.
    const auto click = [&](const char* label) {
        const auto* header = w.button(label);
        ASSERT_NE(header, nullptr) << label;
        w.click_at(header->bounds.center());
        w.settle();
    };
    click("Name");
    EXPECT_EQ(order(), (std::vector<std::string>{"lap-a", "outing-b", "track-c"}));
    EXPECT_EQ(state().download_filters.sort.key, "name");
    click("Name");
    EXPECT_EQ(order(), (std::vector<std::string>{"track-c", "outing-b", "lap-a"}));
    // Changing the column starts over in that column's first direction; the descending order left
    // by the second Name click does not carry over.
    click("Type");
    EXPECT_EQ(order(), (std::vector<std::string>{"lap-a", "outing-b", "track-c"}))
        << "Lap < Outing < Track Definition";
    // The Size header lies past this dialog's edge: its click's effect, directly.
    run([](OrsoltCloud& c, auto& cx) {
        // Index 6 is the Size column. Its first direction is descending, unlike that of Name and
        // Type.
        toggle_downloaded_sort(c.download_filters.sort, downloaded_content_columns[6]);
        cx.notify();
    });
    w.settle();
    EXPECT_TRUE(state().download_filters.sort.descending) << "sizes first largest";
    // All three sizes are equal, so the ascending names decide even though the sort is descending.
    EXPECT_EQ(order(), (std::vector<std::string>{"lap-a", "outing-b", "track-c"}))
        << "equal sizes: by name, ascending";
}

// More copies than the tab can show: the table's body scrolls them into view under its header,
// which stays in place.
TEST_F(DownloadedTab, CopiesBeyondTheTabsHeightScrollIntoView) {
    // Starting at 100 keeps every number at three digits, so lap-100 to lap-139 sort as text in
    // the same order as their numbers.
    for (int i = 0; i < 40; ++i)
        add(key(ManagedResourceKind::Lap, "lap-" + std::to_string(100 + i)));
    // Sorting by name fixes both ends of the list: digits come before letters, so lap-100 is
    // first, and track-c is last.
    change([](OrsoltCloud& c) {
        c.download_filters.sort.key = "name";
        c.download_filters.sort.descending = false;
    });
    w.settle();
    // Returns the position as a value instead of the node, so that it can be compared with the one
    // read after scrolling.
    const auto top_of = [&](std::string_view label) -> std::optional<float> {
        const auto* node = w.node(kui::AccessRole::label, label);
        return node ? std::optional<float>(node->bounds.origin.y) : std::nullopt;
    };
    const auto* first_row = w.node(kui::AccessRole::label, "lap-100");
    const auto* header = w.button("Name");
    ASSERT_TRUE(first_row && header);
    // The point and the header's top are copied before the wheel turns, because both describe the
    // unscrolled drawing.
    const kui::Point over_rows = first_row->bounds.center();
    const float header_top = header->bounds.origin.y;
    const std::optional<float> last_before = top_of("track-c");
    ASSERT_TRUE(last_before);
    // Without this the test could pass with no scrolling at all, as the last copy might already be
    // in view.
    ASSERT_GT(*last_before, 768.0F) << "the last copy starts below the window";

    // The wheel has to turn over a row so that the table's body receives it. The negative delta
    // moves the content up.
    w.window.dispatch_scroll_wheel(
        {.position = over_rows, .delta = kui::ScrollDelta::pixels({0, -4000}), .modifiers = {}});
    w.settle();
    const std::optional<float> last_after = top_of("track-c");
    ASSERT_TRUE(last_after);
    EXPECT_LT(*last_after, 768.0F) << "scrolled into the tab";
    ASSERT_NE(w.button("Name"), nullptr);
    EXPECT_EQ(w.button("Name")->bounds.origin.y, header_top);
    EXPECT_TRUE(testing::save_screenshot(w.window, w.app, "cloud_downloaded_content_scrolled.png"));
}

// The User and Team cells draw a small avatar that keeps to its row, beside the stored name.
TEST_F(DownloadedTab, TheUserAndTeamAvatarsKeepToTheirRow) {
    // Two-word names give the two-letter initials searched for below, AD and NR. The fields are
    // written directly, so notify is needed to have the panel drawn again.
    w.app.update(store, [](ManagedDownloads& s, kui::Context<ManagedDownloads>& cx) {
        for (ManagedDownload& d : s.downloads) {
            d.user_name = "Ann Driver";
            d.team_name = "Northern Racing";
        }
        cx.notify();
    });
    w.settle();
    const auto* lap = w.node(kui::AccessRole::label, "lap-a");
    ASSERT_NE(lap, nullptr);
    // The label is not as tall as its row, so the row's edges are taken as half a row height
    // either side of the label's centre.
    const float row_top = lap->bounds.center().y - row_height_px() / 2;
    const float row_bottom = lap->bounds.center().y + row_height_px() / 2;
    for (const char* initials : {"AD", "NR"}) {
        std::optional<kui::Bounds> avatar;
        for (const kui::TextPrimitive* text : w.window.scene().all<kui::TextPrimitive>()) {
            // Every copy now has the same names, so the initials are drawn in each row. Only text
            // within 2 pixels of lap-a's centre line counts.
            if (text->line.text() != initials ||
                std::abs(text->origin.y + text->line_height / 2 - lap->bounds.center().y) > 2)
                continue;
            const kui::Point centre{text->origin.x + text->line.width() / 2,
                                    text->origin.y + text->line_height / 2};
            // Table and dialog backgrounds can contain the same point. The avatar is told apart by
            // being under 60 pixels wide and having a corner radius of at least half its height,
            // which makes it round.
            for (const kui::QuadPrimitive* quad : w.window.scene().all<kui::QuadPrimitive>())
                if (quad->bounds.contains(centre) && quad->bounds.size.width < 60 &&
                    quad->radii.top_left >= quad->bounds.size.height / 2)
                    avatar = quad->bounds;
        }
        ASSERT_TRUE(avatar) << initials;
        // Both edges are compared strictly, so an avatar that merely touches the border of its row
        // fails.
        EXPECT_GT(avatar->origin.y, row_top) << initials;
        EXPECT_LT(avatar->origin.y + avatar->size.height, row_bottom) << initials;
        EXPECT_FLOAT_EQ(avatar->size.height, 24.F) << initials;
    }
}

}  // namespace
}  // namespace kelvanor::desk
