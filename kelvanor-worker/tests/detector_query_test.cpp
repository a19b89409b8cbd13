// Event detectors replayed by the worker over its pipes: the detector
// operation against a reference lap, the detector query kind, their pages,
// provenance and refusals.
#include <gtest/gtest.h>

#include <cmath>

#include "circuit_outing.hpp"
#include "telemetry-lib/scripting/channels/outing_view.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "telemetry-lib/util/sha256.hpp"
#include "worker_process.hpp"

namespace kelvanor::worker {
namespace {

using application::Json;
using application::Uuid;
using testing::admit_recorded_file;
using testing::AdmittedBoundary;
using testing::CircuitOuting;
using testing::open_testdata;
using testing::query_of;
using testing::WorkerProcess;

// One event at the first sample of every lap, carrying the speed there.
constexpr const char* lap_starts = R"luau(
return { name = "lap starts", kind = "events",
    inputs = { { name = "v", kind = "channel", default = { predefined = "speed" } } },
    on_lap = function(state, lap, emit) state.pending = true end,
    on_sample = function(state, sample, emit)
        if state.pending then
            state.pending = false
            emit { timestamp = sample.time, type = "lap", text = "lap " .. tostring(sample.lap),
                   value = { value = sample.channels.v or 0, unit = "m/s" } }
        end
    end }
)luau";

// Whatever the source, the script carries the same file name, which the result gives back as
// script_path.
Json script_of(std::string_view source, Json args = Json::object()) {
    return {{"name", "detector"},
            {"description", ""},
            {"unit", "None"},
            {"source", source},
            {"file_name", "events/lap_starts.luau"},
            {"args", args}};
}

// Lower-case hexadecimal of the SHA-256 over the exact source text. The worker checks the revision
// against the source it receives, so a test that changes the source must compute this anew.
std::string revision_of(std::string_view source) {
    return telemetry::to_hex(telemetry::sha256(source));
}

// A complete and valid selection, so that a test can change a single member and know what caused
// the outcome. The range from 0 to 1.0e6 is wide enough to take in the whole outing, and 256 is
// the largest limit accepted. The revision is derived from the same source as the script, which
// keeps the two in agreement.
Json selection_of(std::string_view source, const Json& reference) {
    return {{"page", "00000000-0000-4000-8000-000000000001"},
            {"detector", "00000000-0000-4000-8000-000000000002"},
            {"configuration_revision", 3},
            {"workspace_snapshot", "00000000-0000-4000-8000-000000000003"},
            {"enabled", true},
            {"script", script_of(source)},
            {"script_revision", revision_of(source)},
            {"reference", reference},
            {"start", 0.0},
            {"end", 1.0e6},
            {"offset", 0},
            {"limit", 256},
            {"filters", Json::array()}};
}

// ids and prepared are set after the base has been built, since both are obtained through its
// functions. prepared is the prepare query itself, not its answer: the detector requests pass it
// on as the context of an outing.
struct DetectorOuting : CircuitOuting {
    Json ids = lap_ids();
    Json prepared = query({{"query", "prepare"}});

