// The JSON form of what the device catalog shows of a device's outings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "kelvanor-worker/devices/device_catalog_records.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::worker::devices {
namespace {

// Comparing the written text instead of Json values makes the order of the members and the form of
// the numbers count, so 95 and 95.0 differ here.
std::string text(const application::Json& value) {
    return telemetry::json::write_json(value);
}

TEST(DeviceCatalogRecords, EveryMemberIsWrittenInItsOrder) {
    // JSON has no form for NaN or infinity, so both must come out as null. The size is the largest
    // 64-bit value, 18446744073709551615, which would lose digits if it passed through a double on
    // its way out. The name, track and main recording are left unset to show that they are still
    // written, as nulls.
    Summary bare{.id = "o1",
                 .tags = {},
                 .start_timestamp = -5,
                 .duration_seconds = std::numeric_limits<double>::quiet_NaN(),
                 .size_bytes = std::numeric_limits<std::uint64_t>::max()};
    bare.total_distance_m = std::numeric_limits<double>::infinity();
    EXPECT_EQ(text(to_json(bare)),
              R"({"id":"o1","name":null,"tags":[],"is_complete":false,"start_timestamp":-5,)"
              R"("duration_seconds":null,"track_name":null,"total_distance_m":null,"lap_count":0,)"
              R"("fastest_lap_ms":null,"size_bytes":18446744073709551615,"error_count":0,)"
              R"("warning_count":0,"main_recording_id":null})");
    // The lap number and the sector time are left unset. Both keys must still appear with null, so
    // a reader finds the same keys in every lap and sector.
    const Lap lap{.lap_type = "flying",
                  .lap_time_ms = 61000,
                  .start_time_ms = 1,
                  .end_time_ms = 61001,
                  .sectors = {{.name = "S1", .is_valid = true}}};
    EXPECT_EQ(text(to_json(lap)),
              R"({"lap_type":"flying","lap_number":null,"lap_time_ms":61000,"start_time_ms":1,)"
              R"("end_time_ms":61001,"sectors":[{"name":"S1","time_ms":null,"is_valid":true}]})");
    // A lap without sectors is written with an empty array and not with null, unlike the optional
    // single values.
    EXPECT_EQ(text(to_json(Lap{.lap_type = "out", .lap_number = 3})["sectors"]), "[]");
    EXPECT_EQ(text(to_json(Event{.level = "warning", .message = "Low battery"})),
              R"({"timestamp":null,"level":"warning","message":"Low battery","code":null,)"
              R"("source":null})");
    EXPECT_EQ(text(to_json(Recording{.id = "r",
                                     .outing_id = "o1",
                                     .scene_name = "Onboard",
                                     .quality = "high",
                                     .length_seconds = 1.5,
                                     .size_bytes = 9})),
              R"({"id":"r","outing_id":"o1","scene_name":"Onboard","quality":"high",)"
              R"("length_seconds":1.5,"size_bytes":9})");
}

// The members stand without their braces so that a test can append more before closing the object.
// The name, tags, completeness flag, track, distance, fastest lap and main recording are missing,
// which makes this text the check that those may be absent. Appending a key that is already here
// gives a repeated key.
const char* summary_keys =
    R"("id":"o1","start_timestamp":-7,"duration_seconds":95,"lap_count":3,"size_bytes":10,)"
    R"("error_count":0,"warning_count":1)";

TEST(DeviceCatalogRecords, DeviceRepliesReadByTheirKeys) {
    // The fastest lap is an explicit null and "extra" is a key the record does not have; neither
    // may stop the reading.
    const auto outings = read_outing_list(std::string("[{") + summary_keys +
                                          R"(,"fastest_lap_ms":null,"extra":1}])");
    ASSERT_TRUE(outings) << outings.error();
    ASSERT_EQ(outings->size(), 1u);
    const Summary& summary = outings->front();
    EXPECT_TRUE(summary.tags.empty());
    EXPECT_FALSE(summary.is_complete);
    EXPECT_FALSE(summary.fastest_lap_ms);
    EXPECT_EQ(summary.start_timestamp, -7);
    // The device sent the whole number 95, but the member is a double, so it is written back as
    // 95.0.
    EXPECT_EQ(text(to_json(summary)["duration_seconds"]), "95.0");

    // The device may name the outing "session_id". It is read into the same member as "outing_id",
    // and only the latter name is written back.
    const auto recordings = read_recording_list(
        R"([{"id":"r","session_id":"o1","scene_name":"s","quality":"q","length_seconds":1,)"
        R"("size_bytes":2}])");
    ASSERT_TRUE(recordings) << recordings.error();
    EXPECT_EQ(to_json(recordings->front())["outing_id"], "o1");
    EXPECT_FALSE(to_json(recordings->front()).contains("session_id"));

    // The summary's keys lie at the same level as "laps" and are gathered into the summary member.
    // The lists that are missing here, errors, warnings and log events, read as empty.
    const auto details = read_outing_details(
        std::string("{") + summary_keys +
        R"(,"laps":[{"lap_type":"flying","lap_time_ms":1,"start_time_ms":0,"end_time_ms":1,)"
        R"("sectors":[{"name":"S1"}]}]})");
    ASSERT_TRUE(details) << details.error();
    EXPECT_EQ(details->summary.lap_count, 3u);
    ASSERT_EQ(details->laps.size(), 1u);
    // The sector gave only its name, so its validity falls back to false: a sector counts as valid
    // only when the device says so.
    EXPECT_FALSE(details->laps[0].sectors[0].is_valid);
    EXPECT_TRUE(details->errors.empty() && details->warnings.empty() &&
                details->log_events.empty());

    // Whole replies are refused for one bad member anywhere.
    const std::vector<std::pair<const char*, bool>> refused = {
        {"no lap count", !read_outing_list(R"([{"id":"o","start_timestamp":1,)"
                                           R"("duration_seconds":1,"size_bytes":1,)"
                                           R"("error_count":0,"warning_count":0}])")},
        {"lap count past 32 bits",
         !read_outing_list(std::string("[{") + summary_keys + R"(,"lap_count":4294967296}])")},
        {"a negative size",
         !read_outing_list(R"([{"id":"o","start_timestamp":1,"duration_seconds":1,)"
                           R"("lap_count":1,"size_bytes":-1,"error_count":0,"warning_count":0}])")},
        {"both outing names",
         !read_recording_list(R"([{"id":"r","outing_id":"a","session_id":"b","scene_name":"s",)"
                              R"("quality":"q","length_seconds":1,"size_bytes":2}])")},
        {"a second value after the list", !read_recording_list("[] []")},
        {"an event without its message",
         !read_outing_details(std::string("{") + summary_keys +
                              R"(,"log_events":[{"level":"e","message":"a"},{"level":"e"}]})")},
        {"a data-quality error that is not text",
         !read_outing_details(std::string("{") + summary_keys + R"(,"errors":[{"level":"e"}]})")},
    };
    // Each flag was worked out while the table was built and is true when the reader refused the
    // text; the name tells which entry broke.
    for (const auto& [name, is_refused] : refused) {
        EXPECT_TRUE(is_refused) << name;
    }
}

// A null stands only for an absent optional value; a key twice, a summary
// nested under a key of its own or a list that is not an array spoils the
// whole reply, while a key the record does not have is skipped whatever it holds.
TEST(DeviceCatalogRecords, NullsRepeatsAndNestingAreTold) {
    // A std::string is needed because the cases join it to literals with +, which two plain
    // character pointers do not allow.
    const std::string keys = summary_keys;
    const std::string summary = "{" + keys + "}";
    // The readers return different types, so each case keeps only whether its text was read. That
    // lets list and detail replies share one table.
    const struct {
        const char* name;
        bool reads;
    } cases[] = {
        {"an empty list", read_outing_list(" [] ").has_value()},
        {"an object for the list", read_outing_list(summary).has_value()},
        {"null for the list", read_outing_list("null").has_value()},
        {"a null name", read_outing_list("[{" + keys + R"(,"name":null}])").has_value()},
        {"null tags", read_outing_list("[{" + keys + R"(,"tags":null}])").has_value()},
        {"a null completeness flag",
         read_outing_list("[{" + keys + R"(,"is_complete":null}])").has_value()},
        {"a negative duration", read_outing_list(R"([{"id":"o","start_timestamp":1,)"
                                                 R"("duration_seconds":-3,"lap_count":1,)"
                                                 R"("size_bytes":1,"error_count":0,)"
                                                 R"("warning_count":0}])")
                                    .has_value()},
        {"a fractional start", read_outing_list(R"([{"id":"o","start_timestamp":1.5,)"
                                                R"("duration_seconds":1,"lap_count":1,)"
                                                R"("size_bytes":1,"error_count":0,)"
                                                R"("warning_count":0}])")
                                   .has_value()},
        {"unknown keys holding an object and an array",
         read_outing_list("[{" + keys + R"(,"x":{"y":[1]},"z":[{}]}])").has_value()},
        {"the id twice", read_outing_list("[{" + keys + R"(,"id":"o2"}])").has_value()},
        {"text after the list", read_outing_list("[] x").has_value()},
        {"details of the summary keys alone", read_outing_details(summary).has_value()},
        {"details with the summary nested",
         read_outing_details(R"({"outing":)" + summary + "}").has_value()},
        {"details with null laps",
         read_outing_details("{" + keys + R"(,"laps":null})").has_value()},
        {"details with a summary key twice",
         read_outing_details("{" + keys + R"(,"lap_count":4})").has_value()},
        {"details with the laps twice",
         read_outing_details("{" + keys + R"(,"laps":[],"laps":[]})").has_value()},
        {"details as an array", read_outing_details("[]").has_value()},
    };
    // These names must match the case names letter for letter. A case that is not listed is
    // expected to be refused, so a new case that should read has to be added here too.
    const std::set<std::string> reading = {"an empty list", "a null name", "a negative duration",
                                           "unknown keys holding an object and an array",
                                           "details of the summary keys alone"};
    for (const auto& c : cases) {
        // Comparing for equality checks both directions: a listed case must read and an unlisted
        // one must not.
        EXPECT_EQ(c.reads, reading.contains(c.name)) << c.name;
    }
    // A lap without its number is written with a null one.
    const auto details = read_outing_details(
        "{" + keys +
        R"(,"laps":[{"lap_type":"out","lap_time_ms":1,"start_time_ms":0,"end_time_ms":1}]})");
    ASSERT_TRUE(details) << details.error();
    EXPECT_TRUE(to_json(details->laps[0])["lap_number"].is_null());
    // The missing sectors also come out as an empty array, just as when a lap is built in code.
    EXPECT_EQ(to_json(details->laps[0])["sectors"], application::Json::array());
}

// A positional summary, lap, sector or log entry holds its members in order
// and may leave off only the defaulted ones at its end.
TEST(DeviceCatalogRecords, PositionalRecordsMayLeaveOffTheirDefaultedEnd) {
    // The array is left open after its thirteenth value, the warning count, so each use can close
    // it or add to it. Adding "]]" ends the record and the list, while adding "r1" first supplies
    // the fourteenth member, the main recording.
    const std::string thirteen =
        R"(["o1", null, ["a"], true, -7, 95, "Monza", null, 3, 61000, 10, 0, 1)";
    const auto listed = read_outing_list("[" + thirteen + "]]");
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().track_name, "Monza");
    EXPECT_EQ(listed->front().warning_count, 1u);
    EXPECT_FALSE(listed->front().main_recording_id);
    const auto full = read_outing_list("[" + thirteen + R"(, "r1"]])");
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(full->front().main_recording_id, "r1");
    // Twelve values stop before the warning count, which has no default, so the record cannot be
    // completed.
    const auto twelve =
        read_outing_list(R"([["o1", null, [], true, -7, 95, null, null, 3, null, 10, 0]])");
    ASSERT_FALSE(twelve);
    // The message names the full fourteen members, although thirteen are enough to be read.
    EXPECT_EQ(twelve.error(), "invalid length 12, expected struct Summary with 14 elements");
    // A fifteenth value is refused as well: extra values are not skipped by position the way
    // unknown keys are in an object.
    EXPECT_FALSE(read_outing_list("[" + thirteen + R"(, "r1", 5]])"));

