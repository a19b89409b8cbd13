#include "telemetry_sources/track_provenance.hpp"

#include <gtest/gtest.h>

#include "kelvanor-application/identity_digest.hpp"

namespace kelvanor::application {
namespace {

// The track is named under its source; its definition under the nil identity, so equal tracks of
// different sources share it, and the pair the program publishes matches what the worker derives.
TEST(TrackProvenanceIdentities, TheDefinitionIsDigestedUnderTheNilIdentity) {
    const Uuid source = Uuid::random_v4();
    const Json track = Json::parse(
        R"({"name":"Ring","extra":1,"finish_point":[50.0,7.0],"points":[[50.0,7.0]],"sectors":[]})");
    const auto made = track_provenance_identities(source, track);
    ASSERT_TRUE(made) << made.error().message;
    const std::string text =
        R"({"finish_point":[50.0,7.0],"points":[[50.0,7.0]],"sectors":[],"name":"Ring"})";
    ASSERT_TRUE(made->track && made->definition);
    EXPECT_EQ(*made->track, identity_digest(source, "track", text));
    EXPECT_EQ(*made->definition, identity_digest(Uuid::nil(), "track", text));
    EXPECT_EQ(track_provenance_identities(Uuid::random_v4(), track)->definition, made->definition);
    EXPECT_EQ(to_json(*made), (Json{{"track", made->track->to_string()},
                                    {"definition", made->definition->to_string()}}));

    const auto none = track_provenance_identities(source, Json(nullptr));
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->track || none->definition);
}

}  // namespace
}  // namespace kelvanor::application
