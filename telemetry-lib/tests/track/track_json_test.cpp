/*
 * Pins the JSON text of a track down to the byte, then the looser forms that reading accepts.
 * Writing has one fixed key order and number format because digests are taken from the text, so a
 * change that looks cosmetic would give the same track another digest. Reading works on parsed
 * JSON values and reports a wrong shape as an error string.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "telemetry-lib/track/track_json.hpp"

namespace kelvanor::telemetry {
namespace {

// Malformed JSON makes parse throw, so the returned error covers well-formed text of the wrong
// shape or type.
std::expected<Track, std::string> read_track(std::string_view text) {
    return track_from_json_value(nlohmann::ordered_json::parse(text));
}

Track small_track() {
    return Track(1.0, 2.0, {{1.0, 2.0}, {1.5, 2.5}},
                 {{std::string("S1"), {1.0, 2.0}}, {std::nullopt, {1.5, 2.5}}}, "Ring");
}

TEST(TrackJson, CompactFormHasKeysInOrderAndNoWhitespace) {
    EXPECT_EQ(track_to_json(small_track()),
              R"({"finish_point":{"lat":1.0,"lon":2.0},"points":[{"lat":1.0,"lon":2.0},)"
              R"({"lat":1.5,"lon":2.5}],"sectors":[{"name":"S1","start_point":{"lat":1.0,)"
              R"("lon":2.0}},{"name":null,"start_point":{"lat":1.5,"lon":2.5}}],"name":"Ring"})");
}

TEST(TrackJson, NumbersUseShortestFormWithFractionOrExponent) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {{1.0, "1.0"},        {0.5, "0.5"},         {1e-7, "1e-7"},
                          {-0.0, "-0.0"},      {123.456, "123.456"}, {1e16, "1e16"},
                          {1.5e16, "1.5e16"},  {0.0001, "0.0001"},   {1e15, "1000000000000000.0"},
                          {47.2195, "47.2195"}};
    // The value is placed in the finish latitude and the expected prefix runs on through the
    // longitude, so 0.5 could not match 0.51. Values such as 1e16 work here because constructing a
    // Track does not check coordinate ranges.
    for (const Case& c : cases) {
        const Track track(c.value, 0.0, {}, {{std::nullopt, {0.0, 0.0}}}, "");
        EXPECT_TRUE(track_to_json(track).starts_with(std::string(R"({"finish_point":{"lat":)") +
                                                     c.text + R"(,"lon":0.0})"))
            << c.value;
    }
}

TEST(TrackJson, NonFiniteCoordinateIsNullAndDoesNotReadBack) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(point_to_json_value({1.5, nan}).dump(), R"({"lat":1.5,"lon":null})");
    Track track(nan, 0.0, {}, {{std::nullopt, {0.0, 0.0}}}, "x");
    const auto text = track_to_json(track);
    EXPECT_NE(text.find(R"("lat":null)"), std::string::npos);
    const auto read = read_track(text);
    ASSERT_FALSE(read.has_value());
    EXPECT_NE(read.error().find("expected f64"), std::string::npos);
}

TEST(TrackJson, RoundTripsThroughAllLayouts) {
    const Track track = small_track();
    for (const std::string& text : {track_to_json(track), track_to_json_value(track).dump(2)}) {
        const auto read = read_track(text);
        ASSERT_TRUE(read.has_value()) << read.error();
        EXPECT_EQ(*read, track);
        EXPECT_FALSE(read->sectors()[1].name.has_value());
    }
}

TEST(TrackJson, ReadingAcceptsAnyKeyOrderExtraKeysAndArrays) {
    // The start point is a [lat, lon] array and the left-out sector name reads as absent. The
    // extra rotation key is skipped, so the rotation stays 0 and not 90.
    const auto read =
        read_track(R"({"name":"N","rotation":90,"sectors":[{"start_point":[1,2]}],"points":[],)"
                   R"("finish_point":{"lon":2,"lat":1}})");
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->name(), "N");
    EXPECT_EQ(read->rotation(), 0.0);
    EXPECT_EQ(read->finish_point(), (Point{1.0, 2.0}));
    EXPECT_FALSE(read->sectors()[0].name.has_value());

    // In array form fields go by position: finish point, points, sectors and name for the track,
    // name and start point for a sector.
    const auto as_array = read_track(R"([[1,2],[],[[null,[1,2]]],"A"])");
    ASSERT_TRUE(as_array.has_value()) << as_array.error();
    EXPECT_EQ(as_array->name(), "A");
}

TEST(TrackJson, ReadingRefusesMissingFieldsAndWrongTypes) {
    struct Case {
        const char* text;
        const char* message;
    };
    // The first three cases have an empty sector list too, yet report the field error, so that
    // comes before the sector check. The check must come before a Track is constructed, since the
    // constructor stops the program on an empty list.
    const Case cases[] = {
        {R"({"points":[],"sectors":[],"name":"x"})", "missing field `finish_point`"},
        {R"({"finish_point":{"lat":1},"points":[],"sectors":[],"name":"x"})",
         "missing field `lon`"},
        {R"({"finish_point":{"lat":"1","lon":2},"points":[],"sectors":[],"name":"x"})",
         "expected f64"},
        {R"({"finish_point":{"lat":1,"lon":2},"points":[],"sectors":[],"name":"x"})",
         "at least one sector"},
    };
    for (const Case& c : cases) {
        const auto read = read_track(c.text);
        ASSERT_FALSE(read.has_value()) << c.text;
        EXPECT_NE(read.error().find(c.message), std::string::npos) << read.error();
    }
}

TEST(TrackJson, StringsAreEscaped) {
    Track track(0, 0, {}, {{std::string("a\"b\\c\n\x01"), {0, 0}}}, "é");
    const auto text = track_to_json(track);
    EXPECT_NE(text.find(R"("a\"b\\c\n\u0001")"), std::string::npos);
    EXPECT_NE(text.find("\"é\""), std::string::npos);
    const auto read = read_track(text);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read->sectors()[0].name, "a\"b\\c\n\x01");
}

TEST(TrackJson, NamesAreWrittenByteForByte) {
    // Ill-formed UTF-8 is not repaired: track identities are digested from this text.
    Track track(0, 0, {}, {{std::string("s\xFF"), {0, 0}}}, "bad\xC3");
    // By default nlohmann's dump throws on ill-formed UTF-8, so a plain dump of the JSON value
    // could not replace track_to_json. The text is not read back here, as parse refuses such
    // bytes.
    const auto text = track_to_json(track);
    EXPECT_NE(text.find("\"s\xFF\""), std::string::npos);
    EXPECT_NE(text.find("\"name\":\"bad\xC3\"}"), std::string::npos);
}

}  // namespace
}  // namespace kelvanor::telemetry
