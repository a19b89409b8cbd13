// The cloud browser's list orders, each applied with a stable sort as the browser does.

#include "kelvanor-desk/orsolt_cloud/catalog_sort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kelvanor::desk {
namespace {

using K = CloudItemKind;

// Sets kind and name only; a test then fills the single field its order depends on, and the name
// identifies the row in the result.
CloudCatalogItem item(K kind, std::string name) {
    CloudCatalogItem made;
    made.kind = kind;
    made.name = std::move(name);
    return made;
}

std::vector<std::string> names(const std::vector<CloudCatalogItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items)
        out.push_back(i.name);
    return out;
}

// Takes the items by value, so each call sorts a fresh copy from the same starting order. Because
// the sort is stable, rows that compare equal come back in their input order, which lets a test
// tell a tie from a real ordering.
std::vector<std::string> collection(std::vector<CloudCatalogItem> items, K shown,
                                    CloudSortKey sort) {
    std::stable_sort(items.begin(), items.end(), [&](const auto& a, const auto& b) {
        return compare_collection_items(a, b, shown, sort);
    });
    return names(items);
}

TEST(CloudCatalogSort, NamesAreBytesInACollection) {
    const std::vector<CloudCatalogItem> outings = {item(K::Outing, "alpha"),
                                                   item(K::Outing, "Zeta")};
    // Upper case comes first in byte order: "Z" is 0x5A and "a" is 0x61.
    EXPECT_EQ(collection(outings, K::Outing, {"name", false}),
              (std::vector<std::string>{"Zeta", "alpha"}));
    // The rows go in as "b", "a" and must come out as "a", "b", so an order that ignored the track
    // would fail.
    auto eclair = item(K::Lap, "b");
    eclair.track = "Éclair";
    auto dune = item(K::Lap, "a");
    dune.track = "dune";
    EXPECT_EQ(collection({eclair, dune}, K::Lap, {"track", false}),
              (std::vector<std::string>{"a", "b"}))
        << "é lower-cases before the comparison, so it sorts after d";
}

TEST(CloudCatalogSort, LengthsGoFirstInBothDirectionsAndTiesFollowTheReferenceText) {
    auto def = [](std::string name, std::optional<double> length, std::string reference) {
        auto made = item(K::TrackDefinition, std::move(name));
        made.length = length;
        made.reference_text = std::move(reference);
        return made;
    };
    // "short" and "tie" share the length 3000, so their reference texts decide: "b" before "z", in
    // both directions. "none" has the smallest text, "a", yet must end last, which shows that a
    // missing length outweighs the text.
    const std::vector<CloudCatalogItem> defs = {def("none", std::nullopt, "a"),
                                                def("short", 3000, "z"), def("long", 5000, "m"),
                                                def("tie", 3000, "b")};
    EXPECT_EQ(collection(defs, K::TrackDefinition, {"length", true}),
              (std::vector<std::string>{"long", "tie", "short", "none"}));
    EXPECT_EQ(collection(defs, K::TrackDefinition, {"length", false}),
              (std::vector<std::string>{"tie", "short", "long", "none"}));
}

TEST(CloudCatalogSort, LapsWithoutALapTimeComeFirstAscendingAndLastDescending) {
    auto lap = [](std::string name, std::optional<double> time) {
        auto made = item(K::Lap, name);
        made.lap_time = time;
        // Only "x" gets the later timestamp; "fast" and "slow" tie at "1" for the timestamp check
        // at the end.
        made.kind_timestamp = name == "x" ? "2" : "1";
        return made;
    };
    const std::vector<CloudCatalogItem> laps = {lap("fast", 80), lap("x", std::nullopt),
                                                lap("slow", 90)};
    EXPECT_EQ(collection(laps, K::Lap, {"lapTime", false}),
              (std::vector<std::string>{"x", "fast", "slow"}));
    EXPECT_EQ(collection(laps, K::Lap, {"lapTime", true}),
              (std::vector<std::string>{"slow", "fast", "x"}));
    // The expected order is exactly the input order, so every pair must have compared equal under
    // this key.
    EXPECT_EQ(collection(laps, K::Lap, {"updatedAt", false}),
              (std::vector<std::string>{"fast", "x", "slow"}))
        << "not the lap's own timestamp key: no number, the order stays";
    // Descending puts "x" with "2" first; the other two tie at "1" and keep their input order,
    // also when descending.
    EXPECT_EQ(collection(laps, K::Lap, {"recordedAt", true}),
              (std::vector<std::string>{"x", "fast", "slow"}));
}

// Each kind answers its own whole, case-sensitive keys; a value the summary lacks is no value.
TEST(CloudResourceMetric, AnswersOnlyTheKeysOfTheRowsKind) {
    auto outing = item(K::Outing, "o");
    outing.duration = 900;
    outing.lap_count = 7;
    outing.total_distance = 12000;
    auto lap = item(K::Lap, "l");
    lap.lap_time = 91500;
    // A lap whose time is never set, to separate a key its kind knows but has no value for from a
    // key of another kind.
    auto timeless = item(K::Lap, "t");
    auto def = item(K::TrackDefinition, "d");
    def.sector_count = 3;
    struct Case {
        // Points at the locals above, which outlive the table.
        const CloudCatalogItem* row;
        std::string key;
        std::optional<double> value;
    };
    for (const Case& c :
         {Case{&outing, "duration", 900}, Case{&outing, "lapCount", 7},
          Case{&outing, "totalDistance", 12000}, Case{&outing, "fastestLap", std::nullopt},
          Case{&outing, "lapTime", std::nullopt}, Case{&outing, "Duration", std::nullopt},
          Case{&outing, "duration ", std::nullopt}, Case{&lap, "lapTime", 91500},
          Case{&timeless, "lapTime", std::nullopt}, Case{&lap, "duration", std::nullopt},
          Case{&def, "sectorCount", 3}, Case{&def, "lapCount", std::nullopt},
          Case{&outing, "sectorCount", std::nullopt}})
        EXPECT_EQ(cloud_resource_metric(*c.row, c.key), c.value) << c.row->name << " " << c.key;
}

}  // namespace
}  // namespace kelvanor::desk
