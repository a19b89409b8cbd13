/*
 * Checks that identities are derived from their inputs alone and that stamp_lap_identity writes
 * them into a lap's JSON record. The first test pins the digest, the second stamps records and
 * compares their sector ids with sector_identity for the same lap and place.
 */
#include <gtest/gtest.h>

#include "kelvanor-analysis-core/identity_digest.hpp"

namespace kelvanor::analysis {
namespace {

const Uuid lap = *application::parse_uuid("6f1c2a9e-4b3d-4c5e-9a7b-1d2e3f405162");

// Stored workspaces and the analysis worker's answers hold these identities:
// the derivation must never drift.
TEST(LapIdentityTest, DigestIsAVersionEightUuidThatNeverChanges) {
    const Uuid track = identity_digest(Uuid::nil(), "track", std::string_view("[]"));
    EXPECT_EQ(track, identity_digest(Uuid::nil(), "track", std::string_view("[]")));
    // Character 14 opens the third group of the UUID text, after 8 digits, a dash, 4 digits and a
    // dash; it is the version digit.
    EXPECT_EQ(track.to_string()[14], '8');
    // Both pairs join to the same text, track[], so the digest must also depend on where the name
    // ends.
    EXPECT_NE(track, identity_digest(Uuid::nil(), "trac", std::string_view("k[]")));
    EXPECT_EQ(sector_identity(lap, 2).to_string(), "066734ed-cff0-8707-9a7f-b5ed8de7757c");
}

TEST(LapIdentityTest, StampingGivesEachSectorTheIdentityOfItsPlace) {
    // The null sector keeps its place: the one after it gets the identity of place 2, not 1.
    Json record = Json::parse(R"({"id": "old", "index": 9, "sectors": [{}, null, {}]})");
    stamp_lap_identity(lap, 3, record);
    EXPECT_EQ(record["id"], lap.to_string());
    EXPECT_EQ(record["index"], 3);
    EXPECT_EQ(record["sectors"][0]["id"], sector_identity(lap, 0).to_string());
    EXPECT_TRUE(record["sectors"][1].is_null());
    EXPECT_EQ(record["sectors"][2]["id"], sector_identity(lap, 2).to_string());
    const Json once = record;
    // Stamping again with the same lap and index must change nothing.
    stamp_lap_identity(lap, 3, record);
    EXPECT_EQ(record, once);

    // A record without sectors does not gain the key, and sectors that are not an array do not
    // stop the lap's id from being written.
    for (const char* text : {R"({})", R"({"sectors": 4})"}) {
        Json plain = Json::parse(text);
        stamp_lap_identity(lap, 0, plain);
        EXPECT_EQ(plain["id"], lap.to_string()) << text;
        EXPECT_EQ(plain.contains("sectors"), std::string(text) != "{}") << text;
    }
}

}  // namespace
}  // namespace kelvanor::analysis
