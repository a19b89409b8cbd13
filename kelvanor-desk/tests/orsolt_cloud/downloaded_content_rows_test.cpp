/*
 * Tests the filtering and sorting of stored downloads as plain functions over vectors, without a
 * window or app state. Both tests walk a table of cases and compare lists of names, so the order
 * of the rows counts as well as their presence. The sorting cases pass an empty filter, which
 * leaves the order as the only thing that can differ.
 */
#include "kelvanor-desk/orsolt_cloud/downloaded_content_rows.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

ManagedDownload item(std::string name, ManagedResourceKind kind,
                     std::optional<std::string> track = std::nullopt, std::uint64_t size = 10,
                     std::string imported_at = "2026-05-03T12:00:00Z", std::string user = "u-1",
                     std::string team = "t-1") {
    ManagedDownload d;
    d.name = std::move(name);
    d.track_name = std::move(track);
    d.imported_at = std::move(imported_at);
    // The name has been moved from by now, so resource_id reads d.name, which must be set before
    // the key.
    d.key = {.environment = "production",
             .user_id = std::move(user),
             .team_id = std::move(team),
             .kind = kind,
             .resource_id = d.name};
    d.size_bytes = size;
    return d;
}

std::vector<std::string> names(const std::vector<ManagedDownload>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows)
        out.push_back(row.name);
    return out;
}

TEST(DownloadedContentRows, EachFilterHidesWhatItDoesNotName) {
    using K = ManagedResourceKind;
    // The items differ where the cases look: Race has its own user and no track, Ring its own team
    // and an import time that cannot be parsed.
    const std::vector<ManagedDownload> items = {
        item("Morning", K::Lap, "spa francorchamps"),
        item("Race", K::Outing, std::nullopt, 10, "2026-05-01T12:00:00Z", "u-2"),
        item("Ring", K::TrackDefinition, "Nordschleife", 10, "not a time", "u-1", "t-2"),
    };
    struct Case {
        const char* name;
        DownloadedContentFilter filter;
        std::vector<std::string> shown;
    };
    // Ring passes both date ranges, since days do not hide a copy whose time is unreadable. With 2
    // May as the start, Race from 1 May drops out; with 2 May as the end, Morning from 3 May does.
    const Case cases[] = {
        {"nothing chosen", {}, {"Morning", "Race", "Ring"}},
        {"a type", {.type = 1}, {"Morning"}},
        {"a user", {.user_id = "u-2"}, {"Race"}},
        {"a team", {.team_id = "t-2"}, {"Ring"}},
        {"a track in other case and spacing", {.track = "name:Spa  Francorchamps"}, {"Morning"}},
        {"a search only the track holds", {.search = "NORD"}, {"Ring"}},
        {"a search nothing holds", {.search = "zzz"}, {}},
        {"days from a start",
         {.imported = {.start = telemetry::CalendarDate{2026, 5, 2}, .end = std::nullopt}},
         {"Morning", "Ring"}},
        {"days up to an end",
         {.imported = {.start = std::nullopt, .end = telemetry::CalendarDate{2026, 5, 2}}},
         {"Race", "Ring"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(filter_downloaded_content(items, c.filter)), c.shown) << c.name;
}

TEST(DownloadedContentRows, TheOrderFollowsTheKeyAndTiesGoByNameAscending) {
    using K = ManagedResourceKind;
    const std::vector<ManagedDownload> items = {
        item("b", K::TrackDefinition, "Zolder", 5, "2026-05-03T10:00:00Z"),
        item("a", K::Outing, std::nullopt, 5, "2026-05-01T10:00:00Z"),
        item("C", K::Lap, "spa", 900, "2026-05-02T10:00:00Z"),
    };
    struct Case {
        DownloadedContentSort sort;
        std::vector<std::string> order;
    };
    // Names compare without regard to case, so "C" comes after "b". The copy without a track leads
    // when tracks ascend. With sizes 5, 5 and 900, descending puts "C" first but still "a" before
    // "b": the direction does not reverse ties.
    const Case cases[] = {
        {{"importedAt", true}, {"b", "C", "a"}}, {{"type", false}, {"C", "a", "b"}},
        {{"name", false}, {"a", "b", "C"}},      {{"track", false}, {"a", "C", "b"}},
        {{"size", true}, {"C", "a", "b"}},  // equal sizes keep name order ascending
        {{"size", false}, {"a", "b", "C"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(downloaded_content_rows(items, {}, c.sort)), c.order)
            << c.sort.key << (c.sort.descending ? " down" : " up");
}

}  // namespace
}  // namespace kelvanor::desk
