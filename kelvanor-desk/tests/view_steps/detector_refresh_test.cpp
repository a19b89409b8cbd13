/*
 * Tests how detector definitions are brought up to date from a library. Each definition is matched
 * to an entry by name or by script, the entry is turned into a configuration by a function passed
 * in, and a flag reports whether a definition changed. Definitions that find no usable entry are
 * returned as they were.
 */
#include "kelvanor-desk/events/detector_refresh.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

using application::Json;

// Each call makes a new string, so equal paths in a definition and in the library are equal by
// text and never by pointer.
std::shared_ptr<const std::string> script(const char* path) {
    return std::make_shared<const std::string>(path);
}

struct DetectorRefresh : ::testing::Test {
    std::vector<LibraryDetectorEntry> library{
        {"Braking", script("braking.luau"), Json{{"threshold", 2}}},
        {"Lift renamed", script("lift.luau"), Json{{"threshold", 1}}},
        {"Broken", script("broken.luau"), nullptr}};
    // The library's configuration carries the entry's name and data; "Broken" cannot be built.
    LibraryDetectorConfig build =
        [](const LibraryDetectorEntry& e) -> std::optional<DetectorConfig> {
        if (e.data.is_null())
            return std::nullopt;
        return DetectorConfig{e.script, e.name, e.data};
    };
    // `rest` is the same for each definition and stands for the data a refresh must carry over
    // untouched.
    DetectorDefinition definition(std::optional<std::string> name,
                                  std::optional<DetectorConfig> config) {
        return {std::move(name), std::move(config), Json{{"enabled", true}}};
    }
};

// The second definition has neither name nor script to search by, so it comes back without a
// configuration and does not count as a change.
TEST_F(DetectorRefresh, MatchingDefinitionsStayAndLeaveTheFlagClear) {
    const DetectorDefinition definitions[] = {
        definition("Braking",
                   DetectorConfig{script("braking.luau"), "Braking", Json{{"threshold", 2}}}),
        definition(std::nullopt, std::nullopt)};
    bool changed = false;
    const auto refreshed = refresh_detectors_from_library(definitions, library, build, changed);
    EXPECT_FALSE(changed);
    ASSERT_EQ(refreshed.size(), 2U);
    EXPECT_EQ(refreshed[0].configuration, definitions[0].configuration);
    EXPECT_FALSE(refreshed[1].configuration);
}

// In order: settings differ (9 becomes 2), the name is outdated but the script matches, only a
// name is given, the entry cannot be built, and no entry exists.
TEST_F(DetectorRefresh, ChangedEntriesAreTakenFoundByNameOrScript) {
    const DetectorDefinition definitions[] = {
        definition("Braking",
                   DetectorConfig{script("braking.luau"), "Braking", Json{{"threshold", 9}}}),
        definition("Lift", DetectorConfig{script("lift.luau"), "Lift", Json{{"threshold", 1}}}),
        definition("Braking", std::nullopt), definition("Broken", std::nullopt),
        definition("Unknown", std::nullopt)};
    bool changed = false;
    const auto refreshed = refresh_detectors_from_library(definitions, library, build, changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(refreshed[0].configuration->settings, Json({{"threshold", 2}}));
    // Found through its script, it takes the library configuration's name.
    EXPECT_EQ(refreshed[1].name, "Lift renamed");
    EXPECT_EQ(refreshed[1].rest, Json({{"enabled", true}}));
    EXPECT_TRUE(refreshed[2].configuration);
    EXPECT_FALSE(refreshed[3].configuration);  // the library cannot build it
    EXPECT_FALSE(refreshed[4].configuration);
    // A fresh flag, since `changed` is already true. An empty library alters nothing, not even the
    // definitions that have a configuration.
    bool untouched = false;
    EXPECT_FALSE(
        refresh_detectors_from_library(definitions, {}, build, untouched)[2].configuration);
    EXPECT_FALSE(untouched);
}

}  // namespace
}  // namespace kelvanor::desk
