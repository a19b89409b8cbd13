#include "orsolt-ui/searchable_list/searchable_list_adapter.hpp"
#include "orsolt-ui/searchable_list/flagged_candidates.hpp"
#include "orsolt-ui/select/select_element.hpp"
#include "orsolt-ui/styled/select_empty_content.hpp"

#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/theme/theme_color_names.hpp"
#include "support/kit_screen.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orsolt::ui {
namespace {

using Kind = SelectionChange::Kind;

IndexPath at(std::uint64_t row, std::uint64_t section = 0) {
    return IndexPath{.section = section, .row = row, .column = 0};
}

// The choice of `item` made at its own row, as in a list no search narrowed.
SelectedEntry chose(std::size_t item, const char* text) {
    return {at(item), item, kui::SharedString(text)};
}

SelectionChange mark(SelectionChange::Kind kind, std::size_t item) {
    return {kind, item, at(item)};
}

SearchableListAdapter adapter_over(std::vector<kui::SharedString> items) {
    return SearchableListAdapter::make(
        std::move(items), [](const kui::SharedString&, kui::Window&, kui::App&) {},
        [](kui::Window&, kui::App&) {}, [](kui::Window&, kui::App&) { return kui::AnyElement(); });
}

std::string describe(const std::vector<SelectedEntry>& entries) {
    std::string text;
    for (const SelectedEntry& e : entries)
        text += e.position.to_string() + "#" + std::to_string(e.item) + "=" +
                std::string(e.value.view()) + " ";
    return text;
}

TEST(SearchableListAdapter, SelectionChangesKeepEntriesUniqueByValue) {
    // Rows 1 and 4 hold the same text.
    SearchableListAdapter adapter =
        adapter_over({"Lap 1", "Sector 2", "Lap 3", "Sector 4", "Sector 2", "Best lap"});
    struct Case {
        const char* name;
        std::vector<SelectedEntry> before;
        std::vector<SelectionChange> changes;
        std::vector<SelectedEntry> after;
    };
    Case cases[] = {
        {"an empty batch changes nothing", {chose(0, "Lap 1")}, {}, {chose(0, "Lap 1")}},
        {"select appends position and text", {}, {mark(Kind::select, 2)}, {chose(2, "Lap 3")}},
        {"a text already selected elsewhere is not added again",
         {chose(1, "Sector 2")},
         {mark(Kind::select, 4)},
         {chose(1, "Sector 2")}},
        {"deselect removes the text under any position",
         {chose(0, "Lap 1"), chose(1, "Sector 2")},
         {mark(Kind::deselect, 4)},
         {chose(0, "Lap 1")}},
        {"deselect all then select one leaves that one",
         {chose(0, "Lap 1"), chose(2, "Lap 3")},
         {mark(Kind::deselect, 0), mark(Kind::deselect, 2), mark(Kind::select, 5)},
         {chose(5, "Best lap")}},
        {"select past the end adds nothing", {}, {mark(Kind::select, 9)}, {}},
        {"deselect past the end removes only the entries of its item",
         {chose(9, "stale"), chose(10, "other")},
         {mark(Kind::deselect, 9)},
         {chose(10, "other")}},
        {"deselect of an unselected text falls back to the item",
         {chose(3, "renamed")},
         {mark(Kind::deselect, 3)},
         {}},
    };
    for (Case& c : cases) {
        std::vector<SelectedEntry> entries = c.before;
        adapter.apply_selection_changes(entries, c.changes);
        EXPECT_EQ(describe(entries), describe(c.after)) << c.name;
    }
}

// Items with values compare by value: two of one text but other values are two choices, two of
// one value under other texts are one.
TEST(SearchableListAdapter, ItemsWithValuesAreChosenByTheirValues) {
    SearchableListAdapter adapter = adapter_over({"Alex", "Sam", "Alex", "Team 1"});
    adapter.check_values = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"d1", "d2", "d3", "d2"});
    struct Case {
        const char* name;
        std::vector<SelectedEntry> before;
        std::vector<SelectionChange> changes;
        std::vector<SelectedEntry> after;
    };
    const Case cases[] = {
        {"a text alike of another value is added",
         {chose(0, "Alex")},
         {mark(Kind::select, 2)},
         {chose(0, "Alex"), chose(2, "Alex")}},
        {"a deselect keeps the text alike of another value",
         {chose(0, "Alex"), chose(2, "Alex")},
         {mark(Kind::deselect, 2)},
         {chose(0, "Alex")}},
        {"a value chosen under another text is not added again",
         {chose(1, "Sam")},
         {mark(Kind::select, 3)},
         {chose(1, "Sam")}},
        {"a deselect removes the value under another text",
         {chose(0, "Alex"), chose(1, "Sam")},
         {mark(Kind::deselect, 3)},
         {chose(0, "Alex")}},
    };
    for (const Case& c : cases) {
        std::vector<SelectedEntry> entries = c.before;
        adapter.apply_selection_changes(entries, c.changes);
        EXPECT_EQ(describe(entries), describe(c.after)) << c.name;
    }
}

