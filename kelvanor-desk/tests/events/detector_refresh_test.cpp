/*
 * Checks how the script copies held by a page's detectors are brought up to date with the script
 * library. refresh_detector_scripts takes a page configuration and the library's entries, and
 * gives back a new configuration, or nothing when no detector needs a change. A detector is
 * matched by its script name first, and by the source of its copy when the library has lost that
 * name. The helpers build the two sides, and `record_of` gives the record a refreshed detector is
 * expected to hold.
 */
#include "kelvanor-desk/events/detector_refresh.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

namespace ts = telemetry::scripting;
namespace ss = application::records::script_settings;
namespace saved = application::records::workspace_document;

// Passing no kind leaves both `meta` and `kind` unset, which stands for a script file without a
// declaration.
std::shared_ptr<const LibraryScript> entry(std::string file_name, std::string source,
                                           std::optional<ScriptKind> kind = ScriptKind::Events) {
    auto script = std::make_shared<LibraryScript>();
    script->file_name = std::move(file_name);
    script->source = std::make_shared<const std::string>(std::move(source));
    if (kind) {
        auto meta = std::make_shared<ts::ScriptMeta>();
        meta->kind = *kind;
        meta->name = "Detector";
        script->meta = meta;
        script->kind = *kind;
    }
    return script;
}

// Name and copy are set independently: a detector may have neither, a name alone, or both, and the
// refresh treats these differently.
ss::SavedDetector detector(std::optional<std::string> name,
                           std::optional<ts::ScriptedMathChannel> copy = std::nullopt) {
    ss::SavedDetector saved_detector;
    saved_detector.script_name = std::move(name);
    saved_detector.script = std::move(copy);
    saved_detector.enabled = true;
    return saved_detector;
}

// The marker fields are filled in so that a test can see them carried over into the refreshed
// configuration.
saved::PageEventConfig page_with(std::vector<ss::SavedDetector> detectors) {
    saved::PageEventConfig config;
    config.detectors = std::move(detectors);
    config.show_markers = true;
    config.marker_filter.push_back({.types = {"Lockup"}});
    return config;
}

// The order matters, as tests pick entries by index. Four entries share one source: the math and
// the undeclared script stand before "lift.luau" so that a search by source must pass over them,
// and "lift copy.luau" stands after it so that the first match can be told from a later one.
const LibraryEntries library = {
    entry("braking.luau", "return 'braking'"),
    entry("math.luau", "return 'lift'", ScriptKind::Math),
    entry("undeclared.luau", "return 'lift'", std::nullopt),
    entry("lift.luau", "return 'lift'"),
    entry("lift copy.luau", "return 'lift'"),
};

// The index must be that of an event script (0, 3 or 4): the others give no record, and the empty
// optional would be dereferenced.
ts::ScriptedMathChannel record_of(std::size_t index) {
    return *script_record_from_library_entry(*library[index]);
}

TEST(DetectorRefresh, PagesWhoseDetectorsMatchTheLibraryOrNameNoScriptGetNothingNew) {
    EXPECT_FALSE(refresh_detector_scripts(page_with({}), library));
    EXPECT_FALSE(refresh_detector_scripts(page_with({detector(std::nullopt)}), library));
    EXPECT_FALSE(
        refresh_detector_scripts(page_with({detector("braking.luau", record_of(0))}), library));
    EXPECT_FALSE(refresh_detector_scripts(page_with({detector("braking.luau")}), LibraryEntries{}));
}

TEST(DetectorRefresh, ANamedDetectorTakesTheLibrarysRecordKeepingItsOwnFields) {
    ts::ScriptedMathChannel old_copy = record_of(0);
    // Puts a new string in the copy and leaves the library's own string as it is.
    old_copy.source = std::make_shared<const std::string>("return 'old braking'");
    ss::SavedDetector edited = detector("braking.luau", old_copy);
    edited.enabled = false;
    edited.arguments.emplace("threshold", ts::ScriptArgBinding{2.5});
    // The three detectors hold an outdated copy, a current copy and no copy. One outdated entry is
    // enough for a new configuration, which still lists all three.
    const auto refreshed = refresh_detector_scripts(
        page_with({edited, detector("braking.luau", record_of(0)), detector("braking.luau")}),
        library);
    ASSERT_TRUE(refreshed);
    ASSERT_EQ(refreshed->detectors.size(), 3U);
    const ss::SavedDetector& first = refreshed->detectors[0];
    EXPECT_EQ(first.id, edited.id);
    EXPECT_FALSE(first.enabled);
    EXPECT_EQ(first.arguments, edited.arguments);
    EXPECT_EQ(*first.script->source, "return 'braking'");
    EXPECT_EQ(refreshed->detectors[2].script, record_of(0));
    EXPECT_TRUE(refreshed->show_markers);
    ASSERT_EQ(refreshed->marker_filter.size(), 1U);
    EXPECT_EQ(refreshed->marker_filter[0].types, std::vector<std::string>{"Lockup"});
}

TEST(DetectorRefresh, ARenamedFileIsFoundByItsSourceInTheFirstEventScriptHoldingIt) {
    struct Case {
        const char* what;
        std::string name;
        LibraryEntries library;
        std::optional<std::string> expected_name;  // none: the detector stays as it is
    };
    // This copy has the source of "lift.luau" but a file name the library does not know, as after
    // a rename.
    ts::ScriptedMathChannel lift_copy = record_of(3);
    lift_copy.file_name = std::make_shared<const std::string>("old lift.luau");
    const LibraryEntries events_only = {library[0], library[3], library[4]};
    // In the full library "old lift.luau" is not found by name. By source, index 1 is a math
    // script and index 2 has no declaration, so index 3 is taken. "math.luau" is found by name, so
    // the search by source does not start, though index 3 would match.
    const std::vector<Case> cases = {
        {"a lost name takes the first script of the same source", "old lift.luau", events_only,
         "lift.luau"},
        {"scripts of the same source that are no event scripts are passed over", "old lift.luau",
         library, "lift.luau"},
        {"a name of a math script is not looked for by source", "math.luau", library, std::nullopt},
        {"a name without a declaration is not looked for by source", "undeclared.luau", library,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto refreshed =
            refresh_detector_scripts(page_with({detector(c.name, lift_copy)}), c.library);
        ASSERT_EQ(refreshed.has_value(), c.expected_name.has_value());
        if (refreshed) {
            EXPECT_EQ(refreshed->detectors[0].script_name, c.expected_name);
            // The whole record is compared, so the file name inside the copy must have become the
            // new one too.
            EXPECT_EQ(refreshed->detectors[0].script, record_of(3));
        }
    }
    EXPECT_FALSE(refresh_detector_scripts(page_with({detector("old lift.luau")}), library))
        << "without a copy there is no source to look for";
}

TEST(DetectorRefresh, OnlyEventScriptsGiveARecord) {
    EXPECT_TRUE(script_record_from_library_entry(*library[0]));
    EXPECT_FALSE(script_record_from_library_entry(*library[1]));
    EXPECT_FALSE(script_record_from_library_entry(*library[2]));
    EXPECT_EQ(record_of(0).file_name_text(), "braking.luau");
    EXPECT_EQ(record_of(0), record_of(0)) << "the record of an unchanged entry is the same";
}

}  // namespace
}  // namespace kelvanor::desk