    // Uses the same context for the target and the reference, as two sides in one outing must, and
    // names the second lap as the reference. The selection has to name that lap as well, which
    // selection() below does; a test that changes one of them gets a refusal.
    Json request(Json selection) const {
        return {{"target", prepared},
                {"reference", {{"context", prepared}, {"lap", ids[1]}}},
                {"selection", std::move(selection)}};
    }
    Json selection(std::string_view source = lap_starts) const {
        return selection_of(source, ids[1]);
    }
};

TEST(DetectorQuery, ReplaysTheDetectorOverTheOutingAndPagesItsEvents) {
    DetectorOuting outing;
    // Gives the expected number of events and their expected times, apart from what the worker
    // replies.
    const auto laps = outing.library_laps();
    const Json reply =
        outing.worker.value_of("telemetry_detector", outing.request(outing.selection()));
    // This text tells how the two sides were matched. Here they share one context; a reference in
    // another outing is matched by its geometry and sector boundaries, as a later test shows.
    EXPECT_EQ(reply["track_compatibility"], "same_analysis_context");
    EXPECT_EQ(reply["snapshot_semantics"], "one_coherent_revision_per_outing");
    EXPECT_EQ(reply["reference_context"]["lap"], outing.ids[1]);
    EXPECT_FALSE(reply["reference_context"].contains("result"));
    const Json& result = reply["result"];
    EXPECT_EQ(result["status"], "complete");
    EXPECT_EQ(result["source_kind"], "derived");
    EXPECT_EQ(result["execution"], "isolated_replay");
    EXPECT_EQ(result["script_path"], "events/lap_starts.luau");
    EXPECT_EQ(result["reference"], outing.ids[1]);
    // The outing was admitted whole, so all of its samples are confirmed and none is pending.
    EXPECT_EQ(result["confirmed_input_count"], outing.file->sample_count());
    EXPECT_EQ(result["pending_input_count"], 0);
    EXPECT_EQ(result["input_complete"], true);
    EXPECT_EQ(result["limits"]["execution_ms"], 10000);
    EXPECT_EQ(result["limits"]["page_bytes"], 262144);
    ASSERT_EQ(result["inputs"].size(), 1u);
    // The request chooses no channel. The input's default in the script, the predefined speed, is
    // bound instead, and the reply names the base channel it led to.
    EXPECT_EQ(result["inputs"][0]["mode"], "automatic");
    EXPECT_EQ(result["inputs"][0]["channel"], Json({{"Base", "Speed"}}));
    // One event per lap, at the lap's first sample after its finish crossing.
    const telemetry::scripting::FileOutingView view(*outing.file);
    // Both sizes are asserted, not merely expected, because the loop below reads one event for
    // each lap.
    ASSERT_EQ(result["event_count"], laps.size());
    ASSERT_EQ(result["events"].size(), laps.size());
    for (std::size_t i = 0; i < laps.size(); ++i) {
        // A lap's start is a fractional row, so it is rounded up to the first whole sample: a
        // crossing at row 120.4 gives row 121. The event's time may differ from that sample's by
        // up to 0.051.
        EXPECT_NEAR(result["events"][i]["timestamp"].get<double>(),
                    view.times()[static_cast<std::size_t>(std::ceil(laps[i].start))], 0.051)
            << i;
    }
    EXPECT_EQ(result["next_offset"], nullptr);
    EXPECT_EQ(result["returned_count"], laps.size());
    EXPECT_EQ(result["timestamp_grouping"], "last_row_per_timestamp");
    // The keys are collected in the order of the reply and compared as a list, so a member that is
    // added, dropped or moved fails here.
    std::vector<std::string> keys;
    for (const auto& [key, value] : result.items()) {
        keys.push_back(key);
    }
    const std::vector<std::string> expected_keys = {"source_kind",
                                                    "execution",
                                                    "page",
                                                    "detector",
                                                    "configuration_revision",
                                                    "workspace_snapshot",
                                                    "enabled_on_page",
                                                    "script_path",
                                                    "script_revision",
                                                    "arguments",
                                                    "inputs",
                                                    "reference",
                                                    "comparison_axis",
                                                    "overlap",
                                                    "filters",
                                                    "offset",
                                                    "confirmed_input_count",
                                                    "pending_input_count",
                                                    "input_complete",
                                                    "events",
                                                    "next_offset",
                                                    "diagnostics",
                                                    "limits",
                                                    "status",
                                                    "event_count",
                                                    "returned_count",
                                                    "processed_count",
                                                    "callback_count",
                                                    "duplicate_timestamp_rows",
                                                    "timestamp_grouping",
                                                    "execution_ms"};
    EXPECT_EQ(keys, expected_keys);

    // Pages: two at a time, then the rest; a filter keeps what it accepts.
    Json paged = outing.selection();
    // Two events from offset 0 fill the page, so the next one starts at offset 2.
    paged["limit"] = 2;
    const Json first =
        outing.worker.value_of("telemetry_detector", outing.request(paged))["result"];
    EXPECT_EQ(first["events"].size(), 2u);
    EXPECT_EQ(first["next_offset"], 2);
    EXPECT_EQ(first["events"][1], result["events"][1]);
    // Skips the first four events. The rest must fit one page of two for next_offset to be null,
    // which holds for an outing of four to six laps.
    paged["offset"] = 4;
    const Json last = outing.worker.value_of("telemetry_detector", outing.request(paged))["result"];
    EXPECT_EQ(last["events"].size(), laps.size() - 4);
    EXPECT_EQ(last["next_offset"], nullptr);
    Json filtered = outing.selection();
    // The script gives every event the type lap, so it is the text that narrows the list to one.
    filtered["filters"] = {{{"types", {"lap"}}, {"text", "lap 2"}}};
    const Json only =
        outing.worker.value_of("telemetry_detector", outing.request(filtered))["result"];
    ASSERT_EQ(only["events"].size(), 1u);
    EXPECT_EQ(only["events"][0]["text"], "lap 2");
    // A range that ends before the second lap starts lists the first lap alone.
    Json early = outing.selection();
    // The end is taken from the second event's own time, less one second, so it follows the outing
    // instead of relying on a fixed lap time.
    early["end"] = result["events"][1]["timestamp"].get<double>() - 1.0;
    EXPECT_EQ(
        outing.worker.value_of("telemetry_detector", outing.request(early))["result"]["events"]
            .size(),
        1u);

    // The outing's own events are as they were.
    const Json events =
        outing.worker.value_of("telemetry", outing.query({{"query", "events"},
                                                          {"start", 0.0},
                                                          {"end", 1.0e6},
                                                          {"offset", 0},
                                                          {"limit", 256},
                                                          {"filters", Json::array()}}));
    EXPECT_EQ(events["result"]["events"].size(), 0u);
}

TEST(DetectorQuery, RefusalsComeInTheirOrderWithTheirTexts) {
    DetectorOuting outing;
    const Json selection = outing.selection();
    // Puts one changed member into a copy of the valid selection and wraps it in a request, so a
    // refusal can be traced to that member.
    auto with = [&](const char* key, Json value) {
        Json changed = selection;
        changed[key] = std::move(value);
        return outing.request(changed);
    };
    const std::string limits_text =
        "Detector query limits: 128 KiB source including required modules, 32 inputs, "
        "1\u2013128 events and sixteen filters over a finite ordered time range. Replay is "
        "bounded by its execution and memory allowances.";
    Json many_filters = Json::array();
    for (int i = 0; i < 33; ++i) {
        many_filters.push_back({{"types", Json::array()}, {"text", ""}});
    }
    // The source and the rest of the context stay the same and only the snapshot differs. This is
    // answered as a conflict, not as an invalid argument.
    Json other_snapshot = outing.prepared;
    other_snapshot["snapshot"] = Uuid::random_v4().to_string();
    Json no_reference = selection;
    no_reference.erase("reference");
    // Used for the target and the reference alike, so the two contexts agree with each other and
    // only their query kind is wrong.
    Json unprepared = outing.prepared;
    unprepared["query"] = "inspect";
    // A script that compiles but is of the kind math, so it is refused for its kind and not for
    // its syntax.
    constexpr const char* math = R"luau(
return { name = "m", kind = "math", on_sample = function(state, sample, emit) end }
)luau";
    // The text stops after an equals sign on its second line, so it cannot compile. It is tested
    // apart from the table because the details of its error are checked too.
    constexpr const char* broken = "return { name = \"x\", kind = \"events\",\n  on_sample = ";
    // The same hash with its letters in upper case. It stands for the same number but is refused,
    // so the revision is compared as text.
    Json upper = selection;
    std::string revision = revision_of(lap_starts);
    for (char& c : revision) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    upper["script_revision"] = revision;
    struct Case {
        const char* name;
        Json request;
        const char* code;
        std::string message;
    };
    // The request names lap ids[1] as its reference, so a selection without one, or with ids[2],
    // disagrees with it. The start 2.0e6 lies past the selection's end of 1.0e6. The last three
    // rows fail on the kind of number: null is not a number, -1 does not fit an unsigned type, and
    // 5.0 is refused although its value is whole.
    const std::vector<Case> cases = {
        {"no reference in the selection", outing.request(no_reference), "invalid_arguments",
         "Detector selection and reference context disagree."},
        {"another reference lap", with("reference", outing.ids[2]), "invalid_arguments",
         "Detector selection and reference context disagree."},
        {"same outing, another snapshot",
         {{"target", outing.prepared},
          {"reference", {{"context", other_snapshot}, {"lap", outing.ids[1]}}},
          {"selection", selection}},
         "conflict",
         "A reference in the same outing must reuse the same snapshot."},
        {"contexts not prepared",
         {{"target", unprepared},
          {"reference", {{"context", unprepared}, {"lap", outing.ids[1]}}},
          {"selection", selection}},
         "invalid_arguments",
         "Lap calculations require prepared source boundaries."},
        {"a null target",
         {{"target", nullptr},
          {"reference", {{"context", outing.prepared}, {"lap", outing.ids[1]}}},
          {"selection", selection}},
         "invalid_arguments",
         "Lap calculations require prepared source boundaries."},
        {"limit 0", with("limit", 0), "invalid_arguments", limits_text},
        {"limit 257", with("limit", 257), "invalid_arguments", limits_text},
        {"33 filters", with("filters", many_filters), "invalid_arguments", limits_text},
        {"start after end", with("start", 2.0e6), "invalid_arguments", limits_text},
        {"bounds out of order",
         with("filters",
              {{{"types", Json::array()}, {"text", ""}, {"min_value", 5.0}, {"max_value", 4.0}}}),
         "invalid_arguments", "The minimum event value cannot exceed the maximum."},
        {"upper-case revision", outing.request(upper), "invalid_arguments",
         "Detector source hash does not match its provenance."},
        {"a math script", outing.request(outing.selection(math)), "invalid_arguments",
         "Choose an event callback script with at most 64 inputs."},
        {"a missing selection member", with("limit", nullptr), "invalid_arguments",
         "invalid type: null, expected usize"},
        {"a negative offset", with("offset", -1), "invalid_arguments",
         "invalid value: integer `-1`, expected usize"},
        {"a fractional configuration revision", with("configuration_revision", 5.0),
         "invalid_arguments", "invalid type: floating point `5.0`, expected u64"},
    };
    // All cases go to the same worker, so a refusal must also leave it ready to answer the next
    // request.
    for (const Case& c : cases) {
        const Json reply = outing.worker.request("telemetry_detector", c.request);
        EXPECT_EQ(reply["error"]["code"], c.code) << c.name;
        if (!c.message.empty()) {
            EXPECT_EQ(reply["error"]["message"], c.message) << c.name;
        }
    }
    // Equal bounds and exactly 256 events pass.
    Json edge = selection;
    // The largest limit that is accepted; the table above has 257 refused.
    edge["limit"] = 256;
    // The minimum 4.0 lies below the maximum 1.0e9, so the check that refuses 5.0 against 4.0 in
    // the table lets this filter through.
    edge["filters"] = {
        {{"types", Json::array()}, {"text", ""}, {"min_value", 4.0}, {"max_value", 1.0e9}}};
    EXPECT_EQ(
        outing.worker.value_of("telemetry_detector", outing.request(edge))["result"]["status"],
        "complete");
    // A script that does not compile is refused with its line.
    const Json compile =
        outing.worker.request("telemetry_detector", outing.request(outing.selection(broken)));
    EXPECT_EQ(compile["error"]["code"], "invalid_arguments");
    // The reply is printed on failure, since the missing member alone would not show what the
    // error held.
    EXPECT_TRUE(compile["error"]["details"].contains("line")) << compile.dump();
}

