// The layout commands of a widget's header on a real window: Expand lets the widget take the
// page and leaves Minimize alone in its header, Minimize gives the page back, and Remove takes
// the widget (and the row it leaves empty) off the page.

#include <gtest/gtest.h>

#include <vector>

#include "kelvanor-desk/components/settings_form/tinted_chip.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/page/widget_drag_view.hpp"
#include "kelvanor-desk/page/widget_header_items.hpp"
#include "kelvanor-desk/page/widget_row_drag_view.hpp"
#include "kelvanor-desk/page/widget_settings_opening.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "orsolt-ui/init.hpp"
#include "page/page_window.hpp"
#include "support/screenshot.hpp"
#include "support/test_app.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/subscription.hpp"

namespace kelvanor::desk {
namespace {

namespace saved = application::records::workspace_document;

// A page window whose last row holds two value widgets. The helpers look the row, its widgets and
// their actions up again on every call, so what they return follows the page as commands change
// it.
struct HeaderPage {
    testing::PageWindow w{two_widgets()};

    static PersistedTelemetryPage two_widgets() {
        // The last row of the base record has to be a widget row: std::get throws on any other
        // kind. The second widget joins the one already there, so index 0 is "Value 1" and index 1
        // is "Value 2".
        PersistedTelemetryPage record = testing::page_record(1, 1);
        auto& row = std::get<saved::PersistedTelemetryWidgetRow>(record.rows.back().value);
        application::records::widgets::PersistedValueWidget second;
        second.name = "Value 2";
        row.widgets.push_back({second});
        return record;
    }
    // Each round runs the queued work and then draws, so that work set off by one draw is done in
    // the next round and shows in the draw after it.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            w.test_app.run_until_parked();
            w.draw();
        }
    }
    // The first widget row in page order. It is taken from the page itself, so comparing the
    // result with a handle kept from before shows whether the same row is still there.
    kui::Entity<TelemetryWidgetRow> row() {
        for (const PageRow& r : w.read().rows)
            if (r.kind == RowKind::Widgets)
                return *r.widgets;
        ADD_FAILURE() << "no widget row";
        return *w.read().rows.back().widgets;
    }
    // The index counts the widgets the row holds now: after a removal the later ones move down,
    // and an index past the end throws.
    kui::EntityId widget(std::size_t i) { return row().read(w.app).widgets.at(i).id(); }
    // Asks for the action list anew, so the labels show the state at the time of the call, such as
    // Minimize in place of Expand.
    std::vector<std::string> labels(std::size_t i) {
        std::vector<std::string> out;
        for (const HeaderAction& action : widget_action_items(row().downgrade(), widget(i), w.app))
            out.push_back(action.label);
        return out;
    }
    // The names without key bindings, empty where an item has none.
    std::vector<std::string> plain_labels(std::size_t i) {
        // Same order as labels(), so both lists can be read side by side; an empty string marks an
        // item whose plain_label is unset.
        std::vector<std::string> out;
        for (const HeaderAction& action : widget_action_items(row().downgrade(), widget(i), w.app))
            out.push_back(action.plain_label.value_or(""));
        return out;
    }
    // Clicks the action whose label matches in full, key included, so "Expand" alone would not
    // find "Expand (F)". The page is settled before returning, so checks can follow at once. A
    // label that is not offered fails the test without stopping it.
    void run(std::size_t i, std::string_view label) {
        for (HeaderAction& action : widget_action_items(row().downgrade(), widget(i), w.app))
            if (action.label == label) {
                action.on_click(kui::ClickEvent{}, w.window, w.app);
                settle();
                return;
            }
        ADD_FAILURE() << "no " << label;
    }
};

