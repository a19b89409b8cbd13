/*
 * Checks the rules, the import and export document and the stored state of script settings, which
 * map a name to a number with an optional unit. The table tests call the validator and the
 * document parser directly and compare the refusal text. The fixture tests go through a store
 * entity in a test app: helpers replace the global values or one page's overrides, and the tests
 * then read back the snapshot, a page's effective set and the counters that record a change. Each
 * of them starts from a single global setting, a mass of 720.
 */
#include "kelvanor-desk-model/state/script_settings_store.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "kelvanor-desk-model/state/publication_requests.hpp"
#include "kelvanor-desk-model/state/ui_state_changes.hpp"
#include "kelvanor-desk-model/state/workspace_changes.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/util/json_reader.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;

// The names s0, s1 and so on are distinct, so the set holds exactly `count` entries. Names and
// values are valid in themselves, which leaves the size as the one thing that can be refused: 256
// pass, 257 do not.
ScriptSettings numbered(std::size_t count) {
    ScriptSettings settings;
    for (std::size_t i = 0; i < count; ++i)
        settings.emplace("s" + std::to_string(i), SettingValue{.value = 1.0, .unit = std::nullopt});
    return settings;
}

TEST(ScriptSettingsRules, SetsAreCheckedInNameOrder) {
    const std::string name_length =
        "Use a setting name of 1-64 characters without control characters.";
    struct Case {
        const char* name;
        ScriptSettings settings;
        std::optional<std::string> refusal;
    };
    // Twenty-two of these make 66 bytes but only 22 characters. The refusal of that name shows
    // that the limit of 64 counts bytes.
    const std::string three_bytes = "\xe2\x82\xac";  // one character, three bytes
    std::string twenty_two;
    for (int i = 0; i < 22; ++i)
        twenty_two += three_bytes;
    // The cases sit on both sides of each limit. In the last one both values fail and "b" is
    // written first, yet the message names "a": a set with several failures gives one predictable
    // refusal, whatever order it was written in.
    const Case cases[] = {
        {"256 settings", numbered(256), std::nullopt},
        {"257 settings", numbered(257), "Use at most 256 settings."},
        {"a 64-byte name", {{std::string(64, 'a'), {1.0, std::nullopt}}}, std::nullopt},
        {"a 65-byte name", {{std::string(65, 'a'), {1.0, std::nullopt}}}, name_length},
        {"22 three-byte characters", {{twenty_two, {1.0, std::nullopt}}}, name_length},
        {"a control character", {{"a\tb", {1.0, std::nullopt}}}, name_length},
        {"a leading space",
         {{" speed", {1.0, std::nullopt}}},
         "A setting name cannot start or end with a space."},
        {"an infinite value",
         {{"mass", {INFINITY, std::nullopt}}},
         "Setting 'mass' needs a finite number."},
        {"a known unit", {{"pressure", {1.8, "bar"}}}, std::nullopt},
        {"the first failure in name order",
         {{"b", {NAN, std::nullopt}}, {"a", {INFINITY, std::nullopt}}},
         "Setting 'a' needs a finite number."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(validate_script_settings(c.settings), c.refusal) << c.name;
    // Only the start is compared, because the message goes on after the quoted unit.
    EXPECT_TRUE(validate_script_settings({{"p", {1.0, "furlongs"}}})
                    ->starts_with("Setting 'p': unknown unit 'furlongs'"));
}

TEST(ScriptSettingsDocuments, ImportFormsAndTheirRefusals) {
    // The refusals of a wrongly shaped document share this start; what follows the colon tells
    // what was found instead of a map or an entry.
    const std::string shape = "Settings must map names to numbers or {\"value\", \"unit\"}: ";
    struct Case {
        const char* document;
        std::optional<std::string> refusal;
    };
    // Both the bare map and the form wrapped in format, version and settings are accepted. In the
    // wrapped form a missing "settings" is refused as null, and the version must be the integer 1:
    // 1.0 is refused with the same words as 2. An extra key inside an entry, such as "note", does
    // no harm, and a null unit counts as no unit.
    const Case cases[] = {
        {R"({"mass":720,"pressure":{"value":1.8,"unit":"bar"}})", std::nullopt},
        {R"({"format":"kelvanor_script_settings","version":1,"settings":{"k":{"value":2,"unit":null}}})",
         std::nullopt},
        {R"({"format":"kelvanor_script_settings","version":1})",
         shape + "invalid type: null, expected a map"},
        {R"({"format":"kelvanor_script_settings","version":1,"settings":[]})",
         shape + "invalid type: sequence, expected a map"},
        {R"({"format":"kelvanor_script_settings","version":1,"settings":5})",
         shape + "invalid type: integer `5`, expected a map"},
        {R"({"format":"kelvanor_script_settings","version":1,"settings":"x"})",
         shape + "invalid type: string \"x\", expected a map"},
        {R"({"mass":{"value":720,"unit":"kg","note":"x"}})", std::nullopt},
        {R"({"format":"kelvanor_script_settings","version":2,"settings":{}})",
         "This settings file was written by a newer Kelvanor."},
        {R"({"format":"kelvanor_script_settings","version":1.0,"settings":{}})",
         "This settings file was written by a newer Kelvanor."},
        {R"({"format":"other","version":1,"settings":{}})",
         "This is not a Kelvanor settings file."},
        {R"({"mass":"heavy"})", shape + "data did not match any variant of untagged enum Entry"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_script_settings_document(*telemetry::json::read_json(c.document));
        if (c.refusal) {
            ASSERT_FALSE(parsed) << c.document;
            EXPECT_EQ(parsed.error(), *c.refusal) << c.document;
        } else {
            // The streamed message is evaluated only when the expectation fails, so `error()` is
            // not called on a result that holds settings.
            EXPECT_TRUE(parsed) << c.document << ": " << parsed.error();
        }
    }
    const auto bare = parse_script_settings_document(
        *telemetry::json::read_json(R"({"mass":720,"pressure":{"value":1.8,"unit":"bar"}})"));
    EXPECT_EQ(bare->at("pressure").unit, "bar");
    // A set read from the bare form is written out and read again. Equality here means that no
    // value or unit is lost on the way, including the absent unit of "mass".
    EXPECT_EQ(parse_script_settings_document(script_settings_document(*bare)), *bare);
    // An empty set still carries its format and version instead of becoming a bare `{}`.
    EXPECT_EQ(script_settings_document({}).dump(),
              R"({"format":"kelvanor_script_settings","version":1,"settings":{}})");
}

// An imported unit is read as written: one of white space alone, of any kind Unicode counts (a
// no-break space, an ideographic one), is a unit the parser does not know; a unit with text
// keeps its spaces.
TEST(ScriptSettingsDocuments, AnImportedUnitOfWhiteSpaceAloneIsAnUnknownUnit) {
    // The units as JSON writes them, and as the message quotes them.
    const std::pair<const char*, const char*> blank[] = {
        {"", ""},
        {R"( \t)", " \t"},
        {R"(\u00a0)", "\u00a0"},
        {R"(\u3000\u2009)", "\u3000\u2009"},
    };
    const auto document = [](std::string_view unit) {
        return std::string(R"({"mass":{"value":720,"unit":")") + std::string(unit) + R"("}})";
    };
    for (const auto& [unit, quoted] : blank) {
        const auto parsed =
            parse_script_settings_document(*telemetry::json::read_json(document(unit)));
        ASSERT_FALSE(parsed) << document(unit);
        EXPECT_TRUE(parsed.error().starts_with("Setting 'mass': unknown unit '" +
                                               std::string(quoted) + "' (use a unit such as"))
            << parsed.error();
    }
    const auto kept = parse_script_settings_document(*telemetry::json::read_json(document(" kg ")));
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(kept->at("mass").unit, " kg ");
}

// Runs the store in a test app whose workspace change notice and publication requests are replaced
// by recorders, so a test can tell an effective change from a call that changed nothing.
struct ScriptSettingsStoreTest : ::testing::Test {
    kui::TestApp app;
    int workspace_changes = 0;
    std::vector<std::string> published;

    void SetUp() override {
        // Installed before the recorders below exist, so the installation itself cannot show up in
        // `workspace_changes` or `published`.
        install_script_settings(app, {{"mass", {720, std::nullopt}}});
        app.app().set_global(WorkspaceChangeRecorder{[this](kui::App&) { ++workspace_changes; }});
        // Nothing is ever reported as pending, so an earlier request gives no ground for holding
        // back a later one.
        app.app().set_global(PublicationRequests{
            .is_pending = [](std::string_view) { return false; },
            .publish = [this](std::string_view area) { published.emplace_back(area); }});
    }
    kui::Entity<ScriptSettingsStore> store() {
        return app.app().global<ScriptSettingsEntity>().entity;
    }
    std::uint64_t revision() { return app.app().global<ScriptSettingsRevision>().counter->load(); }
    // Gives true when the values changed, false when the new set equals the old one, and the
    // validator's message when the set is refused.
    std::expected<bool, std::string> replace(ScriptSettings values) {
        return app.app().update(store(), [&](ScriptSettingsStore& s, auto& cx) {
            return s.replace_values(std::move(values), cx);
        });
    }
    // The overrides given here replace the page's earlier ones as a whole; they are not merged
    // with them.
    void override_page(kui::EntityId page, ScriptSettings overrides) {
        app.app().update(store(), [&](ScriptSettingsStore& s, auto& cx) {
            s.set_page_overrides(page, std::make_shared<const ScriptSettings>(std::move(overrides)),
                                 cx);
        });
    }
};

TEST_F(ScriptSettingsStoreTest, OnlyEffectiveGlobalChangesCountAndPagesFollowThem) {
    // Registering overrides leaves the global revision at 0, since the global values are
    // untouched. Page 8 overrides nothing, so its effective set equals the global snapshot.
    override_page(7, {{"wing", {3, std::nullopt}}});
    override_page(8, {});
    EXPECT_EQ(revision(), 0u);
    EXPECT_EQ(*effective_script_settings(app, 8), *script_settings_snapshot(app));

    EXPECT_EQ(replace({{"mass", {720, std::nullopt}}}), false);
    EXPECT_EQ(revision(), 0u);
    EXPECT_TRUE(published.empty());

    // Page 7 overrides only "wing", so it sees wing 3 and the new mass 700. Page 8 sees the global
    // wing 1, and so does page 99, which was never registered.
    EXPECT_EQ(replace({{"mass", {700, std::nullopt}}, {"wing", {1, std::nullopt}}}), true);
    EXPECT_EQ(revision(), 1u);
    EXPECT_EQ(published, std::vector<std::string>{"script_settings"});
    // One notice for the whole test so far, with the two overrides and the unchanged replacement
    // included.
    EXPECT_EQ(workspace_changes, 1);
    EXPECT_EQ(effective_script_settings(app, 7)->at("wing").value, 3);  // the override wins
    EXPECT_EQ(effective_script_settings(app, 7)->at("mass").value, 700);
    EXPECT_EQ(effective_script_settings(app, 8)->at("wing").value, 1);
    EXPECT_EQ(effective_script_settings(app, 99)->at("wing").value, 1);  // not registered

    // A refused set is refused as a whole: the snapshot and the revision stay as they were.
    const auto before = script_settings_snapshot(app);
    EXPECT_EQ(replace(numbered(257)), std::unexpected(std::string("Use at most 256 settings.")));
    EXPECT_EQ(script_settings_snapshot(app), before);
    EXPECT_EQ(revision(), 1u);
}

// The bridge's count of UI state changes moves with every effective change of the global values
// and of a page's effective set, and with nothing else.
TEST_F(ScriptSettingsStoreTest, EffectiveChangesAreCountedAsUiStateChanges) {
    // The count starts at 0. The unchanged and the refused replacement add nothing to it, so the
    // new page is what makes it 1.
    app.app().set_global(UiStateChanges{});
    const UiStateChanges& changes = app.app().global<UiStateChanges>();
    auto counted = [&] { return changes.counter->load(); };

    EXPECT_EQ(replace({{"mass", {720, std::nullopt}}}), false);
    EXPECT_FALSE(replace(numbered(257)));
    override_page(8, {});  // a new page counts as changed
    EXPECT_EQ(counted(), 1u);
    EXPECT_TRUE(changes.changed->load());

    // Page 8 now overrides mass with 720, which is also the global value. Its overrides differ
    // from before but its effective set does not, and only the latter counts.
    override_page(8, {{"mass", {720, std::nullopt}}});  // the same effective values
    EXPECT_EQ(counted(), 1u);
    override_page(8, {{"wing", {2, std::nullopt}}});
    EXPECT_EQ(counted(), 2u);
    // This changes the global values and also the effective set of page 8, yet the count rises by
    // one for the whole replacement, not once for each.
    EXPECT_EQ(replace({{"mass", {700, std::nullopt}}}), true);
    EXPECT_EQ(counted(), 3u);
}

// A watched page's entry goes once the page is released: with the next registration, or when
// asked to forget the released pages; an entry without a watch stays until it is removed.
TEST_F(ScriptSettingsStoreTest, ReleasedPagesLeaveNoEntries) {
    // This pointer stands for the life of page 9. The store's watch must not own it, or the reset
    // below would not release the page.
    auto alive = std::make_shared<int>(0);
    app.app().update(store(), [&](ScriptSettingsStore& s, auto&) { s.watch_page(9, alive); });
    override_page(9, {{"wing", {3, std::nullopt}}});
    override_page(7, {{"wing", {2, std::nullopt}}});
    alive.reset();
    // Releasing a page removes nothing by itself: the entries of 9 and 7 are both still there
    // until the next registration.
    EXPECT_EQ(store().read(app.app()).pages.size(), 2U) << "nothing changed since";
    // Registering page 8 drops the entry of 9. Page 7 was never watched, so the store has no sign
    // of its release and keeps it.
    override_page(8, {});
    const auto& pages = store().read(app.app()).pages;
    EXPECT_FALSE(pages.contains(9));
    EXPECT_TRUE(pages.contains(7));
    EXPECT_EQ(*effective_script_settings(app, 9), *script_settings_snapshot(app));

    // The second way out: page 10 is forgotten on request, with no further registration.
    auto second = std::make_shared<int>(0);
    app.app().update(store(), [&](ScriptSettingsStore& s, auto&) { s.watch_page(10, second); });
    override_page(10, {{"wing", {1, std::nullopt}}});
    second.reset();
    forget_released_page_settings(app.app());
    EXPECT_FALSE(store().read(app.app()).pages.contains(10));
    // The watches of 9 and 10 went with their entries; 7 and 8 never had one.
    EXPECT_EQ(store().read(app.app()).page_lives.size(), 0U);
}

}  // namespace
}  // namespace kelvanor::desk