TEST(SearchableListAdapter, WithoutAnItemTableOnlyItemNumbersCount) {
    SearchableListAdapter adapter = adapter_over({"a", "b"});
    adapter.has_item_table = false;
    std::vector<SelectedEntry> entries = {chose(0, "a"), chose(1, "b")};
    SelectionChange changes[] = {mark(Kind::select, 0), mark(Kind::deselect, 1)};
    adapter.apply_selection_changes(entries, changes);
    EXPECT_EQ(describe(entries), describe({chose(0, "a")}));
}

TEST(SearchableListAdapter, SelectedTextsAreSharedWithTheItems) {
    SearchableListAdapter adapter = adapter_over({"Lap 1"});
    std::vector<SelectedEntry> entries;
    SelectionChange select[] = {mark(Kind::select, 0)};
    adapter.apply_selection_changes(entries, select);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].value.shares_storage_with(adapter.items[0]));
}

struct EmptyList {
    kui::AnyElement render(kui::Window&, kui::Context<EmptyList>& cx) {
        auto root = kui::div();
        root.size_full()
            .bg(kui::rgb(0x000000))
            .child(kui::div()
                       .flex()
                       .flex_col()
                       .w(kui::px(120))
                       .child(default_empty_placeholder(cx.app())));
        return kui::into_any(std::move(root));
    }
};

struct Blank {
    kui::AnyElement render(kui::Window&, kui::Context<Blank>&) { return kui::into_any(kui::div()); }
};

TEST(SearchableListAdapter, SectionsAddressTheirRowsAndASearchKeepsEachSectionsMatches) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    init(app);
    auto handle = test_app.open_window<Blank>(
        {200, 100}, [](kui::Window&, kui::Context<Blank>&) { return Blank{}; });
    kui::Window& window = test_app.window(handle);
    // Built-in aggregations without a header, then the scripts under theirs.
    SearchableListAdapter adapter = adapter_over({"Mean", "Min", "Max", "Lap delta", "Max delta"});
    adapter.set_sections({{std::nullopt, 3}, {"Aggregation Scripts", 2}});
    EXPECT_EQ(adapter.sections_count(app), 2u);
    EXPECT_EQ(adapter.items_count(1, app), 2u);
    EXPECT_FALSE(adapter.render_section_header(0, window, app).has_value());
    EXPECT_TRUE(adapter.render_section_header(1, window, app).has_value());
    EXPECT_EQ(adapter.item_row(at(1, 1)), 4u);
    EXPECT_EQ(adapter.item_row(at(2, 1)), std::nullopt) << "past its section";
    EXPECT_EQ(adapter.item_row(at(0, 2)), std::nullopt) << "past the sections";
    EXPECT_EQ(adapter.list_position(3), at(0, 1));
    (void)adapter.perform_search("max", window, app);
    EXPECT_EQ(adapter.items_count(0, app), 1u);
    EXPECT_EQ(adapter.items_count(1, app), 1u);
    EXPECT_EQ(adapter.item_row(at(0, 1)), 4u);
    EXPECT_EQ(adapter.list_position(4), at(0, 1));
    EXPECT_EQ(adapter.list_position(0), std::nullopt) << "hidden by the search";
    // A section the search empties drops out; the others keep their order and headers.
    (void)adapter.perform_search("delta", window, app);
    EXPECT_EQ(adapter.sections_count(app), 1u);
    EXPECT_EQ(adapter.items_count(0, app), 2u);
    EXPECT_TRUE(adapter.render_section_header(0, window, app).has_value()) << "the scripts'";
    EXPECT_EQ(adapter.item_row(at(0, 0)), 3u);
    EXPECT_EQ(adapter.item_row(at(0, 1)), std::nullopt) << "past the sections shown";
    EXPECT_EQ(adapter.list_position(4), at(1, 0));
    (void)adapter.perform_search("delta x", window, app);  // narrows what "delta" kept
    EXPECT_EQ(adapter.sections_count(app), 0u);
    (void)adapter.perform_search("", window, app);
    EXPECT_EQ(adapter.sections_count(app), 2u);
    // A list of one section keeps it when nothing matches.
    SearchableListAdapter flat = adapter_over({"Mean", "Min"});
    (void)flat.perform_search("x", window, app);
    EXPECT_EQ(flat.sections_count(app), 1u);
    EXPECT_EQ(flat.items_count(0, app), 0u);
    // Counts that do not add up leave one section of every item.
    adapter.set_sections({{"Too few", 2}});
    EXPECT_EQ(adapter.sections_count(app), 1u);
    EXPECT_EQ(adapter.items_count(0, app), 5u);
}