    // A lap of five values, its sectors by name alone; a log entry of three.
    const auto details = read_outing_details(
        std::string("{") + summary_keys +
        R"(,"laps":[["flying", null, 61000, 1, 61001, [["S1"], ["S2", 30500]]]],)"
        R"("log_events":[[null, "warning", "Low battery"]]})");
    ASSERT_TRUE(details) << details.error();
    ASSERT_EQ(details->laps.size(), 1u);
    ASSERT_EQ(details->laps[0].sectors.size(), 2u);
    // ["S1"] leaves off both the time and the validity, while ["S2", 30500] leaves off the
    // validity alone. Members can only be dropped from the end, so a sector with a validity but no
    // time would need a null in between.
    EXPECT_FALSE(details->laps[0].sectors[0].time_ms);
    EXPECT_EQ(details->laps[0].sectors[1].time_ms, 30500u);
    EXPECT_FALSE(details->laps[0].sectors[1].is_valid);
    // The three values are the timestamp, level and message; the code and source behind them are
    // left to their defaults.
    ASSERT_EQ(details->log_events.size(), 1u);
    EXPECT_EQ(details->log_events[0].message, "Low battery");
    EXPECT_FALSE(details->log_events[0].code);
    // Two values end before the message, which has no default, so the details are refused even
    // though the summary around them is good.
    EXPECT_FALSE(read_outing_details(std::string("{") + summary_keys +
                                     R"(,"log_events":[[null, "warning"]]})"));
}

}  // namespace
}  // namespace kelvanor::worker::devices
