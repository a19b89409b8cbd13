// The shortcut table's overrides: their saved form read and written, and the chords they give.

#include "kelvanor-desk/shortcuts/shortcut_overrides.hpp"

#include <gtest/gtest.h>

#include "state/state_fixture.hpp"
#include "telemetry-lib/util/json_reader.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::desk {
namespace {

using telemetry::json::Json;
using P = ShortcutPlatform;

// The parse result is dereferenced unchecked, so every text given here must be valid JSON. A case
// for malformed text would need another way in.
Json json(std::string_view text) {
    return *telemetry::json::read_json(text);
}

// Asks for the chords of the `other` platform only, so an entry saved under "mac" cannot show in
// its result.
std::vector<std::string> other_chords(const ShortcutOverrides& overrides, ShortcutId id) {
    return effective_chords(overrides, shortcut_definition(id), P::other);
}

// Checks the table against itself: names and ids must convert both ways, and a lookup by id must
// return the very row in the table, not an equal copy, which is why addresses are compared.
TEST(ShortcutTable, ListsTwentyNineRowsWhoseIdsNameThemselves) {
    ASSERT_EQ(shortcut_table().size(), shortcut_count);
    std::size_t bindings = 0;
    for (const ShortcutDefinition& definition : shortcut_table()) {
        EXPECT_EQ(shortcut_id_from_name(shortcut_id_name(definition.id)), definition.id);
        EXPECT_EQ(&shortcut_definition(definition.id), &definition);
        // Both sides are booleans. A row without `other` defaults must be in the Application group
        // and a row with them must not. GeneralSettings is the one exception: it has no default
        // there, yet belongs to another group.
        EXPECT_EQ(definition.group == ShortcutGroup::Application,
                  definition.other_defaults.empty() && definition.id != ShortcutId::GeneralSettings)
            << shortcut_id_name(definition.id);
        for (const std::string& chord : definition.other_defaults) {
            (void)definition.make_binding(chord);  // a default that does not bind stops here
            // Counted per chord and not per row, and only for `other`. Rows 7 to 29 are 23 rows,
            // and the second redo chord makes 24, so a new default has to change the expected
            // number below.
            ++bindings;
        }
        // The mac chords are bound only to show that they can be, and stay out of the count.
        for (const std::string& chord : definition.mac_defaults)
            (void)definition.make_binding(chord);
    }
    EXPECT_EQ(bindings, 24U) << "rows 7 to 29, redo giving two";
    EXPECT_EQ(shortcut_group_title(ShortcutGroup::PlotsAndViews), "Plots and views");
    EXPECT_EQ(shortcut_definition(ShortcutId::LapsShiftLeft).note,
              "Only works with distance and Laptime cursors");
}

// Each case reads one saved document, then checks the chords that result for one shortcut and what
// was logged on the way. Bad entries must leave the defaults in force, and none of them may stop
// the reading.
TEST(ShortcutOverrides, ReadSavedDocumentsByTheirRules) {
    struct Case {
        std::string_view name;
        std::string_view saved;
        ShortcutId id;
        std::vector<std::string> chords;
        std::string_view warning;  // empty: none
    };
    // A null or an empty array is a valid choice of no chord, while an array with nothing usable
    // in it is an error that keeps the default. In the redo array "shift" is no full chord and 5
    // is no text, so "alt-r" is taken and replaces both defaults.
    const std::vector<Case> cases = {
        {"a first default leaves no entry",
         R"({"other":{"pages.add":"ctrl-t"}})",
         ShortcutId::PagesAdd,
         {"ctrl-t"},
         ""},
        {"null takes the chord away",
         R"({"other":{"video.mute":null}})",
         ShortcutId::VideoMute,
         {},
         ""},
        {"an empty array takes both redo chords",
         R"({"other":{"general.redo":[]}})",
         ShortcutId::GeneralRedo,
         {},
         ""},
        {"the first usable chord of an array wins",
         R"({"other":{"general.redo":["shift",5,"alt-r"]}})",
         ShortcutId::GeneralRedo,
         {"alt-r"},
         ""},
        {"a chord is stored in canonical order",
         R"({"other":{"pages.add":"shift-ctrl-a"}})",
         ShortcutId::PagesAdd,
         {"ctrl-shift-a"},
         ""},
        {"true is skipped",
         R"({"other":{"views.expand":true}})",
         ShortcutId::ViewsExpand,
         {"f"},
         "Ignoring the saved key of views.expand: true"},
        {"an unusable text is skipped",
         R"({"other":{"pages.add":"hyper-q"}})",
         ShortcutId::PagesAdd,
         {"ctrl-t"},
         "Ignoring the saved key of pages.add: hyper-q"},
        {"an array without a usable chord is skipped",
         R"({"other":{"pages.add":["shift"]}})",
         ShortcutId::PagesAdd,
         {"ctrl-t"},
         R"(Ignoring the saved keys of pages.add: ["shift"])"},
        {"an unknown id is skipped",
         R"({"other":{"pages.fly":"ctrl-q"}})",
         ShortcutId::PagesAdd,
         {"ctrl-t"},
         "Ignoring the saved key of an unknown shortcut pages.fly"},
        {"the application group is not overridden",
         R"({"mac":{"application.quit":"cmd-x"}})",
         ShortcutId::ApplicationQuit,
         {},
         "Ignoring the saved key of an unknown shortcut application.quit"},
        {"a member that is no object is skipped",
         R"({"other":[1]})",
         ShortcutId::PagesAdd,
         {"ctrl-t"},
         ""},
    };
    for (const Case& c : cases) {
        // Made anew for each case and before the read, so that a warning counts only for the
        // document that caused it.
        testing::LogCapture log;
        const auto overrides = ShortcutOverrides::from_saved(json(c.saved));
        EXPECT_EQ(other_chords(overrides, c.id), c.chords) << c.name;
        // An empty `warning` demands that nothing at all was logged. That is how the case with
        // `[1]` shows that a platform member of the wrong type is passed over silently.
        if (c.warning.empty()) {
            EXPECT_TRUE(log.records().empty()) << c.name;
        } else {
            EXPECT_TRUE(log.contains(c.warning)) << c.name;
        }
    }
}

// Overrides hold only what differs from the defaults, so an untouched set writes an empty object
// without any platform member.
TEST(ShortcutOverrides, WriteOnlyTheirEntriesInByteOrder) {
    ShortcutOverrides overrides;
    EXPECT_EQ(telemetry::json::write_json(overrides.serialize()), "{}");
    // Video mute is set before redo, but the text expected below has general.redo first: the
    // output follows the byte order of the names and not the order of the calls.
    set_shortcut_override(overrides, P::other, shortcut_definition(ShortcutId::VideoMute),
                          std::nullopt);
    set_shortcut_override(overrides, P::other, shortcut_definition(ShortcutId::GeneralRedo),
                          "alt-r");
    EXPECT_EQ(telemetry::json::write_json(overrides.serialize()),
              R"({"other":{"general.redo":"alt-r","video.mute":null}})");
    // The round trip has to keep the null of video.mute as an entry of its own. If it were
    // dropped, the default chord would come back after a restart.
    EXPECT_EQ(ShortcutOverrides::from_saved(overrides.serialize()), overrides);
}

TEST(ShortcutOverrides, ChoosingTheFirstDefaultAgainBringsBackEveryDefault) {
    ShortcutOverrides overrides;
    const auto& redo = shortcut_definition(ShortcutId::GeneralRedo);
    set_shortcut_override(overrides, P::other, redo, "alt-r");
    EXPECT_TRUE(has_shortcut_override(overrides, P::other, ShortcutId::GeneralRedo));
    EXPECT_EQ(effective_primary_chord(overrides, redo, P::other), "alt-r");
    // "ctrl-shift-z" is redo's first default, so choosing it removes the entry instead of storing
    // it. The second default "ctrl-y" then returns too, which a stored single chord would have
    // hidden.
    set_shortcut_override(overrides, P::other, redo, "ctrl-shift-z");
    EXPECT_FALSE(has_shortcut_override(overrides, P::other, ShortcutId::GeneralRedo));
    EXPECT_EQ(other_chords(overrides, ShortcutId::GeneralRedo),
              (std::vector<std::string>{"ctrl-shift-z", "ctrl-y"}));
    const auto& settings = shortcut_definition(ShortcutId::GeneralSettings);
    // Settings has no default on this platform, so taking its chord away matches the default and
    // must store nothing.
    set_shortcut_override(overrides, P::other, settings, std::nullopt);
    EXPECT_FALSE(has_shortcut_override(overrides, P::other, ShortcutId::GeneralSettings))
        << "no chord where there is no default is the default";
    EXPECT_EQ(effective_primary_chord(overrides, settings, P::other), std::nullopt);
}

}  // namespace
}  // namespace kelvanor::desk
