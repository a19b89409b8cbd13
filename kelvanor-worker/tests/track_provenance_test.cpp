/*
 * Checks how a request's context is turned into a track identity and a definition identity, and
 * how math channels are added to a reply. Identities named in the context are taken as they stand;
 * otherwise both are digests of a fixed text form of the recorded track, one under the source and
 * one under the nil UUID.
 */
#include <gtest/gtest.h>

#include "kelvanor-application/identity_digest.hpp"
#include "telemetry/track_provenance.hpp"

namespace kelvanor::worker {
namespace {

using application::Json;
using application::Uuid;

// The keys stand in another order than in the digested text, and extra is not part of it, so the
// tests below can show both reordering and dropping.
const Json definition = Json::parse(
    R"({"name":"Ring","points":[[50.0,7.0],[50.1,7.1]],"sectors":[],"finish_point":[50.0,7.0],"extra":1})");

TEST(TrackProvenance, NamedIdentitiesComeFirstAndAreReadAsUuids) {
    const Uuid source = Uuid::random_v4();
    const Uuid track = Uuid::random_v4();
    // The null definition stays empty although a recorded track is present: once track_provenance
    // is there, nothing is derived to fill its gaps.
    const auto named = resolve_track_provenance(
        Json{{"track_provenance", {{"track", track.to_string()}, {"definition", nullptr}}},
             {"track", definition}},
        source);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->track, track);
    EXPECT_FALSE(named->definition);
    // A track_provenance that is not an object still counts as present. It gives no identities and
    // no error, and the recorded track is not used.
    const auto neither =
        resolve_track_provenance(Json{{"track_provenance", 5}, {"track", definition}}, source);
    ASSERT_TRUE(neither);
    EXPECT_FALSE(neither->track || neither->definition);
    // Text that is not a UUID is an error, not an absent identity.
    const auto bad = resolve_track_provenance(
        Json{{"track_provenance", {{"track", "nope"}, {"definition", "also nope"}}}}, source);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().code, application::ErrorCode::invalid_arguments);
    // Without a context the call still succeeds and yields no track.
    EXPECT_FALSE(resolve_track_provenance(std::nullopt, source)->track);
}

TEST(TrackProvenance, ARecordedDefinitionGivesTheTrackUnderItsSourceAndOneDefinition) {
    const Uuid a = Uuid::random_v4();
    const Uuid b = Uuid::random_v4();
    const auto first = resolve_track_provenance(Json{{"track", definition}}, a);
    const auto second = resolve_track_provenance(Json{{"track", definition}}, b);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->track, second->track);
    // The text 50.0 must keep its decimal: the digest covers characters, so writing 50 would give
    // another identity.
    EXPECT_EQ(first->definition, second->definition) << "the same track, whoever loads it";
    // The four keys in their order, the others dropped, missing ones null.
    const std::string text =
        R"({"finish_point":[50.0,7.0],"points":[[50.0,7.0],[50.1,7.1]],"sectors":[],"name":"Ring"})";
    EXPECT_EQ(first->track, application::identity_digest(a, "track", text));
    EXPECT_EQ(first->definition, application::identity_digest(Uuid::nil(), "track", text));
    // A track with only a name still gets both identities, with null written for the three missing
    // keys.
    const auto partial = resolve_track_provenance(Json{{"track", {{"name", "R"}}}}, a);
    const std::string partial_text =
        R"({"finish_point":null,"points":null,"sectors":null,"name":"R"})";
    EXPECT_EQ(partial->track, application::identity_digest(a, "track", partial_text));
    EXPECT_EQ(partial->definition,
              application::identity_digest(Uuid::nil(), "track", partial_text));
    // A null track counts as none, unlike a track object whose parts are missing.
    EXPECT_FALSE(resolve_track_provenance(Json{{"track", nullptr}}, a)->definition);
}

TEST(TrackProvenance, MathChannelsAreAddedOnlyWhenThereAreAny) {
    Json reply = {{"a", 1}};
    // An empty list must leave the key out altogether, not add an empty array.
    attach_math_channels(reply, {});
    EXPECT_FALSE(reply.contains("math_channels"));
    attach_math_channels(reply, {Json{{"name", "x"}}, Json{{"name", "y"}}});
    EXPECT_EQ(reply["math_channels"].size(), 2u);
    EXPECT_EQ(reply["math_channels"][1]["name"], "y");
}

}  // namespace
}  // namespace kelvanor::worker