// Items that carry their own chosen state mark their rows by their byte, by item and not by row
// after a search; an item past the bytes, or a list without them, is checked by its selection.
TEST(SearchableListAdapter, CheckFlagsMarkTheirItemsRowsAndTheSelectionTheRest) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    init(app);
    auto handle = test_app.open_window<Blank>(
        {200, 100}, [](kui::Window&, kui::Context<Blank>&) { return Blank{}; });
    kui::Window& window = test_app.window(handle);
    SearchableListAdapter adapter = adapter_over({"Alpha", "Bravo", "Charlie", "Delta", "Echo"});
    adapter.selected = {{at(1), 1, adapter.items[1]}, {at(3), 3, adapter.items[3]}};
    EXPECT_EQ(adapter.row_checked(at(1)), true) << "no bytes: the selection decides";
    EXPECT_EQ(adapter.row_checked(at(0)), false);
    adapter.check_flags =
        std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 0, 7});
    (void)adapter.perform_search("l", window, app);  // Alpha, Charlie, Delta
    ASSERT_EQ(adapter.items_count(0, app), 3u);
    EXPECT_EQ(adapter.row_checked(at(0)), true) << "Alpha's byte, though not selected";
    EXPECT_EQ(adapter.row_checked(at(1)), true) << "Charlie on row 1 takes the third byte";
    EXPECT_EQ(adapter.row_checked(at(2)), true) << "Delta is past the bytes and is selected";
    EXPECT_EQ(adapter.row_checked(at(3)), std::nullopt) << "past the shown rows";
    (void)adapter.perform_search("", window, app);
    EXPECT_EQ(adapter.row_checked(at(1)), false) << "Bravo's zero byte outweighs its selection";
    EXPECT_EQ(adapter.row_checked(at(4)), false) << "Echo is past the bytes and not selected";
}

TEST(FlaggedCandidates, CandidatesPastTheBytesAreLeftOutAndNoBytesGiveNone) {
    const kui::SharedString a("a");
    const kui::SharedString b("b");
    const std::vector<ListCandidate> candidates = {
        {.item = &a, .index = 3, .value = 10},
        {.item = &b, .index = 2, .value = 11},
        {.item = &a, .index = 0, .value = 12},
    };
    const std::vector<std::uint8_t> flags = {5, 6, 7};
    EXPECT_EQ(attach_flags(candidates, flags),
              (std::vector<FlaggedCandidate>{{.item = &b, .index = 2, .value = 11, .flag = 7},
                                             {.item = &a, .index = 0, .value = 12, .flag = 5}}));
    EXPECT_TRUE(attach_flags(candidates, {}).empty());
    EXPECT_TRUE(attach_flags({}, flags).empty());
}

