// The arguments of a track change: the track to time the outings against,
// read from its tagged object or array form, and the request around it.
#include <gtest/gtest.h>

#include "../src/tracks/track_change_request.hpp"
#include "kelvanor-application/records/record_codec.hpp"

namespace kelvanor::worker::track_change {
namespace {

// The smallest track that reads: a finish point and one sector.
constexpr const char* small_track =
    R"({"finish_point":{"lat":1.0,"lon":2.0},"points":[],)"
    R"("sectors":[{"name":null,"start_point":{"lat":1.0,"lon":2.0}}],"name":"x"})";

// Takes the JSON as text, so each row shows exactly the object or array being read. The text has
// to be well-formed JSON, since only the reader's own refusals are meant to come back as the error
// string. TaggedEnum is the wrapper that makes the read pick the variant by its tag.
std::expected<Selection, std::string> read_selection(const std::string& text) {
    return application::read_value<application::TaggedEnum<Selection>>(Json::parse(text));
}

// Accepted rows are checked by variant index alone, refused rows by their full message. No field
// inside the chosen variant is compared here.
TEST(TrackSelection, EachFormReadsItsVariantOrNamesItsFault) {
    struct Case {
        std::string text;
        // Position of the alternative in the selection's variant: 0 for `file`, 1 for
        // `definition`, 2 for `none`. Reordering the alternatives changes these numbers. Rows with
        // an error carry a 0 that is never compared.
        std::size_t variant;  // read as this variant when `error` is empty
        std::string error;
    };
    // In an object the tag may stand after the other keys. `none` tolerates extra keys, while
    // `file` and `definition` refuse them. In an array the tag comes first and is left out of the
    // count: ["file", "p"] is refused with length 1 and ["file", "p", "r", "x"] with length 3.
    // When both fields of `file` are missing, `path` is the one named.
    const std::vector<Case> cases = {
        {R"({"path":"/t/a.ktrck","file_revision":"ab","kind":"file"})", 0, ""},
        {R"({"kind":"none","path":"/t/a.ktrck","track":{}})", 2, ""},
        {std::string(R"({"kind":"definition","track":)") + small_track + "}", 1, ""},
        // The track reads as a track with the record, before any work.
        {R"({"kind":"definition","track":{"name":"x"}})", 0, "missing field `finish_point`"},
        {R"(["none"])", 2, ""},
        {R"({"kind":"File"})", 0,
         "unknown variant `File`, expected one of `file`, `definition`, `none`"},
        {R"({"kind":"file","path":"/t/a.ktrck"})", 0, "missing field `file_revision`"},
        {R"({"kind":"file","file_revision":"ab"})", 0, "missing field `path`"},
        {R"({"kind":"file"})", 0, "missing field `path`"},
        {R"({"kind":"file","path":"p","file_revision":"r","track":{}})", 0,
         "unknown field `track`, expected `path` or `file_revision`"},
        {std::string(R"({"kind":"definition","track":)") + small_track + R"(,"name":"x"})", 0,
         "unknown field `name`, expected `track`"},
        {R"({"kind":"definition"})", 0, "missing field `track`"},
        {R"({"kind":1})", 0, "invalid type: integer `1`, expected variant identifier"},
        {R"({})", 0, "missing field `kind`"},
        {R"([])", 0, "missing field `kind`"},
        {R"(["none", 1])", 0, "invalid length 1, expected 0 elements in sequence"},
        {R"(["file", "p"])", 0,
         "invalid length 1, expected struct variant Selection::File with 2 elements"},
        {R"(["file", "p", "r", "x"])", 0, "invalid length 3, expected 2 elements in sequence"},
        {R"("file")", 0,
         "invalid type: string \"file\", expected internally tagged enum Selection"},
        {R"({"kind":"file","path":5,"file_revision":"r"})", 0,
         "invalid type: integer `5`, expected a string"},
    };
    for (const Case& c : cases) {
        const auto selection = read_selection(c.text);
        if (c.error.empty()) {
            // A failed ASSERT leaves the whole test, so later rows do not run. That is needed
            // here, because the next line dereferences the result, which is only allowed when it
            // holds a value.
            ASSERT_TRUE(selection) << c.text << ": " << selection.error();
            EXPECT_EQ(selection->value.index(), c.variant) << c.text;
        } else {
            // Has to come before the comparison below: asking a std::expected for its error while
            // it holds a value is undefined behaviour.
            ASSERT_FALSE(selection) << c.text;
            EXPECT_EQ(selection.error(), c.error) << c.text;
        }
    }
}

// By key, the last three fields may be left out. By position, all six elements must be present,
// even those that have a default.
TEST(TrackChangeRequest, SixFieldsByKeyOrByPositionWithTheirDefaults) {
    // The double braces build an object with one key. Single braces would build the array ["kind",
    // "none"] instead.
    const Json none = {{"kind", "none"}};
    struct Case {
        const char* name;
        Json arguments;
        std::string error;  // empty: reads
    };
    // Several rows pass 1 as `sources` and still read, so this step does not check the type of
    // that value. An integer is not taken as a boolean either: 1 for `allow_distant_track` is
    // refused. With both `sources` and `output` absent, the first in field order is reported.
    const std::vector<Case> cases = {
        {"the required three",
         {{"selection", none}, {"sources", Json::array()}, {"output", "/o"}},
         ""},
        {"a null configuration",
         {{"selection", none}, {"sources", 1}, {"output", "/o"}, {"configuration", nullptr}},
         ""},
        {"six elements", Json::array({none, Json::array(), "/o", false, true, nullptr}), ""},
        {"five elements", Json::array({none, Json::array(), "/o", false, true}),
         "invalid length 5, expected struct Request with 6 elements"},
        {"an output that is no text",
         {{"selection", none}, {"sources", 1}, {"output", 1}},
         "invalid type: integer `1`, expected path string"},
        {"a confirmation that is no boolean",
         {{"selection", none}, {"sources", 1}, {"output", "/o"}, {"allow_distant_track", 1}},
         "invalid type: integer `1`, expected a boolean"},
        {"no sources nor output", {{"selection", none}}, "missing field `sources`"},
        {"a seventh key",
         {{"selection", none}, {"sources", 1}, {"output", "/o"}, {"x", 1}},
         "unknown field `x`, expected one of `selection`, `sources`, `output`, "
         "`allow_distant_track`, `allow_without_track`, `configuration`"},
    };
    for (const Case& c : cases) {
        const auto request = read_request(c.arguments);
        if (c.error.empty()) {
            ASSERT_TRUE(request) << c.name << ": " << request.error().message;
        } else {
            ASSERT_FALSE(request) << c.name;
            // The text is compared whole, so rewording a message or reordering the listed field
            // names fails the row.
            EXPECT_EQ(request.error().message, c.error) << c.name;
        }
    }
    // The table above only shows that such a request reads; this second read looks at the values
    // given to the omitted fields.
    const auto defaults =
        read_request({{"selection", none}, {"sources", Json::array()}, {"output", "/o"}});
    ASSERT_TRUE(defaults);
    EXPECT_FALSE(defaults->allow_distant_track);
    EXPECT_FALSE(defaults->allow_without_track);
    // An omitted configuration leaves the optional empty instead of holding a blank edit.
    EXPECT_FALSE(defaults->configuration);
}

// The edit nested in the request is read by the same read_request call, so a fault deep inside its
// patch or restore fails the whole request. The message arrives without any prefix saying where it
// was found.
TEST(TrackChangeRequest, ItsConfigurationChangeReadsWithTheRequestPatchBeforeRestore) {
    const Json none = {{"kind", "none"}};
    const std::string source = "00000000-0000-4000-8000-000000000001";
    // Used in the rows by position and again in the final checks, which look for its "Seconds" as
    // the enum value.
    const Json patch = {{"mappings", Json::array()}, {"time_source_unit", "Seconds"}};
    // Everything except the configuration is valid here, so a refusal can only come from the
    // configuration. The parameter is taken by value, which lets it be moved from while the row in
    // the table keeps its own copy.
    auto request_with = [&](Json configuration) {
        return Json{{"selection", none},
                    {"sources", Json::array()},
                    {"output", "/o"},
                    {"configuration", std::move(configuration)}};
    };
    // Starts from the three keys that are enough for an edit to read and adds the row's own. Its
    // output "/c" differs from the request's "/o", so the two are easy to tell apart.
    auto edit = [&](Json extra) {
        Json edit = {
            {"source", source}, {"expected_configuration_revision", "r"}, {"output", "/c"}};
        // Merges at the top level: new keys are added, and a key already present would be
        // replaced. An empty object leaves the base edit as it is.
        edit.update(extra);
        return edit;
    };
    struct Case {
        const char* name;
        Json configuration;
        std::string error;  // empty: reads
    };
    // By key, a restore may omit `time_unit`; by position it needs a null in the third place, so
    // three elements fail with length 3. An unknown key is reported ahead of missing ones, as with
    // the patch holding only `unit`. The keys of `source_units` are matched by case, so `speed` is
    // refused where `Speed` is listed.
    const std::vector<Case> cases = {
        {"neither patch nor restore", edit(Json::object()), ""},
        {"a change that is no record", 1, "invalid type: integer `1`, expected struct SourceEdit"},
        {"both given as null", edit({{"patch", nullptr}, {"restore", nullptr}}), ""},
        {"five values in order", Json::array({source, "r", patch, nullptr, "/c"}), ""},
        {"four values", Json::array({source, "r", patch, nullptr}),
         "invalid length 4, expected struct SourceEdit with 5 elements"},
        {"a sixth key", edit({{"x", 1}}),
         "unknown field `x`, expected one of `source`, `expected_configuration_revision`, "
         "`patch`, `restore`, `output`"},
        {"a patch that is no record", edit({{"patch", 1}}),
         "invalid type: integer `1`, expected struct Patch"},
        {"a patch with a key of its own", edit({{"patch", {{"unit", "Seconds"}}}}),
         "unknown field `unit`, expected `mappings` or `time_source_unit`"},
        {"a restore without its units", edit({{"restore", {{"assignments", Json::object()}}}}),
         "missing field `source_units`"},
        {"a restore without its time unit",
         edit({{"restore",
                {{"assignments", Json::object()},
                 {"source_units", Json::object()},
                 {"requires_source_units", false}}}}),
         ""},
        {"a restore with a key of its own",
         edit({{"restore",
                {{"assignments", Json::object()},
                 {"source_units", Json::object()},
                 {"requires_source_units", false},
                 {"units", 1}}}}),
         "unknown field `units`, expected one of `assignments`, `source_units`, `time_unit`, "
         "`requires_source_units`"},
        {"a restore by position",
         edit({{"restore", Json::array({Json::object(), Json::object(), nullptr, true})}}), ""},
        {"a restore by position without its flag",
         edit({{"restore", Json::array({Json::object(), Json::object(), nullptr})}}),
         "invalid length 3, expected struct Configuration with 4 elements"},
        {"a restore that is no record", edit({{"restore", "before"}}),
         R"(invalid type: string "before", expected struct Configuration)"},
        {"a restore whose flag is no boolean",
         edit({{"restore",
                {{"assignments", Json::object()},
                 {"source_units", Json::object()},
                 {"requires_source_units", "yes"}}}}),
         R"(invalid type: string "yes", expected a boolean)"},
        {"a restore whose units name a standard channel in lower case",
         edit({{"restore",
                {{"assignments", Json::object()},
                 {"source_units", {{"speed", "Kph"}}},
                 {"requires_source_units", false}}}}),
         "unknown variant `speed`, expected one of `Speed`, `Heading`, `Latitude`, `Longitude`, "
         "`Distance`, `Throttle`, `Brake`, `SteeringAngle`, `Clutch`, `Gear`, `Rpm`, "
         "`LongitudinalG`, `LateralG`, `YawRate`, `VerticalG`"},
        // Its members are read in the order they stand, before a later unknown key.
        {"a restore with bad assignments before a key of its own",
         edit({{"restore", {{"assignments", 5}, {"units", 1}}}}),
         "invalid type: integer `5`, expected a map"},
    };
    for (const Case& c : cases) {
        const auto request = read_request(request_with(c.configuration));
        if (c.error.empty()) {
            ASSERT_TRUE(request) << c.name << ": " << request.error().message;
        } else {
            ASSERT_FALSE(request) << c.name;
            EXPECT_EQ(request.error().message, c.error) << c.name;
        }
    }
    // By position the third value is the patch and the fourth the restore.
    const auto positional =
        read_request(request_with(Json::array({source, "r", patch, nullptr, "/c"})));
    // The && stops at a failed read, so the configuration is looked at only when there is a
    // request to hold it.
    ASSERT_TRUE(positional && positional->configuration);
    // Guards the dereference below, and would fail if the third and fourth values were read the
    // other way round, since the fourth is null.
    ASSERT_TRUE(positional->configuration->patch);
    EXPECT_EQ(positional->configuration->patch->time_source_unit, telemetry::TimeUnit::Seconds);
    // The null in fourth place counts towards the five elements but leaves the restore empty.
    EXPECT_FALSE(positional->configuration->restore);
}

}  // namespace
}  // namespace kelvanor::worker::track_change