TEST(WidgetHeaderItems, ExpandLeavesMinimizeAloneAndMinimizeGivesThePageBack) {
    HeaderPage h;
    h.settle();
    EXPECT_EQ(h.labels(0), (std::vector<std::string>{"Expand (F)", "Remove"}));
    // Remove has no key in its label and no plain name, hence the empty second entry.
    EXPECT_EQ(h.plain_labels(0), (std::vector<std::string>{"Expand", ""}));
    h.run(0, "Expand (F)");
    // The page singles out the widget by the widget's own id, not by the id of the row around it.
    EXPECT_EQ(h.w.read().selected_item, h.widget(0));
    EXPECT_EQ(h.labels(0), (std::vector<std::string>{"Minimize (Esc)"}));
    EXPECT_EQ(h.plain_labels(0), (std::vector<std::string>{"Minimize"}));
    EXPECT_EQ(h.labels(1), (std::vector<std::string>{"Expand (F)", "Remove"}))
        << "the other widget of the row";

    // Counting starts once the expansion has settled, so the counts below belong to Minimize
    // alone.
    int notified = 0;
    auto watched = h.w.app.observe(h.w.page, [&](const auto&, kui::App&) { ++notified; });
    // Giving the page back singles nothing out: a change of the page's target, not its content.
    std::vector<bool> changes;
    auto heard = h.w.app.subscribe<PageChanged>(
        h.w.page, [&](const auto&, const PageChanged& change, kui::App&) {
            changes.push_back(change.target_changed);
        });
    h.run(0, "Minimize (Esc)");
    EXPECT_FALSE(h.w.read().selected_item);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(changes, std::vector<bool>{true});
    set_row_expanded_widget(h.row().downgrade(), std::nullopt, h.w.app);
    EXPECT_EQ(notified, 1) << "nothing expanded stays so without a notification";
}

TEST(WidgetHeaderItems, RemoveTakesTheWidgetOffAndLeavesTheEmptiedRowInPlace) {
    HeaderPage h;
    h.settle();
    // Kept from before the removals, so that the end of the test can tell the same row from a new
    // one in its place.
    const auto row = h.row();
    // The second widget goes first, which leaves the other at index 0 for the next removal.
    h.run(1, "Remove");
    ASSERT_EQ(row.read(h.w.app).widgets.size(), 1u);
    h.run(0, "Remove");
    h.settle();
    EXPECT_TRUE(row.read(h.w.app).widgets.empty());
    EXPECT_EQ(h.row(), row) << "the empty row stays on the page to take new widgets";
}

TEST(WidgetHeaderItems, ADraggedRowIsCardedWithItsWidgetCount) {
    // A row without widgets gets its count like any other, with no wording of its own.
    EXPECT_EQ(widget_row_drag_title(0), "Widget row (0)");
    EXPECT_EQ(widget_row_drag_title(3), "Widget row (3)");
}

// The card that follows a dragged row is a chip tinted in the border colour holding its title.
TEST(WidgetHeaderItems, ADraggedRowsCardIsAChipTintedInTheBorderColour) {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    orsolt::ui::init(app);
    kui::WindowOptions options;
    options.size = {300, 100};
    // The drag view is the whole content of this window, so the scene holds the card without a
    // page around it.
    const kui::WindowHandle handle = *app.open_window(
        options, [](kui::Window&, kui::App& a) { return widget_row_drag_view(3, a); });
    test_app.run_until_parked();
    test_app.draw(handle);
    const kui::Scene& scene = test_app.window(handle).scene();
    // The expected colours come from the design lookups and from tinted_chip_background, not from
    // literals, so new token values need no change here while the card is built from the same
    // ones.
    const kui::Hsla border = orsolt::ui::design::design_color("border");
    const kui::Hsla background = settings_form::tinted_chip_background(
        border, orsolt::ui::design::visualization_tokens().panel);
    const kui::QuadPrimitive* chip = nullptr;
    // Background and border must both match, since either colour alone could belong to another
    // quad.
    for (const auto* quad : scene.all<kui::QuadPrimitive>())
        if (quad->background == background && quad->border_color == border)
            chip = quad;
    ASSERT_NE(chip, nullptr);
    bool titled = false;
    // The text alone is not enough: its origin must lie within the chip's bounds, so a title drawn
    // beside the chip does not count.
    for (const auto* run : scene.all<kui::TextPrimitive>())
        titled =
            titled || (run->line.text() == "Widget row (3)" && chip->bounds.contains(run->origin));
    EXPECT_TRUE(titled) << "the title sits in the chip";
}