TEST(DetectorQuery, FailingAndUnboundDetectorsAnswerWithTheirStatus) {
    DetectorOuting outing;
    constexpr const char* failing = R"luau(
return { name = "fails", kind = "events",
    on_sample = function(state, sample, emit)
        if sample.time > 10 then error("gave up") end
    end }
)luau";
    // An error raised by the script during the replay does not fail the request. It comes back as
    // a value whose status is failed, with the script's own message among the diagnostics.
    const Json failed = outing.worker.value_of("telemetry_detector",
                                               outing.request(outing.selection(failing)))["result"];
    EXPECT_EQ(failed["status"], "failed");
    ASSERT_EQ(failed["diagnostics"].size(), 1u);
    EXPECT_NE(failed["diagnostics"][0]["message"].get<std::string>().find("gave up"),
              std::string::npos);
    EXPECT_EQ(failed["diagnostics"][0]["line"], 4);
    // The replay did start, so its time is reported, but one that broke off gives no event count.
    EXPECT_TRUE(failed.contains("execution_ms"));
    EXPECT_FALSE(failed.contains("event_count"));

    // The input asks for a channel by name that this outing does not have. Nothing can be bound to
    // it, so the script's empty callback plays no part in the outcome.
    constexpr const char* unbound = R"luau(
