// The entries of a composed lap's sector sources: one per pair in order, indices from the given
// start, ids always in lower-case hyphenated form, and nothing appended for no pairs.

#include "kelvanor-desk-model/state/sector_source_entries.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

using application::Json;

// `value()` throws when the text is not a UUID, so a mistyped id fails the test instead of passing
// as some other id.
application::Uuid id(std::string_view text) {
    return application::parse_uuid(text).value();
}

TEST(SectorSourceEntries, OneEntryPerPairInOrderWithIndicesFromTheStart) {
    // The ids are given in upper case or as 32 bare digits; the expected entries hold them in
    // lower case with hyphens.
    const auto outing = id("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    const auto lap_a = id("00000000000000000000000000000001");
    const auto lap_b = id("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
    struct Case {
        const char* name;
        std::vector<SectorSourcePair> pairs;
        std::uint64_t start;
        Json expected;
    };
    // An element already in the output. Each expected array begins with it, which shows that the
    // entries are appended and that earlier content is left alone.
    const Json lead = {{"kept", true}};
    // The same pair given twice yields two entries, told apart only by index 0 and 1. With a start
    // of 5 the first entry has index 5.
    const Case cases[] = {
        {"no pairs", {}, 0, Json::array({lead})},
        {"the same lap twice",
         {{outing, lap_a}, {outing, lap_a}},
         0,
         Json::array({lead,
                      {{"index", 0},
                       {"source_outing", "6f9619ff-8b86-d011-b42d-00c04fc964ff"},
                       {"source_lap", "00000000-0000-0000-0000-000000000001"}},
                      {{"index", 1},
                       {"source_outing", "6f9619ff-8b86-d011-b42d-00c04fc964ff"},
                       {"source_lap", "00000000-0000-0000-0000-000000000001"}}})},
        {"a start of 5",
         {{outing, lap_b}},
         5,
         Json::array({lead,
                      {{"index", 5},
                       {"source_outing", "6f9619ff-8b86-d011-b42d-00c04fc964ff"},
                       {"source_lap", "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"}}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json out = Json::array({lead});
        sector_source_entries(c.pairs, c.start, out);
        EXPECT_EQ(out, c.expected);
        // With no pairs the output holds only the lead, and there is no entry 1 to look at.
        // Otherwise the order of the keys is checked too.
        if (out.size() > 1) {
            std::vector<std::string> keys;
            for (const auto& [key, value] : out[1].items())
                keys.push_back(key);
            EXPECT_EQ(keys, (std::vector<std::string>{"index", "source_outing", "source_lap"}));
        }
    }
}

}  // namespace
}  // namespace kelvanor::desk