// A dragged widget's card reads the title its header shows, with no name of the kind in place
// of an empty one.
TEST(WidgetHeaderItems, ADraggedWidgetsCardReadsItsHeadersTitle) {
    namespace widgets = application::records::widgets;
    widgets::PersistedValueWidget named;
    named.name = "Brake temps";
    widgets::PersistedValueWidget unnamed;
    unnamed.name = "";
    widgets::PersistedTrackMapWidget map;
    map.name = "";
    // Each saved widget is paired with the complete list of texts its card draws. An empty list
    // means no text at all, as for the unnamed value widget, while the unnamed map and the events
    // widget still read "Map" and "Events".
    const std::vector<std::pair<saved::PersistedTelemetryWidget, std::vector<std::string>>> cases =
        {{{named}, {"Brake temps"}},
         {{unnamed}, {}},
         {{map}, {"Map"}},
         {{widgets::PersistedEventsWidget{}}, {"Events"}}};
    // Each case gets its own app and window, so no text of an earlier card can be found in a later
    // one.
    for (const auto& [widget, texts] : cases) {
        kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
        kui::App& app = test_app.app();
        orsolt::ui::init(app);
        const auto held = app.new_entity_with(TelemetryWidget{widget});
        kui::WindowOptions options;
        options.size = {300, 100};
        const kui::WindowHandle handle = *app.open_window(
            options, [&](kui::Window&, kui::App& a) { return widget_drag_view(held, a); });
        test_app.run_until_parked();
        test_app.draw(handle);
        std::vector<std::string> shown;
        // Empty runs are left out, so a card that draws an empty title and one that draws none
        // count the same.
        for (const auto* run : test_app.window(handle).scene().all<kui::TextPrimitive>())
            if (!run->line.text().empty())
                shown.emplace_back(run->line.text());
        EXPECT_EQ(shown, texts) << TelemetryWidget{widget}.display_name();
    }
}

// A widget's header is the widget header bar: 48 px high with 8 px padding on every side, its
// 32 px action tiles centred in it, and the actions' gap between a long title, cut short, and
// the first action. The title is made of narrow letters so that a cut lands within the gap.
TEST(WidgetHeaderItems, AWidgetsHeaderIsTheWidgetHeaderBar) {
    PersistedTelemetryPage record = testing::page_record(1, 1);
    auto& row = std::get<saved::PersistedTelemetryWidgetRow>(record.rows.back().value);
    // This is a reference into the record, so the long name must be set before the window is built
    // from it.
    auto& value =
        std::get<application::records::widgets::PersistedValueWidget>(row.widgets.front().value);
    value.name = "Value " + std::string(400, 'i');
    testing::PageWindow w{record};
    const auto settle = [&] {
        for (int i = 0; i < 3; ++i) {
            w.test_app.run_until_parked();
            w.draw();
        }
    };
    settle();
    // Searches the accessibility nodes, which give the bounds of whole elements, where the scene's
    // text runs give the place of the letters. The label must match in full, and the first match
    // is returned.
    const auto node = [&](std::string_view label) -> std::optional<kui::Bounds> {
        for (const auto& n : w.window.access_nodes())
            if (n.info.label.view() == label)
                return n.bounds;
        return std::nullopt;
    };
    // The card's node carries the full name, so it is found by it even though the title on screen
    // is cut.
    const auto card = node(value.name);
    ASSERT_TRUE(card);
    // The actions show while the pointer is over the widget.
    w.test_app.simulate_mouse_move(w.handle, card->center());
    settle();
    const auto settings = node("Settings");
    const auto remove = node("Remove");
    ASSERT_TRUE(settings);
    ASSERT_TRUE(remove);
    EXPECT_NEAR(settings->top() - card->top(), 8, 0.5) << "padding above a centred tile";
    // 8 px above, 32 px of tile and 8 px below make up the 48 px bar.
    EXPECT_NEAR(settings->size.height, 32, 0.5);
    EXPECT_NEAR(card->right() - remove->right(), 8, 0.5) << "padding at the right end";
    const kui::TextPrimitive* title = nullptr;
    // The title is sought by its beginning, because its end is replaced by the cut.
    for (const kui::TextPrimitive* line : w.window.scene().all<kui::TextPrimitive>())
        if (line->line.text().starts_with("Value "))
            title = line;
    ASSERT_NE(title, nullptr);
    // The three bytes are the ellipsis character in UTF-8.
    EXPECT_TRUE(title->line.text().ends_with("\xE2\x80\xA6")) << "the title is cut short";
    // Origin plus line width is the title's right end. It may stop short of the 4 px gap, as a cut
    // falls between letters, but must not reach into it; 0.5 allows for rounding.
    EXPECT_LE(title->origin.x + title->line.width(), settings->left() - 4 + 0.5)
        << "the actions' gap after the title";
    // 24 is half of the 48 px height, compared with the middle of the title's line.
    EXPECT_NEAR(title->origin.y + title->line_height / 2 - card->top(), 24, 1) << "centred";
    EXPECT_TRUE(testing::save_screenshot(w.window, w.app, "widget_header_bar.png"));
}