// Case is ignored by the full Unicode lower-case mapping, not only for ASCII letters; a query
// that narrows the last one searches only the last one's matches.
TEST(SearchableListAdapter, ASearchIgnoresTheCaseOfEveryScript) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    init(app);
    auto handle = test_app.open_window<Blank>(
        {200, 100}, [](kui::Window&, kui::Context<Blank>&) { return Blank{}; });
    kui::Window& window = test_app.window(handle);
    SearchableListAdapter adapter =
        adapter_over({"\xC3\x96ltemperatur", "Wassertemperatur", "\xCE\x9B\xCE\xAC\xCE\xB4\xCE\xB9",
                      "\xC5\x81"
                      "ADOWANIE",
                      "\xE1\xBA\x9E", "\xC4\xB0stanbul Park", "SPEED"});
    struct Case {
        const char* query;
        std::vector<std::uint64_t> rows;
    };
    const Case cases[] = {
        {"\xC3\xB6l", {0}},         // öl finds Öltemperatur
        {"\xC3\xB6lt", {0}},        // narrowing the last query
        {"TEMPERATUR", {0, 1}},     // capitals find any case
        {"\xCE\xBB\xCE\xAC", {2}},  // Greek
        {"\xC5\x82"
         "ad",
         {3}},                      // Latin Extended-A
        {"\xC3\x9F", {4}},          // capital sharp s, beyond Latin-1
        {"i\xCC\x87stanbul", {5}},  // I with dot above lowers to two characters
        {"eed", {6}},               // the last letters of a title
        {"", {0, 1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        (void)adapter.perform_search(c.query, window, app);
        std::vector<std::uint64_t> rows;
        for (std::uint64_t row = 0; row < adapter.items_count(0, app); ++row)
            rows.push_back(*adapter.item_row(at(row)));
        EXPECT_EQ(rows, c.rows) << c.query;
    }
}

// Further search texts (a script's file name under its title) are searched like the item's own
// text; an item past them is searched by its own text alone.
TEST(SearchableListAdapter, FurtherSearchTextsFindTheirItemToo) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    init(app);
    auto handle = test_app.open_window<Blank>(
        {200, 100}, [](kui::Window&, kui::Context<Blank>&) { return Blank{}; });
    kui::Window& window = test_app.window(handle);
    SearchableListAdapter adapter = adapter_over({"Brake z\xC3\xB6nes", "Slides", "Lockups"});
    adapter.further_search_texts = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"lib/braking.luau", "slide.luau"});
    struct Case {
        const char* query;
        std::vector<std::uint64_t> rows;
    };
    const Case cases[] = {
        {"", {0, 1, 2}},  {"BRAKE", {0}}, {"Z\xC3\x96NES", {0}},  // capital letters outside ASCII
        {"lib/", {0}},                                            // only in the file name
        {"LUAU", {0, 1}}, {"brakes", {}}, {" brake", {}},         // no trimming
        {"zones", {}},                                            // no accent folding
        {"lock", {2}},                                            // an item without a further text
    };
    for (const Case& c : cases) {
        (void)adapter.perform_search(c.query, window, app);
        std::vector<std::uint64_t> rows;
        for (std::uint64_t row = 0; row < adapter.items_count(0, app); ++row)
            rows.push_back(*adapter.item_row(at(row)));
        EXPECT_EQ(rows, c.rows) << c.query;
    }
}

// An owner that narrows the items itself gets every query, after the update that typed it,
// and the list shows all the items it is given.
TEST(SearchableListAdapter, AnOwnerSearchHandsTheQueryOnAndNarrowsNothingItself) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    init(app);
    auto handle = test_app.open_window<Blank>(
        {200, 100}, [](kui::Window&, kui::Context<Blank>&) { return Blank{}; });
    kui::Window& window = test_app.window(handle);
    SearchableListAdapter adapter = adapter_over({"Spa", "Monza", "Imola"});
    auto queries = std::make_shared<std::vector<std::string>>();
    adapter.owner_search = std::make_shared<const OwnerSearch>(
        [queries](const std::string& query, kui::App&) { queries->push_back(query); });
    (void)adapter.perform_search("Mon", window, app);
    test_app.run_until_parked();
    EXPECT_EQ(*queries, std::vector<std::string>{"Mon"}) << "the query as typed";
    EXPECT_EQ(adapter.items_count(0, app), 3u);
    adapter.set_items({"Monza"});  // what the owner then hands over
    (void)adapter.perform_search("", window, app);
    test_app.run_until_parked();
    EXPECT_EQ(queries->size(), 2u) << "clearing the field is a search too";
    EXPECT_EQ(adapter.items_count(0, app), 1u);
}

