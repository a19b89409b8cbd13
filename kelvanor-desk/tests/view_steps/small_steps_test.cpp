// Small list steps of several views, each a table of worked cases.
#include "kelvanor-desk-model/util/name_rules.hpp"
#include "kelvanor-desk/bridge/desktop_app_packages.hpp"
#include "kelvanor-desk/lap_details/sector_column_bests.hpp"
#include "kelvanor-desk/shortcuts/shortcut_rows.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kelvanor::desk {
namespace {

TEST(PackageLines, NonEmptyTrimmedLinesInOrder) {
    using Names = std::vector<std::string>;
    // The blank line between the two names gives no entry, and the carriage return before each
    // line feed is trimmed away, so neither name ends in one.
    EXPECT_EQ(package_lines("First_abc\r\n\r\nSecond_def\r\n"), (Names{"First_abc", "Second_def"}));
    EXPECT_EQ(package_lines("  Only_one  "), (Names{"Only_one"}));
    // Lines holding nothing but a space, a tab or a carriage return are dropped too, so blank text
    // gives an empty list and not a list of empty strings.
    EXPECT_EQ(package_lines("\n \r\n\t\n"), Names{});
    // These bytes are the UTF-8 forms of U+00A0 and U+3000: trimming goes by Unicode white space,
    // so a trim that knows only ASCII would fail here.
    EXPECT_EQ(package_lines("\xC2\xA0name\xE3\x80\x80"), (Names{"name"}));
}

TEST(SectorColumnBests, LeastValueOfTheRowsThatCount) {
    const double inf = std::numeric_limits<double>::infinity();
    const SectorBestRow rows[] = {
        {.excluded = false, .sector_values = {30.0, 62.1}},
        {.excluded = true, .sector_values = {29.0, 61.9}},
        {.excluded = false, .sector_values = {std::nullopt, 63.0}},
        {.excluded = false, .sector_values = {0.0}},
        {.excluded = false, .sector_values = {-0.0}},
    };
    // The column count is passed in because rows may be shorter than the table: the last two rows
    // hold one value and take no part in columns 1 and 2.
    const auto bests = sector_column_bests(rows, 3);
    ASSERT_EQ(bests.size(), 3U);
    // Column 0 compares 30.0, 0.0 and -0.0, the excluded 29.0 being left out. Since -0.0 == 0.0
    // holds, only the sign bit shows which zero won.
    EXPECT_TRUE(bests[0] == 0.0 && std::signbit(bests[0]));  // -0 is below +0
    // The excluded row's 61.9 would be lower, and the empty value is skipped, which leaves 62.1
    // against 63.0.
    EXPECT_EQ(bests[1], 62.1);
    // No row reaches the third column, so it stays at infinity, the result for a column without
    // values.
    EXPECT_EQ(bests[2], inf);
    EXPECT_EQ(sector_column_bests({}, 2), (std::vector<double>{inf, inf}));
}

TEST(ShortcutRows, OverridesDecideElseTheFirstDefault) {
    std::vector<ShortcutDefinition> definitions;
    for (ShortcutId id :
         {ShortcutId::GeneralLoadData, ShortcutId::GeneralUndo, ShortcutId::PagesAdd})
        definitions.push_back(shortcut_definition(id));
    // With its list emptied, the third definition has no default on this platform, which gives the
    // empty row checked last.
    definitions[2].other_defaults.clear();
    ShortcutOverrides overrides;
    // An entry that holds nullopt differs from no entry: the first unbinds the action, the second
    // falls back to the default, as general.undo does below.
    overrides.other["general.load_data"] = std::nullopt;  // explicitly unbound
    const auto rows = shortcut_rows(definitions, overrides, ShortcutPlatform::other);
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0], (ShortcutRow{"general.load_data", {}}));
    EXPECT_EQ(rows[1].action_id, "general.undo");
    // Just the first default becomes a binding, even if the definition lists more.
    EXPECT_EQ(rows[1].bindings, std::vector<std::string>{definitions[1].other_defaults.front()});
    EXPECT_EQ(rows[2], (ShortcutRow{"pages.add", {}}));
}

TEST(ShortcutRows, ThePublishedTableIsSortedByActionId) {
    const std::vector<ShortcutRow> rows{
        {"pages.add", {"ctrl-t"}}, {"general.undo", {}}, {"laps.shift_left", {"alt-left"}}};
    const auto table = keyboard_shortcut_table(rows);
    std::vector<std::string> ids;
    for (const auto& [id, bindings] : table.items())
        ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<std::string>{"general.undo", "laps.shift_left", "pages.add"}));
    // An action without bindings keeps its key and gets an empty array, so a reader can tell it
    // from an unknown action.
    EXPECT_EQ(table.at("general.undo"), telemetry::json::Json::array());
    EXPECT_EQ(table.at("laps.shift_left"), telemetry::json::Json::array({"alt-left"}));
}

TEST(NameRules, FileNamesKeepAllButControlsAndReservedSigns) {
    EXPECT_EQ(file_name_chars("Lap 1: fast / wet?"), "Lap 1_ fast _ wet_");
    // The literals are split because a hex escape swallows every hex digit after it: c, d and e
    // would join the escape before them. U+0085 is a control character and its two bytes become
    // one underscore, while U+00A0 is none and stays.
    EXPECT_EQ(file_name_chars("a\tb\x7F"
                              "c\xC2\x85"
                              "d\xC2\xA0"
                              "e"),
              "a_b_c_d\xC2\xA0"
              "e");
}

}  // namespace
}  // namespace kelvanor::desk
