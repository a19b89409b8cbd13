/*
 * Pins the exact JSON forms of channel names, labeled channels, telemetry sources, mandatory
 * channel names and channel assignments, in both directions. Values pass through the to_json
 * functions and compact to be compared as text, so member order and spacing count. JSON text
 * passes through parse to the from_json functions, whose results are compared with a value or with
 * an exact error message. Several tests feed the output of one direction straight into the other,
 * and no state is shared between tests.
 */
#include "telemetry-lib/telemetry_files/import_configuration_json.hpp"

#include <gtest/gtest.h>

#include "telemetry-lib/util/json_reader.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::telemetry {
namespace {

using json::Json;

// A failed read marks the test as failed but does not stop it: the caller then gets a default
// Json, so the expectation around the call still runs and may report a second failure.
Json parse(std::string_view text) {
    auto value = json::read_json(text);
    EXPECT_TRUE(value) << text;
    return value ? *value : Json();
}

std::string compact(const Json& value) {
    return json::write_json(value);
}

TEST(ChannelIdentityJson, ChannelNameForm) {
    // An empty system is written out as an empty string, not left out, because reading insists on
    // its members.
    EXPECT_EQ(compact(channel_name_to_json(ChannelName("", "Speed"))),
              R"({"system":"","name":"Speed"})");
    // Members are matched by key, so the swapped order still gives system a and name b.
    EXPECT_EQ(channel_name_from_json(parse(R"({"name":"b","system":"a"})")), ChannelName("a", "b"));
    EXPECT_EQ(channel_name_from_json(parse(R"({"system":"a"})")).error().message,
              "missing field `name`");
    EXPECT_FALSE(channel_name_from_json(parse(R"({"system":"a","name":3})")));
    // Members are read in the order they stand: a wrong one is told before one left out.
    EXPECT_EQ(channel_name_from_json(parse(R"({"name":5})")).error().message,
              "invalid type: integer `5`, expected a string");
    // By position: the system, then the name.
    EXPECT_EQ(channel_name_from_json(parse(R"(["a","b"])")), ChannelName("a", "b"));
    // The two length messages differ: too few elements names the struct and the 2 it needs, too
    // many complains of the array instead.
    EXPECT_EQ(channel_name_from_json(parse(R"(["a"])")).error().message,
              "invalid length 1, expected struct ChannelName with 2 elements");
    EXPECT_EQ(channel_name_from_json(parse(R"(["a","b","c"])")).error().message,
              "invalid length 3, expected fewer elements in array");
    EXPECT_EQ(channel_name_from_json(parse(R"(["a",3])")).error().message,
              "invalid type: integer `3`, expected a string");
}

TEST(ChannelIdentityJson, LabeledChannelForms) {
    EXPECT_EQ(compact(labeled_channel_to_json(LabeledChannel::LongitudinalG)),
              R"("LongitudinalG")");
    EXPECT_EQ(labeled_channel_from_json(parse(R"("Speed")")), LabeledChannel::Speed);
    EXPECT_EQ(labeled_channel_from_json(parse(R"("VerticalG")")), LabeledChannel::VerticalG);
    // A variant without a payload may also stand as a map with one key and a null value.
    EXPECT_EQ(labeled_channel_from_json(parse(R"({"Gear":null})")), LabeledChannel::Gear);
    struct Case {
        std::string text;
        std::string message;
    };
    // Variant names are case-sensitive, a map must have exactly one key, and the remaining kinds
    // of JSON value are refused by the name of their type.
    const Case refused[] = {
        {R"("speed")",
         "unknown variant `speed`, expected one of `Speed`, `Heading`, `Latitude`, `Longitude`, "
         "`Distance`, `Throttle`, `Brake`, `SteeringAngle`, `Clutch`, `Gear`, `Rpm`, "
         "`LongitudinalG`, `LateralG`, `YawRate`, `VerticalG`"},
        {R"({})", "invalid length 0, expected map with a single key"},
        {R"({"Speed":null,"Gear":null})", "invalid length 2, expected map with a single key"},
        {R"(1)", "invalid type: integer `1`, expected string or map"},
        {R"(true)", "invalid type: boolean `true`, expected string or map"},
        {R"([])", "invalid type: sequence, expected string or map"},
        {R"(null)", "invalid type: null, expected string or map"},
    };
    for (const auto& c : refused) {
        const auto result = labeled_channel_from_json(parse(c.text));
        ASSERT_FALSE(result) << c.text;
        EXPECT_EQ(result.error().message, c.message) << c.text;
    }
}

TEST(ChannelIdentityJson, TelemetrySourceForms) {
    EXPECT_EQ(compact(telemetry_source_to_json(TelemetrySource::Kln)), R"("KLN")");
    // Each index from 0 to 6 must yield a source, since the result is dereferenced without a
    // check.
    for (std::uint64_t i = 0; i < 7; ++i) {
        const auto source = *telemetry_source_from_index(i);
        EXPECT_EQ(telemetry_source_from_json(telemetry_source_to_json(source)), source);
    }
    EXPECT_FALSE(telemetry_source_from_json(parse(R"("kln")")));
}

TEST(ChannelIdentityJson, MandatoryChannelNamesForm) {
    // Naming a system fills five roles with their own lower-case names and leaves the other ten
    // empty. Those ten are written as null, so the object has the same fifteen members whichever
    // roles are set.
    MandatoryChannelNames names = MandatoryChannelNames::for_system("pi");
    EXPECT_EQ(
        compact(mandatory_channel_names_to_json(names)),
        R"({"speed":{"system":"pi","name":"speed"},"heading":{"system":"pi","name":"heading"},)"
        R"("latitude":{"system":"pi","name":"latitude"},"longitude":{"system":"pi","name":"longitude"},)"
        R"("distance":{"system":"pi","name":"distance"},"throttle":null,"brake":null,)"
        R"("steering_angle":null,"clutch":null,"gear":null,"rpm":null,"longitudinal_g":null,)"
        R"("lateral_g":null,"yaw_rate":null,"vertical_g":null})");
    // Setting an optional role first makes the round trip cover a filled optional member as well
    // as the null ones.
    ASSERT_TRUE(names.set(LabeledChannel::SteeringAngle, ChannelName("pi", "Steer")));
    EXPECT_EQ(mandatory_channel_names_from_json(mandatory_channel_names_to_json(names)), names);
    Json missing_heading = mandatory_channel_names_to_json(names);
    missing_heading.erase("heading");
    EXPECT_EQ(mandatory_channel_names_from_json(missing_heading).error().message,
              "missing field `heading`");
    // Null is accepted for the optional roles but not here: a mandatory member that is present and
    // null counts as a wrong type, not as a missing field.
    Json null_speed = mandatory_channel_names_to_json(names);
    null_speed["speed"] = nullptr;
    EXPECT_EQ(mandatory_channel_names_from_json(null_speed).error().message,
              "invalid type: null, expected struct ChannelName");
    // A wrong member is told before a mandatory one left out, wherever it stands.
    Json wrong_after_missing = missing_heading;
    // The member vertical_g is the last one written and heading is already gone, so the message
    // about the 3 shows that the absence is judged after the members present have been read.
    wrong_after_missing["vertical_g"] = 3;
    EXPECT_EQ(mandatory_channel_names_from_json(wrong_after_missing).error().message,
              "invalid type: integer `3`, expected struct ChannelName");
}

TEST(ChannelIdentityJson, AssignmentForms) {
    using Assignment = LabeledChannelAssignment;
    EXPECT_EQ(compact(labeled_channel_assignment_to_json(Assignment::none())), R"("None")");
    EXPECT_EQ(compact(labeled_channel_assignment_to_json(
                  Assignment::remembered(ChannelName("ibt", "RPM")))),
              R"({"Remembered":{"system":"ibt","name":"RPM"}})");
    // One assignment of each kind makes the round trip, including a choice whose system and name
    // are both empty; that must come back as an explicit choice and not turn into none.
    for (const Assignment& assignment :
         {Assignment::defined(ChannelName("a", "b")),
          Assignment::explicit_choice(ChannelName("", "")),
          Assignment::remembered(ChannelName("x", "y")), Assignment::none()}) {
        EXPECT_EQ(
            labeled_channel_assignment_from_json(labeled_channel_assignment_to_json(assignment)),
            assignment);
    }
    EXPECT_EQ(labeled_channel_assignment_from_json(parse(R"({"None":null})")), Assignment::none());
    // Explicit needs a channel name, so the bare string and a number are both refused; None in
    // turn refuses a payload other than null.
    EXPECT_FALSE(labeled_channel_assignment_from_json(parse(R"("Explicit")")));
    EXPECT_FALSE(labeled_channel_assignment_from_json(parse(R"({"Explicit":5})")));
    EXPECT_FALSE(
        labeled_channel_assignment_from_json(parse(R"({"None":{"system":"a","name":"b"}})")));
    EXPECT_EQ(labeled_channel_assignment_from_json(parse(R"(2.5)")).error().message,
              "invalid type: floating point `2.5`, expected string or map");
}

}  // namespace
}  // namespace kelvanor::telemetry
