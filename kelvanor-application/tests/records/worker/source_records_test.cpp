// The standard channel names a stream header carries and the analysis
// context of a telemetry query, each read by key or by position.
#include <gtest/gtest.h>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/worker/telemetry_query.hpp"
#include "telemetry-lib/telemetry_files/import_configuration_json.hpp"

namespace kelvanor::application::records::worker {
namespace {

// Each name sits in the same system `t`, so a one or two letter name is enough to tell in a check
// which slot a value came from.
Json name_of(const char* name) {
    return {{"system", "t"}, {"name", name}};
}

// The five required names, then `optional` more slots given as null.
Json positional(std::size_t optional) {
    // The order is speed, heading, latitude, longitude, distance, the same as the keyed object in
    // the test below. The length is 5 plus `optional`, so positional(5) has ten elements.
    Json array =
        Json::array({name_of("v"), name_of("h"), name_of("la"), name_of("lo"), name_of("d")});
    for (std::size_t i = 0; i < optional; ++i) {
        array.push_back(nullptr);
    }
    return array;
}

TEST(MandatoryChannelNamesForm, RequiredNamesMustStandAndOptionalOnesMayBeNullOrLeftOut) {
    Json five = {{"speed", name_of("v")},
                 {"heading", name_of("h")},
                 {"latitude", name_of("la")},
                 {"longitude", name_of("lo")},
                 {"distance", name_of("d")}};
    struct Case {
        const char* name;
        Json value;
        std::string error;  // empty: reads
    };
    // Each variant starts as a copy of the valid object and changes one key, so its result can
    // only be due to that key.
    Json with_throttle_null = five;
    with_throttle_null["throttle"] = nullptr;
    Json with_speed_null = five;
    with_speed_null["speed"] = nullptr;
    Json with_extra = five;
    with_extra["wheel_speed"] = name_of("w");
    // Ten elements have the indices 0 to 9, so this fills the last one, which is the fifth
    // optional slot. The check at the end shows that it is read as the gear.
    Json ten_with_gear = positional(5);
    ten_with_gear[9] = name_of("g");
    // Arrays of 10 and 15 elements read, while 9 and 16 do not. The two refusals differ: nine is
    // measured against the full 15, sixteen is told to have fewer elements. Null is accepted in an
    // optional place only; for the speed it is refused as a wrong type. An unknown key such as
    // `wheel_speed` is skipped.
    const std::vector<Case> cases = {
        {"the five required keys", five, ""},
        {"a null optional name", with_throttle_null, ""},
        {"an extra key", with_extra, ""},
        {"ten elements", positional(5), ""},
        {"ten elements with a gear", ten_with_gear, ""},
        {"fifteen elements", positional(10), ""},
        {"a null required name", with_speed_null,
         "invalid type: null, expected struct ChannelName"},
        {"nine elements", positional(4),
         "invalid length 9, expected struct MandatoryChannelNames with 15 elements"},
        {"sixteen elements", positional(11), "invalid length 16, expected fewer elements in array"},
        {"a text", "speed",
         "invalid type: string \"speed\", expected struct MandatoryChannelNames"},
    };
    for (const Case& c : cases) {
        const auto names = ::kelvanor::telemetry::mandatory_channel_names_from_json(c.value);
        if (c.error.empty()) {
            // Fatal, because the next line reads through the result. The error of this function is
            // an object with a message, not a plain string as with the record readers.
            ASSERT_TRUE(names) << c.name << ": " << names.error().message;
            // The speed is `v` in each accepted row, so one comparison serves the keyed and the
            // positional forms alike.
            EXPECT_EQ(names->speed(), (::kelvanor::telemetry::ChannelName{"t", "v"})) << c.name;
        } else {
            ASSERT_FALSE(names) << c.name;
            EXPECT_EQ(names.error().message, c.error) << c.name;
        }
    }
    const auto geared = ::kelvanor::telemetry::mandatory_channel_names_from_json(ten_with_gear);
    ASSERT_TRUE(geared);
    EXPECT_EQ(geared->get(::kelvanor::telemetry::LabeledChannel::Gear),
              (::kelvanor::telemetry::ChannelName{"t", "g"}));
    // The engine speed slot was among the nulls of the array, so a null name comes out the same as
    // one that was not given.
    EXPECT_FALSE(geared->get(::kelvanor::telemetry::LabeledChannel::Rpm));
}

TEST(SourceContextForm, TheValueMustStandAndOtherKeysAreSkipped) {
    struct Case {
        const char* text;
        std::string error;  // empty: reads
    };
    // A null `value` and an absent one are different things: null reads, absence is a missing
    // field. The revisions must be unsigned integers, so -1 is refused as a value and 1.5 as a
    // type. An unknown key such as `note` is skipped. The array form needs its three elements,
    // with null standing in the last place when there is no value.
    const std::vector<Case> cases = {
        {R"({"revision":1,"native_revision":2,"value":null})", ""},
        {R"({"revision":1,"native_revision":2,"value":{"track":null},"note":1})", ""},
        {R"([1,2,null])", ""},
        {R"({"revision":1,"native_revision":2})", "missing field `value`"},
        {R"({"revision":-1,"native_revision":2,"value":null})",
         "invalid value: integer `-1`, expected u64"},
        {R"({"revision":1.5,"native_revision":2,"value":null})",
         "invalid type: floating point `1.5`, expected u64"},
        {R"([1,2])", "invalid length 2, expected struct SourceContext with 3 elements"},
    };
    for (const Case& c : cases) {
        const auto context = read_value<Record<SourceContext>>(Json::parse(c.text));
        if (c.error.empty()) {
            EXPECT_TRUE(context) << c.text << ": " << context.error();
        } else {
            ASSERT_FALSE(context) << c.text;
            EXPECT_EQ(context.error(), c.error) << c.text;
        }
    }
}

}  // namespace
}  // namespace kelvanor::application::records::worker