TEST(WidgetHeaderItems, AWidgetOutsideAnyRowOffersRemoveAlone) {
    HeaderPage h;
    // The row handle is empty and 7 stands for no widget of the page: the list is still made,
    // without Expand, as there is no row to expand in.
    const auto items = widget_action_items(kui::WeakEntity<TelemetryWidgetRow>(), 7, h.w.app);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].label, "Remove");
}

TEST(WidgetHeaderItems, AnEventsWidgetsSettingsChooseItsScopeAndSourceIntoThePage) {
    PersistedTelemetryPage record = testing::page_record(1);
    saved::PersistedTelemetryWidgetRow row;
    row.widgets.push_back({application::records::widgets::PersistedEventsWidget{}});
    // Added last, so rows.back() finds this row both on the open page and in the saved form.
    record.rows.push_back({row});
    testing::PageWindow w{record};
    const auto settle = [&] {
        for (int i = 0; i < 3; ++i) {
            w.test_app.run_until_parked();
            w.draw();
        }
    };
    // Clicks a text found in the drawn scene. Where the same text is drawn more than once, lowest
    // picks the one furthest down, otherwise the first in scene order is taken. A missing text
    // ends this call but not the test.
    const auto click_text = [&](std::string_view text, bool lowest) {
        const kui::TextPrimitive* found = nullptr;
        for (const kui::TextPrimitive* line : w.window.scene().all<kui::TextPrimitive>())
            if (line->line.text() == text &&
                (!found || (lowest && line->origin.y > found->origin.y)))
                found = line;
        ASSERT_NE(found, nullptr) << text;
        // The point lies 4 px into the text and halfway down its line, so it hits even a short
        // word.
        const kui::Point at{found->origin.x + 4, found->origin.y + found->line_height / 2};
        w.test_app.simulate_mouse_down(w.handle, at);
        w.test_app.simulate_mouse_up(w.handle, at);
        settle();
    };
    settle();
    kui::Entity<TelemetryWidgetRow> widgets = *w.read().rows.back().widgets;
    const auto widget = widgets.read(w.app).widgets.at(0);
    open_widget_settings(widget.downgrade(), w.window, w.app);
    settle();
    // Each choice takes two clicks, one on the value shown and one on the option wanted. The
    // settling after each click puts an opened list into the scene before the next text is looked
    // up.
    click_text("Selected outings", false);
    click_text("Selected laps", true);
    click_text("All sources", false);
    click_text("Scripts", true);
    click_text("Done", false);
    // Read from the page's saved form, so the choices must have reached the page and not just the
    // settings view.
    const auto persisted = w.read().to_persisted(w.app);
    const auto& kept = std::get<saved::PersistedTelemetryWidgetRow>(persisted.rows.back().value);
    const auto& events =
        std::get<application::records::widgets::PersistedEventsWidget>(kept.widgets.at(0).value);
    EXPECT_EQ(events.filter.scope, application::records::widgets::EventScope::SelectedLaps);
    EXPECT_EQ(events.filter.source, 2);
}

// A press in a widget's header gives that widget the keyboard focus its header tracks; the
// focus moves with the next press in another widget's header.
TEST(WidgetHeaderItems, APressInAWidgetsHeaderFocusesThatWidget) {
    HeaderPage h;
    h.settle();
    // The handle is read from the widget itself, so the checks ask about the focus the widget
    // tracks.
    const auto focus_of = [&](std::size_t i) {
        return h.row().read(h.w.app).widgets.at(i).read(h.w.app).focus_handle;
    };
    EXPECT_FALSE(focus_of(0).is_focused(h.w.window));
    // The second round is the one that shows the focus moving: "Value 2" gains it and "Value 1",
    // focused by the first round, must have lost it.
    for (const auto& [title, index] : {std::pair{"Value 1", 0}, std::pair{"Value 2", 1}}) {
        const kui::TextPrimitive* found = nullptr;
        for (const kui::TextPrimitive* line : h.w.window.scene().all<kui::TextPrimitive>())
            if (line->line.text() == title)
                found = line;
        ASSERT_NE(found, nullptr) << title;
        const kui::Point at{found->origin.x + 4, found->origin.y + found->line_height / 2};
        h.w.test_app.simulate_mouse_down(h.w.handle, at);
        h.w.test_app.simulate_mouse_up(h.w.handle, at);
        h.settle();
        EXPECT_TRUE(focus_of(index).is_focused(h.w.window)) << title;
        // With two widgets, 1 - index is the other one.
        EXPECT_FALSE(focus_of(1 - index).is_focused(h.w.window)) << title;
    }
}

}  // namespace
}  // namespace kelvanor::desk
