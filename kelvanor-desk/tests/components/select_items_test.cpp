// Every item collection of the program's selects, in a real window: the popup lists the
// collection's exact titles in order, and the field shows each title as it is highlighted and
// once it is chosen.
#include "kelvanor-desk-model/state/select_item_titles.hpp"

#include "support/screenshot.hpp"
#include "support/select_item_collections.hpp"
#include "support/select_kinds_gallery.hpp"

#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/select/select_element.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace kelvanor::desk {
namespace {

using testing::program_select_collections;
using testing::SelectItemCollection;
using testing::SelectKindsGallery;
using Titles = std::vector<std::string>;

// The titles each collection must show, as the person reads them.
const std::map<std::string_view, Titles>& expected_titles() {
    // Each key must equal the kind of a collection from program_select_collections, since the test
    // looks its titles up by that name. The table is built once, and its string_view keys point at
    // literals, so they stay valid for the whole run. A changed title, or a new collection, needs
    // its entry here.
    static const std::map<std::string_view, Titles> table = {
        {"static texts", {"Speed", "Throttle", "Brake"}},
        {"searchable static texts",
         {"Speed", "Throttle", "Brake", "Steering", "Left-front suspension displacement",
          "Engine speed"}},
        {"histogram weight", {"Sample Count", "Time Occupancy"}},
        {"histogram mode", {"Multiple", "Interleaved"}},
        {"drawn laps", {"All", "Selected"}},
        {"color by", {"Lap", "Outing"}},
        {"stint show", {"Trace", "Per lap"}},
        {"line style", {"Solid", "Dashed", "Points", "Invisible"}},
        {"axis grid", {"Zero Line", "Full Grid"}},
        {"display unit", {"Unit Fraction", "%"}},
        {"performance direction", {"Lower is better", "Higher is better"}},
        {"table lap scope", {"Selected Laps", "All Laps"}},
        {"scatter aspect ratio", {"Fill", "Square", "4:3", "16:9"}},
        {"track map color mode", {"Lap colors", "Channel", "Best sectors"}},
        {"track map channel layout", {"Multiple", "Nested", "Highlighted lap", "Reference lap"}},
        {"track map palette",
         {"Blue \u2013 yellow", "Blue \u2013 gray \u2013 red", "Green \u2013 gray \u2013 red",
          "Viridis", "Plasma"}},
        {"track map orientation", {"Track", "North up"}},
        {"track map line width", {"Car width", "Fixed"}},
        {"integral scope", {"Reset each lap", "Entire outing"}},
        {"builder axis", {"Time (s)", "Distance traveled (m)", "Track distance (m)"}},
        {"builder operation",
         {"Differentiate", "Integrate", "Smooth", "Absolute Value", "Scale + Offset", "Add (a + b)",
          "Subtract (a - b)", "Multiply (a \u00d7 b)", "Divide (a \u00f7 b)"}},
        {"export format", {"Data and Video  (.xkln)", "Data Only (.kln)", "Video Only (.mp4)"}},
        {"unit", {"km/h", "Unit fraction", "None", "Custom"}},
        {"channel", {"Speed", "\u0192 Brake Bias"}},
        {"aggregation",
         {"Current", "First", "Last", "Change", "Mean", "Integral", "Median", "Min", "Max"}},
        {"choice", {"Left", "Right"}},
        {"cloud option", {"Team Alpha", "Team Beta"}},
        {"upload option", {"Summer Cup", "Winter Series"}},
    };
    return table;
}

// The window's root view, holding at most one select. It draws an empty padded area until a select
// is set, and the select can be swapped without opening another window.
struct Host {
    std::optional<kui::Entity<orsolt::ui::SelectState>> select;
    kui::AnyElement render(kui::Window&, kui::Context<Host>&) {
        auto root = kui::div();
        root.size_full().p(kui::px(10));
        if (select)
            root.child(
                kui::div().w(kui::px(400)).child(orsolt::ui::SelectElement{*select, "kind"}));
        return kui::into_any(std::move(root));
    }
};

// One window reused for all collections: show puts a fresh select into the host, key sends
// keystrokes to the focused element, and drawn reads back what was painted. The constructor, show
// and key all end in settle, so the state and the scene are current when a test looks at them.
struct SelectWindow {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    // Refers into test_app and is used by the constructor, so it must stay declared after it.
    kui::App& app = test_app.app();
    kui::WindowHandle handle;
    std::optional<kui::Entity<Host>> host;