struct NarrowSelect {
    kui::Entity<SelectState> select;
    kui::AnyElement render(kui::Window&, kui::Context<NarrowSelect>&) {
        return kui::into_any(
            kui::div()
                .size_full()
                .p(kui::px(10))
                .child(kui::div().w(kui::px(120)).child(SelectElement{select, "narrow"})));
    }
};

// A plain text choice keeps its whole text on its one line in an open select narrower than it:
// no ellipsis cuts it, and the row it stands in clips what runs past the popup.
TEST(SearchableListAdapter, APlainLabelIsNeitherCutNorWrapped) {
    const std::string long_label = "Brake pressure front left, smoothed over three laps";
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    init(app);
    app.set_asset_source(std::make_shared<KitAssetSource>());
    std::optional<kui::Entity<SelectState>> select;
    kui::WindowOptions options;
    options.size = {260, 220};
    auto handle = *app.open_window(options, [&](kui::Window& w, kui::App& a) {
        select = a.new_entity<SelectState>([&](kui::Context<SelectState>& cx) {
            return SelectState::make({"Speed", kui::SharedString(long_label)}, std::nullopt, w, cx);
        });
        return kui::to_any_view(a.new_entity_with(NarrowSelect{*select}));
    });
    const auto settle = [&] {
        for (int i = 0; i < 2; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    };
    settle();
    const kui::Point field = app.read(*select).bounds.center();
    test_app.simulate_mouse_down(handle, field);
    test_app.simulate_mouse_up(handle, field);
    settle();
    ASSERT_TRUE(app.read(*select).open);
    (void)testing::shoot(test_app, handle, "searchable_list_long_plain_label.png");
    // The popup's lines, below the field (whose placeholder may end in an ellipsis).
    std::vector<std::string> lines;
    for (const kui::TextPrimitive* line : test_app.window(handle).scene().all<kui::TextPrimitive>())
        if (line->origin.y > app.read(*select).bounds.bottom())
            lines.emplace_back(line->line.text());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), long_label), 1) << "drawn whole, on one line";
    for (const std::string& line : lines)
        EXPECT_FALSE(line.ends_with("\xE2\x80\xA6")) << line;
}

TEST(SearchableListAdapter, TheDefaultEmptyStateIsTheInboxIconInFadedMutedText) {
    kui::TestApp test_app;
    init(test_app.app());
    test_app.app().set_asset_source(std::make_shared<KitAssetSource>());
    auto handle = test_app.open_window<EmptyList>(
        {120, 90}, [](kui::Window&, kui::Context<EmptyList>&) { return EmptyList{}; });
    test_app.window(handle).set_rem_size(14);
    kui::FrameImage frame = testing::shoot(test_app, handle, "list_empty_state.png");
    // 24 px above the 26 px icon, centred in the 120 px row; the icon's strokes are the muted
    // colour at 60 % over black, never brighter (its thin strokes cover pixels only in part).
    kui::Hsla muted = theme_muted_text(Theme::global(test_app.app()));
    kui::Rgba full = kui::to_rgba(muted);
    float brightest = 0;
    int strokes = 0;
    for (int y = 24; y < 50; ++y)
        for (int x = 47; x < 73; ++x) {
            kui::Rgba p = frame.pixel(x, y);
            brightest = std::max(brightest, p.g);
            strokes += p.g > 0.05 ? 1 : 0;
        }
    EXPECT_GT(strokes, 10);
    EXPECT_LE(brightest, full.g * 0.6f + 0.02f);
    EXPECT_GT(brightest, full.g * 0.15f) << "the strokes show";
    for (int x = 0; x < 120; ++x)
        EXPECT_LT(frame.pixel(x, 10).g, 0.01) << "nothing above the padding at " << x;
}

}  // namespace
}  // namespace orsolt::ui
