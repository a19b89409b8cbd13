/*
 * Checks the arguments for asking for a page of track points: the defaults filled in when a
 * request names just a track, the page limits tested against a point count, and the JSON forms
 * accepted or refused. Reading and range checking are separate steps. A page can read correctly
 * and still be refused by check_page, so both are tested on their own.
 */
#include "kelvanor-application/records/track_queries/track_query_records.hpp"

#include <gtest/gtest.h>

#include "kelvanor-application/records/record_codec.hpp"
#include "records/record_table.hpp"

namespace kelvanor::application::records::track_queries {
namespace {

// `track` is the one field without a default. The rest fall back to offset 0, limit 512, no
// snapshot and no older data, so an empty object is enough for Inspect but not for Geometry.
TEST(TrackQueryRecords, AGeometryRequestOfOnlyATrackAsksForTheFirstFullPage) {
    const Uuid track = Uuid::random_v4();
    auto geometry =
        decode_operation_arguments<Record<Geometry>>(Json{{"track", track.to_string()}});
    ASSERT_TRUE(geometry.has_value()) << geometry.error().message;
    EXPECT_EQ(geometry->track, track);
    EXPECT_EQ(geometry->offset, 0u);
    EXPECT_EQ(geometry->limit, 512u);
    EXPECT_FALSE(geometry->snapshot_id.has_value());
    EXPECT_FALSE(geometry->allow_older);
    EXPECT_TRUE(decode_operation_arguments<Record<Inspect>>(Json::object()).has_value());
    EXPECT_FALSE(decode_operation_arguments<Record<Geometry>>(Json::object()).has_value());
}

TEST(TrackQueryRecords, APageHoldsOneTo512PointsFromAnOffsetWithinTheTrack) {
    struct Case {
        std::uint64_t offset;
        std::uint64_t limit;
        bool accepted;
    };
    // An offset equal to the point count is accepted, so with 100 points 100 passes and 101 does
    // not. The limit may exceed what is left: 512 from offset 0 passes although there are 100
    // points.
    const Case cases[] = {
        {0, 0, false},   {0, 1, true},    {0, 512, true},
        {0, 513, false}, {100, 10, true}, {101, 10, false},  // the track has 100 points
    };
    for (const Case& c : cases) {
        Geometry page;
        page.offset = c.offset;
        page.limit = c.limit;
        auto checked = Geometry::check_page(page, 100);
        EXPECT_EQ(checked.has_value(), c.accepted) << c.offset << "+" << c.limit;
        if (!checked) {
            EXPECT_EQ(
                checked.error().message,
                "Request 1 to 512 track points and an offset no greater than the point count.");
        }
    }
}

// A limit of 0 reads here, because the range belongs to check_page. For [$2] the message says
// length 2, not 1: the absent `allow_older` takes its default, and reading stops at index 2, where
// `track` is missing.
TEST(TrackQueryRecords, GeometryArgumentsReadTheirTable) {
    using testing::fails;
    using testing::reads;
    testing::expect_record_cases<Record<Geometry>>({
        reads(R"({"snapshot_id":null,"track":$1})",
              R"({"snapshot_id":null,"allow_older":false,"track":$1,"offset":0,"limit":512})"),
        reads(R"([$2,true,$1])",
              R"({"snapshot_id":$2,"allow_older":true,"track":$1,"offset":0,"limit":512})"),
        reads(R"({"track":$1,"offset":0,"limit":0})",
              R"({"snapshot_id":null,"allow_older":false,"track":$1,"offset":0,"limit":0})"),
        fails(R"({"track":$1,"page":2})",
              "unknown field `page`, expected one of `snapshot_id`, `allow_older`, `track`, "
              "`offset`, `limit`"),
        fails(R"({})", "missing field `track`"),
        fails(R"({"track":$1,"limit":-1})", "invalid value: integer `-1`, expected usize"),
        fails(R"({"track":$1,"offset":null})", "invalid type: null, expected usize"),
        fails(R"({"track":$1,"allow_older":null})", "invalid type: null, expected a boolean"),
        fails(R"([$2])", "invalid length 2, expected struct Geometry with 5 elements"),
        fails(R"([])", "invalid length 0, expected struct Geometry with 5 elements"),
    });
}

}  // namespace
}  // namespace kelvanor::application::records::track_queries