    SelectWindow() {
        orsolt::ui::init(app);
        kui::WindowOptions options;
        options.size = {480, 640};
        handle = *app.open_window(options, [&](kui::Window&, kui::App& a) {
            host = a.new_entity_with(Host{});
            return kui::to_any_view(*host);
        });
        settle();
    }
    kui::Window& window() { return test_app.window(handle); }
    // Dereferences the host's select, which is empty until show has run; call show first.
    const orsolt::ui::SelectState& state() { return app.read(*app.read(*host).select); }
    void show(std::vector<kui::SharedString> titles) {
        (void)app.update_window(handle, [&](kui::Window& w, kui::App& a) {
            // A new state for each call, with nothing preselected, so no choice, highlight or open
            // popup carries over from the previous collection. It is built inside update_window
            // because make needs the window as well as the context.
            auto select = a.new_entity<orsolt::ui::SelectState>(
                [&](kui::Context<orsolt::ui::SelectState>& cx) {
                    return orsolt::ui::SelectState::make(std::move(titles), std::nullopt, w, cx);
                });
            a.update(*host, [&](Host& h, kui::Context<Host>& cx) {
                h.select = select;
                // Marks the host as changed, so that the next draw renders the new select in place
                // of the old one.
                cx.notify();
            });
        });
        settle();
    }
    void settle() {
        // Two rounds, because a draw can itself leave work behind or change state that only the
        // following frame shows.
        for (int i = 0; i < 2; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
    void key(const char* keystroke) {
        test_app.simulate_keystroke(handle, keystroke);
        settle();
    }
    // The lines drawn inside the field, and those drawn below it (the popup's rows), top down.
    std::pair<std::string, Titles> drawn() {
        // The field's bottom edge separates the two groups. If it lay at y = 40, a line starting
        // at 18 would belong to the field and one starting at 46 to the popup. This needs the
        // popup to open downwards, for which the field at the top of a 640 px high window leaves
        // room.
        kui::Bounds field = state().bounds;
        std::string in_field;
        std::vector<std::pair<float, std::string>> below;
        for (const kui::TextPrimitive* line : window().scene().all<kui::TextPrimitive>()) {
            std::string text(line->line.text());
            // If several lines start above that edge, the last one painted wins.
            if (line->origin.y < field.bottom())
                in_field = text;
            else
                below.emplace_back(line->origin.y, text);
        }
        // Scene order is paint order, which need not be top to bottom, so the rows are sorted by
        // height. Only y is compared, and the stable sort keeps lines of equal height in paint
        // order.
        std::stable_sort(below.begin(), below.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        Titles rows;
        for (auto& [y, text] : below)
            rows.push_back(text);
        return {in_field, rows};
    }
};

TEST(SelectItems, EveryCollectionShowsItsExactTitlesInThePopupAndTheField) {
    std::vector<SelectItemCollection> collections = program_select_collections();
    // Guards the coverage: adding or dropping a collection fails here until this count is brought
    // up to date.
    ASSERT_EQ(collections.size(), 28u);
    SelectWindow w;
    for (const SelectItemCollection& c : collections) {
        // Names the collection in each failure message of this round, since the same checks run
        // for all of them.
        SCOPED_TRACE(std::string(c.kind));
        // Stops here for an unknown kind, as at would otherwise throw.
        ASSERT_TRUE(expected_titles().contains(c.kind));
        const Titles& expected = expected_titles().at(c.kind);
        // The titles are compared as data before anything is drawn, so a wrong title can be told
        // apart from a title drawn wrongly.
        Titles titles;
        for (const kui::SharedString& t : c.titles)
            titles.emplace_back(t.view());
        EXPECT_EQ(titles, expected);

        w.show(c.titles);
        // Nothing is chosen in a fresh select, so the field shows its placeholder.
        EXPECT_EQ(w.drawn().first, "Please select");
        // Keystrokes go to the focused element, so without this the enter below would not reach
        // the select.
        w.window().focus(w.state().focus_handle);
        w.key("enter");
        ASSERT_TRUE(w.state().open);
        EXPECT_EQ(w.drawn().second, expected);
        // Opening highlights no row, so the first down lands on the first title. For "static
        // texts" three presses show Speed, Throttle and Brake in turn, and the highlight ends on
        // the last title without wrapping round.
        for (const std::string& title : expected) {
            w.key("down");
            EXPECT_EQ(w.drawn().first, title);
        }
        // This enter chooses the highlighted row, the last title, and closes the popup; the choice
        // then has to stay in the field.
        w.key("enter");
        EXPECT_FALSE(w.state().open);
        EXPECT_EQ(w.state().selected_texts(), std::vector<kui::SharedString>{expected.back()});
        EXPECT_EQ(w.drawn().first, expected.back());
    }
}

TEST(SelectItems, TitlesThatDependOnTheirItem) {
    using telemetry::ConcreteUnit;
    // One fraction unit, named two ways.
    ConcreteUnit fraction(telemetry::PercentageUnit::UnitFraction);
    EXPECT_EQ(unit_select_title(fraction), "Unit fraction");
    EXPECT_EQ(display_unit_title(fraction), "Unit Fraction");
    EXPECT_EQ(display_unit_title(ConcreteUnit(telemetry::CountUnit::Count)), "Count");
    EXPECT_EQ(display_unit_title(ConcreteUnit(telemetry::PercentageUnit::Percent)), "%");
    struct Kind {
        telemetry::CanonicalUnit kind;
        std::size_t options;
    };
    // Counts only, so a unit added to one of these kinds has to be reflected here. A kind with
    // nothing to convert between still offers one option.
    for (Kind k :
         {Kind{telemetry::CanonicalUnit::Speed, 4}, Kind{telemetry::CanonicalUnit::Distance, 6},
          Kind{telemetry::CanonicalUnit::Pressure, 4}, Kind{telemetry::CanonicalUnit::Rpm, 1},
          Kind{telemetry::CanonicalUnit::None, 1}, Kind{telemetry::CanonicalUnit::Custom, 1}})
        EXPECT_EQ(display_unit_options(k.kind).size(), k.options);
    // The red-green mode names the green palette like the blue one; the other modes do not.
    for (unsigned mode : {0u, 1u, 2u})
        EXPECT_EQ(palette_title(widget_records::TrackMapPalette::green_gray_red, mode),
                  mode == 1 ? "Blue \u2013 gray \u2013 red" : "Green \u2013 gray \u2013 red");
    // With false only the data choice is left, out of the three that the "export format"
    // collection lists.
    EXPECT_EQ(export_choices(false), std::vector<ExportOptions>{ExportOptions::DataOnly});
    EXPECT_EQ(channel_title("Speed", false), "Speed");
    EXPECT_EQ(aggregation_title({telemetry::Aggregation::Mean}), "Mean");
}

// The panel of every select and combobox kind, with the chip combobox open.
TEST(SelectItems, TheGalleryPanelShowsEveryKind) {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    app.set_asset_source(std::make_shared<orsolt::ui::KitAssetSource>());
    orsolt::ui::init(app);
    std::optional<kui::Entity<SelectKindsGallery>> panel;
    kui::WindowOptions options;
    options.size = {1100, 760};
    auto handle = *app.open_window(options, [&](kui::Window& w, kui::App& a) {
        panel = SelectKindsGallery::make(w, a);
        return kui::to_any_view(*panel);
    });
    test_app.draw(handle);
    kui::Window& window = test_app.window(handle);
    const SelectKindsGallery& g = app.read(*panel);
    // Every collection but the upload options, which the upload selector shows, and the
    // aggregations in sections.
    EXPECT_EQ(g.selects().size(), program_select_collections().size());
    // The two entries of the "upload option" collection.
    EXPECT_EQ(app.read(g.upload_selector()).shown().size(), 2u);
    EXPECT_TRUE(app.read(app.read(g.upload_selector()).select()).searchable);
    std::vector<std::string> combo_captions;
    for (const auto& c : g.comboboxes())
        combo_captions.push_back(c.caption);
    // The order matters too, as the code below takes the first combobox to be the one with chips.
    EXPECT_EQ(combo_captions,
              (std::vector<std::string>{"combobox, several (chips)", "combobox, one",
                                        "combobox, disabled", "event types", "event script",
                                        "cloud drivers", "cloud tags"}));
    auto chips = g.comboboxes().front().state;
    app.update(chips, [&](orsolt::ui::ComboboxState& s, orsolt::ui::ComboboxState::Cx& cx) {
        (void)s.toggle_menu(window, cx);
    });
    for (int i = 0; i < 2; ++i) {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    EXPECT_TRUE(app.read(chips).open);
    EXPECT_TRUE(testing::save_screenshot(window, app, "select_kinds_gallery.png"));
    // The aggregation select in sections, open: its scripts under their header.
    auto sectioned = g.selects().back().state;
    app.update(sectioned,
               [&](orsolt::ui::SelectState& s, kui::Context<orsolt::ui::SelectState>& cx) {
                   (void)s.toggle_open(window, cx);
               });
    for (int i = 0; i < 2; ++i) {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    EXPECT_FALSE(app.read(chips).open) << "focus moved to the other popup";
    // Stays null if the header is not drawn, and the assertion after the loop stops the test
    // before it is dereferenced.
    const kui::TextPrimitive* header = nullptr;
    for (const kui::TextPrimitive* line : window.scene().all<kui::TextPrimitive>())
        if (line->line.text() == "Aggregation Scripts")
            header = line;
    ASSERT_NE(header, nullptr);
    // The header is a label, 4 px in from the rows' left edge, 2 px below the row above it and
    // 2 px above the row below it (pixels of the kit's 14 px rem, scaled to the window's).
    const float px = window.rem_size() / 14;
    EXPECT_FLOAT_EQ(header->line.font_size(), 11 * px);
    EXPECT_FLOAT_EQ(header->line_height, 20 * px);
    ASSERT_FALSE(header->line.runs().empty());
    EXPECT_EQ(header->line.runs().front().color, orsolt::ui::design::design_color("foreground"));
    // The list items next to the header: above is the one with the lowest bottom edge that still
    // ends over it, below the one with the highest top edge that starts at or under the header's
    // top.
    std::optional<kui::Bounds> above, below;
    for (const kui::Window::AccessNode& node : window.access_nodes()) {
        if (node.info.role != kui::AccessRole::list_item)
            continue;
        // Half a pixel of slack, so that rounding of the layout does not rule out the row directly
        // above.
        if (node.bounds.bottom() <= header->origin.y + 0.5F &&
            (!above || node.bounds.bottom() > above->bottom()))
            above = node.bounds;
        if (node.bounds.top() >= header->origin.y && (!below || node.bounds.top() < below->top()))
            below = node.bounds;
    }
    // Both neighbours must exist, since the distances below dereference them.
    ASSERT_TRUE(above && below);
    EXPECT_NEAR(header->origin.x - below->left(), 4 * px, 0.01);
    EXPECT_NEAR(header->origin.y - above->bottom(), 2 * px, 0.01);
    EXPECT_NEAR(below->top() - (header->origin.y + header->line_height), 2 * px, 0.01);
    EXPECT_TRUE(testing::save_screenshot(window, app, "select_kinds_gallery_sections.png"));
}

// The rows the open popup draws, top to bottom: in each of the window's list items, the last line
// of text painted wholly inside it (the popup paints over the fields it covers).
Titles drawn_rows(kui::Window& window) {
    // Pairs of a row's top edge and its text, because the order of the access nodes is not taken
    // to be the order on screen.
    std::vector<std::pair<float, std::string>> found;
    for (const kui::Window::AccessNode& node : window.access_nodes()) {
        if (node.info.role != kui::AccessRole::list_item)
            continue;
        const kui::Bounds row = node.bounds;
        const kui::TextPrimitive* top = nullptr;
        // Only the left, top and bottom edges are tested, so a long title that runs past the right
        // edge still counts. Later matches replace earlier ones because what is painted last lies
        // on top.
        for (const kui::TextPrimitive* t : window.scene().all<kui::TextPrimitive>())
            if (t->origin.x >= row.left() && t->origin.y >= row.top() &&
                t->origin.y + t->line_height <= row.bottom() + 0.5F)
                top = t;
        // A list item with no text inside it gives no row.
        if (top)
            found.emplace_back(row.top(), top->line.text());
    }
    // Sorts by top edge first; the text would only decide between rows at the same height.
    std::ranges::sort(found);
    Titles texts;
    for (auto& [y, text] : found)
        texts.push_back(std::move(text));
    return texts;
}

// The panel's searchable select of static texts: nothing chosen at first, and typing in its
// search field keeps the items holding the text, whatever its case.
TEST(SelectItems, TheGallerysSearchableSelectKeepsTheItemsHoldingTheTypedText) {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    app.set_asset_source(std::make_shared<orsolt::ui::KitAssetSource>());
    orsolt::ui::init(app);
    std::optional<kui::Entity<SelectKindsGallery>> panel;
    kui::WindowOptions options;
    options.size = {1100, 760};
    auto handle = *app.open_window(options, [&](kui::Window& w, kui::App& a) {
        panel = SelectKindsGallery::make(w, a);
        return kui::to_any_view(*panel);
    });
    const auto key = [&](const char* keystroke) {
        test_app.simulate_keystroke(handle, keystroke);
        test_app.run_until_parked();
        test_app.draw(handle);
    };
    test_app.draw(handle);
    kui::Window& window = test_app.window(handle);
    std::optional<kui::Entity<orsolt::ui::SelectState>> select;
    // Found by caption, not by position, so the test does not depend on the gallery's order. The
    // assertion after the loop stops it if the caption is gone.
    for (const auto& sample : app.read(*panel).selects())
        if (sample.caption == "searchable static texts")
            select = sample.state;
    ASSERT_TRUE(select);
    EXPECT_TRUE(app.read(*select).selected_values.empty());
    // Focus has to be on the select for enter to open it; the letters typed later are then
    // expected to arrive in the popup's search field.
    window.focus(app.read(*select).focus_handle);
    key("enter");
    ASSERT_TRUE(app.read(*select).open);
    ASSERT_TRUE(app.read(app.read(*select).list).searchable) << "the popup has a search field";
    // The long name keeps its whole text on its line; the narrow popup clips it at its edge.
    EXPECT_EQ(drawn_rows(window), expected_titles().at("searchable static texts"));
    EXPECT_TRUE(testing::save_screenshot(window, app, "select_kinds_searchable_open.png"));
    // Types SPEED in capitals while the titles hold "Speed" and "speed", so a search that minded
    // case would find nothing. "Engine speed" shows that the text may stand anywhere in a title,
    // and the two hits keep their order from the full list.
    for (const char* k : {"shift-s", "shift-p", "shift-e", "shift-e", "shift-d"})
        key(k);
    EXPECT_EQ(drawn_rows(window), (Titles{"Speed", "Engine speed"}));
    EXPECT_TRUE(testing::save_screenshot(window, app, "select_kinds_searched.png"));
}

}  // namespace
}  // namespace kelvanor::desk
