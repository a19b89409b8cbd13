// Which library entries a browser tab lists for a search text, how often each module is
// required, and that a set cancel flag ends the computation.

#include <gtest/gtest.h>

#include "kelvanor-desk/scripts_window/script_library_listing.hpp"

namespace kelvanor::desk {
namespace {

// One library script as a test row describes it. With just a path it becomes a math script that is
// no module, has no metadata and requires nothing, so it belongs to the math channels tab. The
// tests fill it with designated initialisers, which must follow the declaration order, so moving a
// field breaks the rows that name several.
struct Entry {
    std::string path;
    ScriptKind kind = ScriptKind::Math;
    bool module = false;
    // Left empty, the script gets no metadata object at all, which differs from metadata with an
    // empty name.
    std::optional<std::pair<std::string, std::string>> name_and_description{};
    // These paths need not belong to another entry: "lib/gone.luau" below is required but is not
    // in the library.
    std::vector<std::string> requires_paths{};
};

// Builds a snapshot in the order of the entries, so the indices the tests expect are positions in
// their initialiser lists. Each call allocates a new vector, so two calls with equal entries still
// give two different snapshots, which the test of `fits` relies on.
LibraryScripts library(const std::vector<Entry>& entries) {
    auto scripts = std::make_shared<std::vector<std::shared_ptr<const LibraryScript>>>();
    for (const Entry& entry : entries) {
        auto script = std::make_shared<LibraryScript>();
        script->file_name = entry.path;
        script->kind = entry.kind;
        script->module = entry.module;
        if (entry.name_and_description) {
            auto meta = std::make_shared<telemetry::scripting::ScriptMeta>();
            meta->name = entry.name_and_description->first;
            meta->description = entry.name_and_description->second;
            script->meta = meta;
        }
        script_modules::ModuleSources sources;
        // The source text is the same for every required path; these tests vary just the paths.
        for (const auto& path : entry.requires_paths)
            sources.emplace(path, std::make_shared<const std::string>("return {}"));
        script->modules = script_modules::ScriptModules(entry.path, std::move(sources));
        scripts->push_back(std::move(script));
    }
    return scripts;
}

// Runs the computation on the calling thread with a flag that stays false, so a missing result is
// a failure here. The empty vector returned then keeps the caller from dereferencing null.
std::vector<std::size_t> matches(const LibraryScripts& scripts, LibraryTab tab,
                                 std::string search) {
    std::atomic<bool> cancel{false};
    auto listing = compute_library_listing(std::move(search), scripts, cancel, tab);
    // An ASSERT cannot stand here, because it returns without a value and this function returns a
    // vector.
    EXPECT_TRUE(listing);
    return listing ? listing->matches : std::vector<std::size_t>{};
}

TEST(ScriptLibraryListing, ATabListsItsKindAndTheSearchLooksAtPathNameAndDescription) {
    // Positions run from 0 (speed) to 5 (gap). Entry 2 keeps the default math kind but is a
    // module, so the math tab expects 0, 4 and 5 without it.
    const auto scripts = library({
        {.path = "speed.luau", .name_and_description = {{"Wheel Speed", "front axle"}}},
        {.path = "brakes.luau", .kind = ScriptKind::Events},
        {.path = "lib/util.luau", .module = true},
        {.path = "laps.luau", .kind = ScriptKind::Aggregation},
        {.path = "power.luau", .name_and_description = {{"Power", "from the ÄXLE torque"}}},
        {.path = "gap.luau", .name_and_description = {{"Gap", " spaced"}}},
    });
    struct Case {
        LibraryTab tab;
        std::string search;
        std::vector<std::size_t> expected;
    };
    // "axle" finds entry 0 but not entry 4, whose description has "ÄXLE": lowering the case does
    // not turn Ä into a. "Äxle" finds entry 4 alone for the same reason.
    const Case cases[] = {
        {LibraryTab::MathChannels, "", {0, 4, 5}},
        {LibraryTab::EventScripts, "", {1}},
        {LibraryTab::Aggregations, "", {3}},
        {LibraryTab::Modules, "", {2}},
        {LibraryTab::MathChannels, "WHEEL", {0}},       // name, other case
        {LibraryTab::MathChannels, "axle", {0}},        // description
        {LibraryTab::MathChannels, "Äxle", {4}},        // any character is lowered
        {LibraryTab::MathChannels, " spaced", {5}},     // the space is kept
        {LibraryTab::MathChannels, "SPEED.LUAU", {0}},  // path
        {LibraryTab::Modules, "UTIL", {2}},             // a module without metadata
        {LibraryTab::Modules, "Wheel", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matches(scripts, c.tab, c.search), c.expected)
            << "tab " << static_cast<int>(c.tab) << " search '" << c.search << "'";
}

TEST(ScriptLibraryListing, TheModulesTabCountsEveryScriptThatRequiresAModule) {
    // Module 0 is required by scripts 1, 2 and 3, the last of another kind, which gives the count
    // 3. "lib/gone.luau" has no position and so no count, and module 4, which nothing requires, is
    // left out of the map instead of being stored with zero.
    const auto scripts = library({
        {.path = "lib/util.luau", .module = true},
        {.path = "a.luau", .requires_paths = {"lib/util.luau"}},
        {.path = "b.luau", .requires_paths = {"lib/util.luau", "lib/gone.luau"}},
        {.path = "c.luau", .kind = ScriptKind::Events, .requires_paths = {"lib/util.luau"}},
        {.path = "lib/unused.luau", .module = true},
    });
    std::atomic<bool> cancel{false};
    const auto modules = compute_library_listing("", scripts, cancel, LibraryTab::Modules);
    ASSERT_TRUE(modules);
    EXPECT_EQ(modules->matches, (std::vector<std::size_t>{0, 4}));
    EXPECT_EQ(modules->usage_counts, (std::map<std::size_t, std::size_t>{{0, 3}}));
    const auto math = compute_library_listing("", scripts, cancel, LibraryTab::MathChannels);
    ASSERT_TRUE(math);
    EXPECT_TRUE(math->usage_counts.empty());
}

TEST(ScriptLibraryListing, ASetCancelFlagEndsTheComputationWithoutAResult) {
    // Both calls pass scripts that belong to the requested tab, so the null result comes from the
    // flag and not from an empty match.
    std::vector<Entry> entries(65, Entry{.path = "x.luau"});
    std::atomic<bool> cancel{true};
    EXPECT_FALSE(compute_library_listing("", library(entries), cancel, LibraryTab::MathChannels));
    EXPECT_FALSE(compute_library_listing("", library({Entry{.path = "lib/a.luau", .module = true}}),
                                         cancel, LibraryTab::Modules));
}

TEST(ScriptLibraryListing, AListingFitsOnlyItsTabItsExactTextAndItsOwnSnapshot) {
    const auto scripts = library({{.path = "a.luau"}});
    std::atomic<bool> cancel{false};
    const auto listing = compute_library_listing("Ab", scripts, cancel, LibraryTab::MathChannels);
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->query, "Ab");
    EXPECT_TRUE(listing->fits(LibraryTab::MathChannels, "Ab", scripts));
    EXPECT_FALSE(listing->fits(LibraryTab::MathChannels, "ab", scripts));
    EXPECT_FALSE(listing->fits(LibraryTab::Modules, "Ab", scripts));
    // The second library has equal content but is another snapshot. The match positions are
    // indices into one vector, so equal content alone must not make a listing fit.
    EXPECT_FALSE(listing->fits(LibraryTab::MathChannels, "Ab", library({{.path = "a.luau"}})));
    // The empty listing does not fit even an empty search over an empty library, so a check with
    // `fits` tells it from a computed result.
    EXPECT_FALSE(empty_library_listing()->fits(LibraryTab::MathChannels, "", library({})));
}

}  // namespace
}  // namespace kelvanor::desk
