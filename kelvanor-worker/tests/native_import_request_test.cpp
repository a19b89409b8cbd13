// The arguments of a native import preparation: the file with the user's
// choices, by key or by position, with its defaults.
#include "../src/imports/native_import_request.hpp"

#include <gtest/gtest.h>

namespace kelvanor::worker::native_import {
namespace {

constexpr const char* source = "00000000-0000-4000-8000-000000000001";

TEST(PrepareFileRecord, TheRequiredFourTakeEveryDefaultAndTheArrayFormNeedsItsTrack) {
    struct Case {
        const char* name;
        Json arguments;
        std::string error;  // empty: reads
    };
    // The keys without a default; each variant below copies this record and changes one key, so a
    // refusal can only come from that key.
    const Json four = {
        {"path", "/a.csv"}, {"file_revision", "r"}, {"source", source}, {"output", "/o"}};
    Json with_null_track = four;
    // Null counts as no choice for the track, but the cases below refuse it for the mappings and
    // for a flag, which have to be left out to get their default.
    with_null_track["track"] = nullptr;
    Json with_null_mappings = four;
    with_null_mappings["mappings"] = nullptr;
    Json with_null_flag = four;
    with_null_flag["allow_distant_track"] = nullptr;
    Json with_lower_unit = four;
    // Unit names are matched with their case, so only "Seconds" would read.
    with_lower_unit["time_source_unit"] = "seconds";
    Json with_extra = four;
    with_extra["expected_revision"] = "r";
    Json with_numbered_output = four;
    with_numbered_output["output"] = 1;
    Json with_track = four;
    // An empty point list and a sector whose name is null are both accepted, as long as the finish
    // point is there.
    with_track["track"] =
        Json::parse(R"({"finish_point":{"lat":1.0,"lon":2.0},"points":[],)"
                    R"("sectors":[{"name":null,"start_point":{"lat":1.0,"lon":2.0}}],"name":"x"})");
    Json with_unreadable_track = four;
    with_unreadable_track["track"] = {{"name", "x"}};
    // Arrays are read by position: path, revision, mappings, time unit, source, output, track,
    // then the two flags. Seven values read because just the flags may be left off; with six the
    // track is missing, and it must be written even as null. Ten exceed the nine fields.
    const std::vector<Case> cases = {
        {"the required four", four, ""},
        {"a null track", with_null_track, ""},
        {"a track", with_track, ""},
        // A track that does not read refuses the record, before any file is read.
        {"a track that does not read", with_unreadable_track, "missing field `finish_point`"},
        {"seven values",
         Json::array({"/a.csv", "r", Json::array(), nullptr, source, "/o", nullptr}), ""},
        {"six values", Json::array({"/a.csv", "r", Json::array(), nullptr, source, "/o"}),
         "invalid length 6, expected struct PrepareFile with 9 elements"},
        {"ten values",
         Json::array(
             {"/a.csv", "r", Json::array(), nullptr, source, "/o", nullptr, false, false, 1}),
         "invalid length 10, expected fewer elements in array"},
        {"null mappings", with_null_mappings, "invalid type: null, expected a sequence"},
        {"an output that is no text", with_numbered_output,
         "invalid type: integer `1`, expected path string"},
        {"a null flag", with_null_flag, "invalid type: null, expected a boolean"},
        {"a time unit in lower case", with_lower_unit,
         "unknown variant `seconds`, expected one of `Microseconds`, `Milliseconds`, `Seconds`, "
         "`Minutes`"},
        {"an undeclared key", with_extra,
         "unknown field `expected_revision`, expected one of `path`, `file_revision`, `mappings`, "
         "`time_source_unit`, `source`, `output`, `track`, `allow_distant_track`, "
         "`allow_without_track`"},
    };
    for (const Case& c : cases) {
        const auto file = read_prepare_file(c.arguments);
        if (c.error.empty()) {
            ASSERT_TRUE(file) << c.name << ": " << file.error().message;
        } else {
            // Fatal, since the message can only be taken from a result that holds an error.
            ASSERT_FALSE(file) << c.name;
            EXPECT_EQ(file.error().message, c.error) << c.name;
        }
    }
    // Reading without an error doesn't show which values were filled in, so the bare record is
    // read again and each optional field checked.
    const auto defaults = read_prepare_file(four);
    ASSERT_TRUE(defaults);
    EXPECT_TRUE(defaults->mappings.empty());
    EXPECT_FALSE(defaults->time_source_unit);
    EXPECT_FALSE(defaults->track);
    EXPECT_FALSE(defaults->allow_distant_track);
    EXPECT_FALSE(defaults->allow_without_track);
}

}  // namespace
}  // namespace kelvanor::worker::native_import
