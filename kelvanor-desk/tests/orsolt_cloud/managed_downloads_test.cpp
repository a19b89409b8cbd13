#include "kelvanor-desk/orsolt_cloud/managed_downloads.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

TEST(FormatByteSize, SwitchesUnitAtEachPowerOf1024) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    const std::vector<Case> cases = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KiB"},
        {1048575, "1024.0 KiB"},
        {1048576, "1.0 MiB"},
        {3000000, "2.9 MiB"},
        {1073741824, "1.0 GiB"},
        {5368709120, "5.0 GiB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_byte_size(c.bytes), c.text) << c.bytes;
}

TEST(Rfc3339, ParsesOffsetsAndFractions) {
    auto utc = parse_rfc3339("2025-05-03T10:00:00Z");
    ASSERT_TRUE(utc);
    EXPECT_EQ(parse_rfc3339("2025-05-03T12:00:00+02:00"), utc);
    EXPECT_EQ(format_rfc3339(*utc), "2025-05-03T10:00:00.000Z");
    EXPECT_EQ(format_rfc3339(*parse_rfc3339("2025-05-03T10:00:00.25Z")),
              "2025-05-03T10:00:00.250Z");
    for (const char* bad : {"", "2025-05-03", "2025-02-30T10:00:00Z", "2025-05-03T10:00:00",
                            "2025-05-03T10:00:00Zjunk", "2025-05-03T10:00:00.Z"})
        EXPECT_FALSE(parse_rfc3339(bad)) << bad;
}

TEST(ManagedDownloads, LocalPathsStayInsideTheFolder) {
    ManagedDownloads store;
    store.folder = "/data/downloads";
    ManagedDownload d;
    struct Case {
        const char* relative;
        std::optional<std::filesystem::path> path;
    };
    const std::vector<Case> cases = {
        {"team/lap.kln", "/data/downloads/team/lap.kln"},
        {"a/../lap.kln", "/data/downloads/a/../lap.kln"},
        {"../elsewhere.kln", std::nullopt},
        {"a/../../elsewhere.kln", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        d.relative_path = c.relative;
        EXPECT_EQ(store.local_path(d), c.path) << c.relative;
    }
}

CachedCurrentEvent event(std::string id, bool loaded, std::optional<std::string> ends = {}) {
    return {.details_loaded = loaded,
            .detail = {std::move(id), "name", std::move(ends), {}, {}, {}},
            .track_definitions = {},
            .laps = {}};
}

TEST(ManagedDownloads, CachingAScopeKeepsLoadedDetailsAndDropsEndedEvents) {
    auto now = *parse_rfc3339("2025-05-03T10:00:00Z");
    ManagedDownloads store;
    CachedCloudScope old{.key = {"prod", "u", "t"},
                         .user = {},
                         .team = {},
                         .current_events = {},
                         .cached_at = "2025-05-02T10:00:00Z"};
    old.current_events = {event("a", true), event("b", true), event("ended", true)};
    old.current_events[0].laps.push_back({});
    store.cached_scopes.push_back(old);
    store.cached_scopes.push_back({.key = {"prod", "u", "other"},
                                   .user = {},
                                   .team = {},
                                   .current_events = {event("x", true, "2025-05-03T10:00:00Z")},
                                   .cached_at = "2025-05-01T00:00:00Z"});

    CachedCloudScope fresh = old;
    fresh.cached_at = "2025-05-03T10:00:00Z";
    fresh.current_events = {event("a", false), event("new", false), event("c", true),
                            event("ended", true, "2025-05-03T09:59:59Z")};
    store.cache_scope(fresh, false, now);

    ASSERT_EQ(store.cached_scopes.size(), 2u);
    EXPECT_TRUE(store.cached_scopes[0].current_events.empty());  // "x" ended at now
    const CachedCloudScope& kept = store.cached_scopes[1];
    EXPECT_EQ(kept.cached_at, "2025-05-03T10:00:00Z");
    std::vector<std::string> ids;
    for (const auto& e : kept.current_events)
        ids.push_back(e.detail.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_EQ(kept.current_events[0].laps.size(), 1u);  // the old loaded details

    // A complete list drops what it lacks.
    fresh.current_events = {event("c", true)};
    store.cache_scope(fresh, true, now);
    EXPECT_EQ(store.cached_scopes.back().current_events.size(), 1u);
}

}  // namespace
}  // namespace kelvanor::desk
