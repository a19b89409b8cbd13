/*
 * Pins the exact JSON text of stream headers, units, channel types, labeled channel assignments
 * and telemetry sources. Most tests convert a value to JSON, compare the text or its shape, and
 * read it back expecting the same value. Header tests begin with a bare header, so that the text
 * shows how unset members are written. Enumeration tests walk numeric values beside a list of
 * names, which ties the order of those lists to the enumerator values.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "telemetry-lib/telemetry_files/akln/akln_header_json.hpp"
#include "telemetry-lib/telemetry_files/import_configuration_json.hpp"
#include "telemetry-lib/units/unit_json.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace {

using namespace kelvanor::telemetry;
using kelvanor::telemetry::json::Json;

// Sets the protocol and the five required channel names and leaves the rest at its defaults, so
// each null, zero or empty container in the expected text comes from a default.
AklnStreamHeader bare_header() {
    AklnStreamHeader header;
    header.protocol = {"kelvanor-akln", 3, 1};
    header.mandatory_channel_names =
        MandatoryChannelNames(ChannelName("s", "v"), ChannelName("s", "h"), ChannelName("s", "la"),
                              ChannelName("s", "lo"), ChannelName("s", "d"));
    return header;
}

// Builds the text of an array of n zeros without spaces: 3 gives [0,0,0] and 0 gives [].
std::string zeros(int n) {
    std::string text = "[";
    for (int i = 0; i < n; ++i) {
        text += i == 0 ? "0" : ",0";
    }
    return text + "]";
}

TEST(StreamHeaderJsonForms, BareHeaderWritesEveryMemberWithNullsAndEmptyContainers) {
    // The comparison is on text, so member order, explicit nulls and the lack of whitespace all
    // count. Unset members are written out and not left away, and ids and the fingerprint appear
    // as arrays of numbers.
    const std::string expected =
        R"({"protocol":{"name":"kelvanor-akln","major":3,"minor":1},)"
        R"("logical_session_id":)" +
        zeros(16) + R"(,"stream_epoch_id":)" + zeros(16) + R"(,"schema_fingerprint":)" + zeros(32) +
        R"(,"name":null,"start_time_microseconds":null,"first_sample_id":0,)"
        R"("mandatory_channel_names":{"speed":{"system":"s","name":"v"},)"
        R"("heading":{"system":"s","name":"h"},"latitude":{"system":"s","name":"la"},)"
        R"("longitude":{"system":"s","name":"lo"},"distance":{"system":"s","name":"d"},)"
        R"("throttle":null,"brake":null,"steering_angle":null,"clutch":null,"gear":null,)"
        R"("rpm":null,"longitudinal_g":null,"lateral_g":null,"yaw_rate":null,"vertical_g":null},)"
        R"("finish_point":null,"metadata":{},"is_exact":false,"has_video":false,"channels":[]})";
    const Json value = akln_stream_header_to_json(bare_header());
    EXPECT_EQ(json::write_json(value), expected);
    auto back = akln_stream_header_from_json(value);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, bare_header());
}

TEST(StreamHeaderJsonForms, SignedStartsAndFinishPointsKeepTheirForms) {
    AklnStreamHeader header = bare_header();
    header.start_time_microseconds = -5'000'000;
    // JSON has no NaN, so the latitude is written as null. This header is not read back, since NaN
    // is unequal to itself and the comparison could not succeed.
    header.finish_point = AklnPoint{std::nan(""), 8.25};
    const Json value = akln_stream_header_to_json(header);
    EXPECT_EQ(json::write_json(value["start_time_microseconds"]), "-5000000");
    EXPECT_EQ(json::write_json(value["finish_point"]), R"({"lat":null,"lon":8.25})");

    // Finite coordinates replace the NaN so that the round trip can be compared. Both values are
    // exact in binary, which keeps their printed form short.
    header.finish_point = AklnPoint{47.5, 8.25};
    const Json point = akln_stream_header_to_json(header);
    EXPECT_EQ(json::write_json(point["finish_point"]), R"({"lat":47.5,"lon":8.25})");
    auto back = akln_stream_header_from_json(point);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, header);
}

TEST(StreamHeaderJsonForms, EveryUnitAndChannelTypeRoundTrips) {
    for (ConcreteUnit unit : all_concrete_units()) {
        const Json value = unit_to_json(unit);
        // A unit with sub-units is an object whose key is the kind and whose value is the
        // sub-unit; a unit without them is a bare string. The reader has to accept both shapes.
        if (unit.has_sub_unit()) {
            ASSERT_TRUE(value.is_object());
            EXPECT_EQ(value.begin().key(), canonical_unit_name(unit.kind()));
        } else {
            EXPECT_TRUE(value.is_string());
        }
        EXPECT_EQ(unit_from_json(value), unit) << json::write_json(value);
    }
    EXPECT_EQ(json::write_json(unit_to_json(SpeedUnit::KilometersPerHour)),
              R"({"Speed":"KilometersPerHour"})");
    // Count keeps the object form although its kind and its sub-unit share one name; it does not
    // shrink to a string as None does.
    EXPECT_EQ(json::write_json(unit_to_json(CountUnit::Count)), R"({"Count":"Count"})");
    EXPECT_EQ(json::write_json(unit_to_json(RpmUnit::RevolutionsPerMinute)),
              R"({"Rpm":"RevolutionsPerMinute"})");
    EXPECT_EQ(json::write_json(unit_to_json(ConcreteUnit::none())), R"("None")");
    EXPECT_EQ(json::write_json(unit_to_json(ConcreteUnit::custom())), R"("Custom")");
    for (std::uint8_t i = 0; i < canonical_unit_count; ++i) {
        const auto kind = static_cast<CanonicalUnit>(i);
        EXPECT_EQ(canonical_unit_from_json(canonical_unit_to_json(kind)), kind);
    }
    // Indexed by the numeric value of ChannelType, so reordering the enumerators breaks this check
    // as well as the binary form.
    const char* types[] = {"Int", "Float", "Point"};
    for (std::uint8_t i = 0; i < 3; ++i) {
        const AklnChannel channel{ChannelName("a", "b"), CanonicalUnit::Rpm, ChannelType(i)};
        const Json value = akln_channel_to_json(channel);
        EXPECT_EQ(value["channel_type"], types[i]);
        EXPECT_EQ(akln_channel_from_json(value), channel);
    }
}

TEST(StreamHeaderJsonForms, AssignmentsAndSourceKindsUseTheirNames) {
    struct Case {
        LabeledChannelAssignment assignment;
        const char* text;
    };
    // The three kinds that carry a channel name become an object with one key naming the kind.
    // Without a channel there is nothing to hold, so None is a plain string.
    const Case cases[] = {
        {LabeledChannelAssignment::defined(ChannelName("g", "v")),
         R"({"Defined":{"system":"g","name":"v"}})"},
        {LabeledChannelAssignment::explicit_choice(ChannelName("g", "v")),
         R"({"Explicit":{"system":"g","name":"v"}})"},
        {LabeledChannelAssignment::remembered(ChannelName("g", "v")),
         R"({"Remembered":{"system":"g","name":"v"}})"},
        {LabeledChannelAssignment::none(), R"("None")"},
    };
    for (const Case& c : cases) {
        const Json value = labeled_channel_assignment_to_json(c.assignment);
        EXPECT_EQ(json::write_json(value), c.text);
        EXPECT_EQ(labeled_channel_assignment_from_json(value), c.assignment);
    }
    // Listed by enumerator value, which is why "LMU" comes after "Other". A new source needs its
    // name at the matching position and a higher loop limit, or it goes unchecked.
    const char* sources[] = {"IBT", "VBO", "PI", "KLN", "CSV", "Other", "LMU"};
    for (std::uint8_t i = 0; i < 7; ++i) {
        const auto source = static_cast<TelemetrySource>(i);
        EXPECT_EQ(telemetry_source_to_json(source), sources[i]);
        EXPECT_EQ(telemetry_source_from_json(telemetry_source_to_json(source)), source);
    }
}

}  // namespace
