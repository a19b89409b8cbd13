// The arguments of a track change: the track to time the outings against,
// read from its tagged object or array form, and the request around it.
#include <gtest/gtest.h>

#include "../../src/worker/tracks/track_change_request.hpp"
#include "kelvanor-application/records/record_codec.hpp"

namespace kelvanor::mcp::worker::track_change {
namespace {

// The wrapper TaggedEnum picks the codec that finds the variant by its tag; the Selection itself
// is then in `value`, which is why the tests look at `selection->value.index()`.
std::expected<Selection, std::string> read_selection(const std::string& text) {
    return application::read_value<application::TaggedEnum<Selection>>(Json::parse(text));
}

// In the object form the tag may stand anywhere among the keys, and `none` ignores extra keys
// while `file` and `definition` refuse them. In the array form the tag comes first and the fields
// follow in order. The lengths in the messages count only what follows the tag, so `["file", "p"]`
// is reported as length 1.
TEST(TrackSelection, EachFormReadsItsVariantOrNamesItsFault) {
    struct Case {
        const char* text;
        // The index among the alternatives of Selection: 0 is `file`, 1 is `definition`, 2 is
        // `none`. Rows with an error leave 0 here, and it is not checked for them.
        std::size_t variant;  // read as this variant when `error` is empty
        std::string error;
    };
    // With both fields of `file` absent, `path` is the one named, so the order of the checks is
    // part of what these rows fix.
    const std::vector<Case> cases = {
        {R"({"path":"/t/a.ktrck","file_revision":"ab","kind":"file"})", 0, ""},
        {R"({"kind":"none","path":"/t/a.ktrck","track":{}})", 2, ""},
        {R"({"kind":"definition","track":{"name":"x"}})", 1, ""},
        {R"(["none"])", 2, ""},
        {R"({"kind":"File"})", 0,
         "unknown variant `File`, expected one of `file`, `definition`, `none`"},
        {R"({"kind":"file","path":"/t/a.ktrck"})", 0, "missing field `file_revision`"},
        {R"({"kind":"file","file_revision":"ab"})", 0, "missing field `path`"},
        {R"({"kind":"file"})", 0, "missing field `path`"},
        {R"({"kind":"file","path":"p","file_revision":"r","track":{}})", 0,
         "unknown field `track`, expected `path` or `file_revision`"},
        {R"({"kind":"definition","track":{},"name":"x"})", 0,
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
            // ASSERT rather than EXPECT, because the next line dereferences the result; a failing
            // row therefore ends the test before the later rows run.
            ASSERT_TRUE(selection) << c.text << ": " << selection.error();
            EXPECT_EQ(selection->value.index(), c.variant) << c.text;
        } else {
            ASSERT_FALSE(selection) << c.text;
            EXPECT_EQ(selection.error(), c.error) << c.text;
        }
    }
}

// An object may leave out the last three fields, but an array must give all six in the order
// selection, sources, output, allow_distant_track, allow_without_track, configuration.
TEST(TrackChangeRequest, SixFieldsByKeyOrByPositionWithTheirDefaults) {
    const Json none = {{"kind", "none"}};
    struct Case {
        const char* name;
        Json arguments;
        std::string error;  // empty: reads
    };
    // Several rows give `sources` as the number 1, and the null configuration row still reads: the
    // request does not check the shape of its sources, while `output` and the flags are checked.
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
            EXPECT_EQ(request.error().message, c.error) << c.name;
        }
    }
    // Only the required keys are given, so the two flags must come out false and the configuration
    // empty.
    const auto defaults =
        read_request({{"selection", none}, {"sources", Json::array()}, {"output", "/o"}});
    ASSERT_TRUE(defaults);
    EXPECT_FALSE(defaults->allow_distant_track);
    EXPECT_FALSE(defaults->allow_without_track);
    EXPECT_FALSE(defaults->configuration);
}

}  // namespace
}  // namespace kelvanor::mcp::worker::track_change