return { name = "oil", kind = "events",
    inputs = { { name = "oil", kind = "channel", default = { channel = "Oil Pressure" } } },
    on_sample = function(state, sample, emit) end }
)luau";
    const Json unavailable = outing.worker.value_of(
        "telemetry_detector", outing.request(outing.selection(unbound)))["result"];
    // This too is a value and not an error. The input is still listed, with a null channel, so the
    // reader can see which one was missing.
    EXPECT_EQ(unavailable["status"], "unavailable");
    EXPECT_EQ(unavailable["inputs"][0]["mode"], "unavailable");
    EXPECT_EQ(unavailable["inputs"][0]["channel"], nullptr);
    EXPECT_EQ(
        unavailable["diagnostics"],
        Json::array({{{"message", "Required detector inputs are unavailable for this outing."}}}));
    // No replay was run for the unbound input, so there is no time to report, unlike the failed
    // script above.
    EXPECT_FALSE(unavailable.contains("execution_ms"));
}

// A detector that never returns is stopped within the request's slice, and
// the worker goes on answering.
TEST(DetectorQuery, ADetectorThatNeverEndsIsStoppedWithinItsSlice) {
    DetectorOuting outing;
    // The loop sits in on_sample, so the first sample the script is given already never returns,
    // and the replay can end only by being stopped from outside.
    constexpr const char* endless = R"luau(
return { name = "endless", kind = "events",
    on_sample = function(state, sample, emit) while true do end end }
)luau";
    // The slice counts the worker's processor time: on a loaded machine its wall time is longer.
    const Json reply =
        outing.worker.request("telemetry_detector", outing.request(outing.selection(endless)), "",
                              std::chrono::seconds(120));
    // A reply may hold just one of the two members. The one that is absent becomes null here,
    // which the checks below can test without failing.
    const Json error = reply.value("error", Json());
    const Json value = reply.value("value", Json());
    // Either way of stopping is accepted: the request refused with limit_exceeded, or a value
    // whose result has the status failed. is_object comes first because asking a null for a member
    // by value would throw.
    const bool stopped = (error.is_object() && error.value("code", "") == "limit_exceeded") ||
                         (value.is_object() && value.contains("result") &&
                          value["result"].value("status", "") == "failed");
    EXPECT_TRUE(stopped) << reply.dump();
    // An ordinary detector on the same worker must still run to its end, so the stopped one has
    // not used up or blocked anything the next request needs.
    EXPECT_EQ(outing.worker.value_of("telemetry_detector",
                                     outing.request(outing.selection()))["result"]["status"],
              "complete");
}

TEST(DetectorQuery, AReferenceMayLieInAnotherOutingOnTheSameTrack) {
    DetectorOuting outing;
    // A fixed id of its own makes the second outing a separate source in the same worker.
    Uuid second_id;
    second_id.bytes[15] = 9;
    // Made from the same spec as the first outing, so the two agree in the geometry and the sector
    // boundaries that the match relies on.
    const auto second_file = testing::three_lap_outing(outing.spec);
    const AdmittedBoundary second =
        admit_recorded_file(outing.worker, second_id, second_file->storage());
    // The context of the second outing is its own prepare query with the first outing's analysis
    // context put in, so both are judged on the same track. The native revision is then set back
    // to the second outing's, because the copied one describes the first.
    Json on_track = query_of(second_id, second, {{"query", "prepare"}});
    on_track["analysis_context"] = outing.prepared["analysis_context"];
    on_track["analysis_context"]["native_revision"] = second.native_revision;
    Json laps = on_track;
    // Turns a copy of the context into a laps query. on_track stays a prepare query, since it is
    // still needed as the reference context and contexts of another kind are refused.
    laps.update({{"query", "laps"}, {"offset", 0}, {"limit", 8}, {"sectors", false}});
    // The second lap's id as the worker gives it for the second outing; the ids in outing belong
    // to the first.
    const Json reference_lap = outing.worker.value_of("telemetry", laps)["result"]["laps"][1]["id"];
    // Built by hand, because outing.request would give both sides the first outing's context. The
    // lap is named twice, in the reference and in the selection, and the two must agree.
    const Json reply = outing.worker.value_of(
        "telemetry_detector", {{"target", outing.prepared},
                               {"reference", {{"context", on_track}, {"lap", reference_lap}}},
                               {"selection", selection_of(lap_starts, reference_lap)}});
    ASSERT_TRUE(reply.contains("result")) << reply.dump();
    EXPECT_EQ(reply["track_compatibility"], "matching_geometry_and_sector_boundaries");
    EXPECT_EQ(reply["reference_context"]["source"], second_id.to_string());
    EXPECT_EQ(reply["result"]["status"], "complete");
    // The events come from the target outing, one for each of its laps. The reference outing adds
    // none.
    EXPECT_EQ(reply["result"]["event_count"], outing.ids.size());
}

// Over a real outing, without a reference: the detector kind of the telemetry
// query finds every rise of the speed above 40 m/s, as counted here directly.
TEST(DetectorQuery, DetectorKindCountsSpeedRisesOfARealOuting) {
    WorkerProcess worker;
    const auto storage = open_testdata("ibt/amg.ibt");
    const Uuid id = Uuid::random_v4();
    const AdmittedBoundary boundary = admit_recorded_file(worker, id, storage);
    // state.above is nil until the first speed has been seen, and nil is not equal to false, so an
    // outing that starts above 40 does not count as a rise. Speeds of 39, 41, 42, 38 and 40.5 give
    // two rises, at 41 and at 40.5; exactly 40 is not above.
    constexpr const char* rises = R"luau(
return { name = "rises", kind = "events",
    inputs = { { name = "v", kind = "channel", default = { predefined = "speed" } } },
    on_sample = function(state, sample, emit)
        local v = sample.channels.v
        if v == nil then return end
        local above = v > 40
        if above and state.above == false then
            emit { timestamp = sample.time, type = "rise", text = "rise" }
        end
        state.above = above
    end }
)luau";
    Json selection = selection_of(rises, nullptr);
    // selection_of needs some value for the reference, so null is passed and the member is then
    // removed. This query has no reference lap, and its result gives null for it.
    selection.erase("reference");
    // Here the selection travels inside an ordinary telemetry query instead of the detector
    // operation used by the tests above.
    const Json reply = worker.value_of(
        "telemetry",
        query_of(id, boundary, {{"query", "detector_events"}, {"selection", selection}}));
    const Json& result = reply["result"];
    ASSERT_EQ(result["status"], "complete") << result.dump();

    // The same rises are counted here straight from the file, so the worker's number is checked
    // against a separate calculation.
    const telemetry::TelemetryFile file = telemetry::TelemetryFile::from_storage(storage);
    const telemetry::scripting::FileOutingView view(file);
    const auto speed = view.base_column(telemetry::scripting::BaseChannel::Speed);
    const auto times = view.times();
    std::size_t expected = 0;
    // Empty until a speed has been seen, as state.above is nil in the script. Comparing an empty
    // optional with false gives false, so the first speed cannot count as a rise here either.
    std::optional<bool> above;
    std::optional<double> first_rise;
    for (std::size_t row = 0; row < speed.size(); ++row) {
        // Rows of one time merge into the last of them.
        if (row + 1 < speed.size() && times[row + 1] == times[row]) {
            continue;
        }
        // A row without a speed leaves above as it was, just as the script returns before it sets
        // state.above. Speeds of 39, none and 41 therefore still make one rise.
        if (!speed[row]) {
            continue;
        }
        const bool now = *speed[row] > 40.0;
        if (now && above == false) {
            ++expected;
            // Keeps the time of the first rise: value_or gives back the stored time once there is
            // one.
            first_rise = first_rise.value_or(times[row]);
        }
        above = now;
    }
    // Without any rise the counts could agree at zero and prove nothing, and first_rise would be
    // empty when it is read below.
    ASSERT_GT(expected, 0u);
    EXPECT_EQ(result["event_count"], expected);
    EXPECT_NEAR(result["events"][0]["timestamp"].get<double>(), *first_rise, 1e-6);
    EXPECT_EQ(result["reference"], nullptr);
}

}  // namespace
}  // namespace kelvanor::worker
