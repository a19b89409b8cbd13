// Script previews and exports run by the worker over its pipes: a script run
// over one lap, previewed as a curve or saved as a package opened with libzip.
#include <gtest/gtest.h>
#include <zip.h>

#include <cmath>
#include <map>

#include "circuit_outing.hpp"
#include "telemetry-lib/laps/lap_positions.hpp"
#include "telemetry-lib/scripting/channels/outing_view.hpp"
#include "telemetry-lib/util/sha256.hpp"
#include "worker_process.hpp"

namespace kelvanor::worker {
namespace {

using application::Json;
using application::Uuid;
using testing::CircuitOuting;
using testing::TempFolder;
namespace fs = std::filesystem;

// Unpacks the archive into a map from entry name to bytes. If it cannot be opened, the expectation
// records libzip's error code and the map comes back empty, so a later at() throws and a count()
// gives 0.
std::map<std::string, std::string> read_package(const fs::path& path) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    EXPECT_NE(archive, nullptr) << error;
    std::map<std::string, std::string> entries;
    for (zip_int64_t i = 0; archive != nullptr && i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        std::string bytes(stat.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        zip_fread(file, bytes.data(), bytes.size());
        zip_fclose(file);
        entries[stat.name] = std::move(bytes);
    }
    if (archive != nullptr) {
        zip_close(archive);
    }
    return entries;
}

// Cuts at each CRLF and leaves out whatever follows the last one. The search resumes at end + 2,
// past both characters. Quotes are not interpreted, so a field holding CRLF would be split in two.
std::vector<std::string> csv_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

Json parse(const std::string& text) {
    return Json::parse(text);
}

// Twice the speed at every sample.
constexpr const char* doubled_speed = R"luau(
return { name = "Double speed", kind = "math", unit = "m/s",
    inputs = { { name = "v", kind = "channel", default = { predefined = "speed" } },
               { name = "k", kind = "number", default = 2, min = 0, max = 10 } },
    init = function(params) return { k = params.k } end,
    on_sample = function(state, sample, emit)
        local v = sample.channels.v
        if v then emit { timestamp = sample.time, value = v * state.k } end
    end }
)luau";

// Emits one event for each lap. on_lap only sets a flag; the first on_sample after it emits the
// event with that sample's time and clears the flag. Before the first on_lap, pending is nil and
// nothing is emitted. The text begins with an equals sign, which gives the CSV writer a formula
// prefix to escape.
constexpr const char* lap_starts = R"luau(
return { name = "lap starts", kind = "events",
    on_lap = function(state, lap, emit) state.pending = true end,
    on_sample = function(state, sample, emit)
        if state.pending then
            state.pending = false
            emit { timestamp = sample.time, type = "lap", text = "=lap " .. tostring(sample.lap) }
        end
    end }
)luau";

// Adds to the circuit outing what the export requests share. The base class is built before the
// members, so lap_ids and query can already be used in their initialisers. prepared serves both as
// the target and, in tests with a reference, as the reference's context.
struct ExportOuting : CircuitOuting {
    TempFolder folder;
    Json ids = lap_ids();
    Json prepared = query({{"query", "prepare"}});

    // Builds a complete request that tests then alter one member at a time. A null lap selects the
    // whole outing, as the event counts below show. overrides is sent even when empty, since a
    // request without it is refused for a missing field.
    Json request(std::string_view script, const std::string& format, const std::string& name,
                 Json lap) const {
        return {{"target", prepared},
                {"reference", nullptr},
                {"script", script},
                {"lap", std::move(lap)},
                {"overrides", Json::object()},
                {"destination", (folder.path / name).string()},
                {"temporary", folder.staging()},
                {"format", format}};
    }
};

TEST(ScriptExport, SavesAMathScriptsEmissionsOverOneLap) {
    ExportOuting outing;
    const auto laps = outing.library_laps();
    // ids[2] and laps[2] are the same lap, once by the identity the worker knows and once as the
    // library reads it, so the time bounds below can be taken from the library.
    const Json reply =
        outing.worker.value_of("telemetry_script_export",
                               outing.request(doubled_speed, "csv", "speed.zip", outing.ids[2]));
    const auto entries = read_package(outing.folder.path / "speed.zip");
    ASSERT_EQ(entries.count("script.csv"), 1u) << reply.dump();
    const Json manifest = parse(entries.at("manifest.json"));
    EXPECT_EQ(manifest["application_version"], "0.1.0");
    // The literal opens with a line break right after its parenthesis, and that character belongs
    // to the script text, so it is part of the hash too.
    EXPECT_EQ(manifest["script_hashes"],
              Json::array({telemetry::to_hex(telemetry::sha256(doubled_speed))}));
    EXPECT_EQ(manifest["settings"]["lap"], outing.ids[2]);
    EXPECT_EQ(manifest["settings"]["replay"], "outing_start");
    EXPECT_EQ(manifest["missing_value_encoding"], "empty field");
    EXPECT_EQ(manifest["csv_text_formula_prefix_escaped"], true);
    EXPECT_FALSE(manifest.contains("module_hashes"));
    EXPECT_FALSE(manifest["source_context"].contains("result"));
    EXPECT_EQ(manifest["reference_context"], nullptr);
    const Json& result = manifest["result"];
    EXPECT_EQ(result["status"], "complete");
    EXPECT_EQ(result["source_kind"], "script_export");
    EXPECT_FALSE(result.contains("emissions"));
    EXPECT_EQ(result["inputs"][0]["mode"], "automatic");

    // One line per sample of the lap, each twice the speed at its time.
    const std::vector<std::string> lines = csv_lines(entries.at("script.csv"));
    // Without this floor an export of no rows, or of only a few, would leave the loop below with
    // little to check.
    ASSERT_GT(lines.size(), 100u);
    EXPECT_EQ(lines[0], "timestamp_s,\"Double speed [m/s]\"");
    EXPECT_EQ(manifest["emission_count"], lines.size() - 1);
    const telemetry::scripting::FileOutingView view(*outing.file);
    const auto speed = view.base_column(telemetry::scripting::BaseChannel::Speed);
    const double start = telemetry::lap_start_time(laps[2]);
    const double end = telemetry::lap_end_time(laps[2]);
    // row only moves forward, so the CSV times must be in ascending order. It stops at the first
    // sample not earlier than the line: with samples at 10.00 and 10.01 and a line at 10.01, it
    // steps from the first to the second. A printed time that read back slightly too high would
    // land on the next sample, so times must survive the trip through text.
    std::size_t row = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::size_t comma = lines[i].find(',');
        const double time = std::stod(lines[i].substr(0, comma));
        const double value = std::stod(lines[i].substr(comma + 1));
        EXPECT_GE(time, start);
        EXPECT_LE(time, end);
        while (view.times()[row] < time) {
            ++row;
        }
        // The script emits only where a speed exists, so the value for this row is expected to be
        // present and is dereferenced directly.
        EXPECT_NEAR(value, 2.0 * *speed[row], 1e-9) << time;
    }
}

TEST(ScriptExport, SavesAnEventScriptsEventsWithItsReference) {
    ExportOuting outing;
    Json request = outing.request(lap_starts, "csv", "events.zip", nullptr);
    // The reference reuses the target's own prepared context; one from the same outing with a
    // different snapshot is refused, as the next test shows.
    request["reference"] = {{"context", outing.prepared}, {"lap", outing.ids[1]}};
    outing.worker.value_of("telemetry_script_export", request);
    const auto entries = read_package(outing.folder.path / "events.zip");
    ASSERT_EQ(entries.count("events.csv"), 1u);
    const Json manifest = parse(entries.at("manifest.json"));
    EXPECT_EQ(manifest["reference_context"]["lap"], outing.ids[1]);
    EXPECT_EQ(manifest["event_count"], outing.library_laps().size());
    const std::vector<std::string> lines = csv_lines(entries.at("events.csv"));
    ASSERT_EQ(lines.size(), outing.library_laps().size() + 1);
    // The lap events have no end time and no value, so those fields stay empty, while the missing
    // unit is written as a quoted empty text. The first row thus ends, after its id and time, with
    // an empty field, "lap", the escaped text, an empty field and "".
    EXPECT_EQ(lines[0], "id,timestamp_s,end_timestamp_s,type,text,value,unit");
    // A text that would start a formula is written after an apostrophe.
    EXPECT_NE(lines[1].find(",,\"lap\",\"'=lap 1\",,\"\""), std::string::npos) << lines[1];

    // The same events as one JSON document.
    outing.worker.value_of("telemetry_script_export",
                           outing.request(lap_starts, "json", "events-json.zip", nullptr));
    const auto json_entries = read_package(outing.folder.path / "events-json.zip");
    const Json document = parse(json_entries.at("events.json"));
    EXPECT_EQ(document["events"].size(), outing.library_laps().size());
    EXPECT_EQ(document["metadata"]["kind"], "events");
}

TEST(ScriptExport, RefusalsAndUnexportableResults) {
    ExportOuting outing;
    // Each request below starts out complete and has one thing changed, so that its refusal can be
    // put down to that change. Here it is only the target's query name.
    Json unprepared = outing.request(doubled_speed, "csv", "a.zip", nullptr);
    unprepared["target"]["query"] = "__prepare_laps";
    // The context still names the same outing, but with a random snapshot, while the target keeps
    // the real one, so the two disagree.
    Json other_snapshot = outing.prepared;
    other_snapshot["snapshot"] = Uuid::random_v4().to_string();
    Json conflict = outing.request(doubled_speed, "csv", "b.zip", nullptr);
    conflict["reference"] = {{"context", other_snapshot}, {"lap", outing.ids[1]}};
    Json unknown_input = outing.request(doubled_speed, "csv", "c.zip", nullptr);
    unknown_input["overrides"] = {{"zz", {{"number", 1.0}}}};
    Json null_target = outing.request(doubled_speed, "csv", "a.zip", nullptr);
    null_target["target"] = nullptr;
    Json without_overrides = outing.request(doubled_speed, "csv", "a.zip", nullptr);
    without_overrides.erase("overrides");
    // The script declares a maximum of 10 for k, so 11 is a number of the right kind that fails on
    // its range alone.
    Json out_of_range = outing.request(doubled_speed, "csv", "d.zip", nullptr);
    out_of_range["overrides"] = {{"k", {{"number", 11.0}}}};
    // The outing assigns none of the optional roles.
    Json unassigned_role = outing.request(doubled_speed, "csv", "g.zip", nullptr);
    unassigned_role["overrides"] = {{"v", {{"predefined", "throttle"}}}};
    struct Case {
        const char* name;
        Json request;
        const char* code;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"an unprepared target", unprepared, "invalid_arguments",
         "Script exports require prepared source boundaries."},
        {"a null target", null_target, "invalid_arguments",
         "Script exports require prepared source boundaries."},
        {"no overrides", without_overrides, "invalid_arguments", "missing field `overrides`"},
        {"same outing, another snapshot", conflict, "conflict",
         "A reference in the same outing must reuse the same snapshot."},
        {"an unknown input", unknown_input, "invalid_arguments", "Unknown input 'zz'."},
        {"a number out of range", out_of_range, "invalid_arguments",
         "Input 'k' has an incompatible or out-of-range override."},
        {"a predefined role the outing leaves unassigned", unassigned_role, "invalid_arguments",
         "Unknown predefined channel 'throttle'."},
        {"a lap of no snapshot",
         outing.request(doubled_speed, "csv", "e.zip", Uuid::random_v4().to_string()),
         "invalid_arguments", "The selected lap is not in this snapshot."},
    };
    // The whole message is compared, not a prefix, so rewording one in the worker means changing
    // its case here.
    for (const Case& c : cases) {
        const Json reply = outing.worker.request("telemetry_script_export", c.request);
        EXPECT_EQ(reply["error"]["code"], c.code) << c.name;
        EXPECT_EQ(reply["error"]["message"], c.message) << c.name;
    }
    constexpr const char* failing = R"luau(
return { name = "fails", kind = "math",
    on_sample = function(state, sample, emit) error("no") end }
)luau";
    const Json failed = outing.worker.request("telemetry_script_export",
                                              outing.request(failing, "csv", "f.zip", nullptr));
    EXPECT_EQ(failed["error"]["code"], "unavailable");
    EXPECT_EQ(failed["error"]["message"],
              "Script export has no executable result. Validate the script and resolve its "
              "inputs.");
    EXPECT_EQ(failed["error"]["details"]["diagnostics"][0]["line"], 3) << failed.dump();
    EXPECT_FALSE(fs::exists(outing.folder.path / "f.zip"));
}

}  // namespace
}  // namespace kelvanor::worker

namespace kelvanor::worker {
namespace {

// Sends modules, settings and overrides as empty objects and the reference as null. max_points
// caps the points returned for display, not the samples the script runs over.
Json preview_kind(std::string_view script, Json lap, std::uint64_t max_points) {
    return {{"query", "preview"},          {"script", script},        {"modules", Json::object()},
            {"settings", Json::object()},  {"lap", std::move(lap)},   {"reference", nullptr},
            {"overrides", Json::object()}, {"max_points", max_points}};
}

TEST(ScriptPreview, PreviewsACurveWithTheInputsControlsAndTheLaps) {
    ExportOuting outing;
    const Json reply = outing.worker.value_of(
        "telemetry", outing.query(preview_kind(doubled_speed, outing.ids[2], 300)));
    const Json& preview = reply["result"];
    EXPECT_EQ(preview["source_kind"], "preview");
    EXPECT_EQ(preview["status"], "complete");
    EXPECT_EQ(preview["limits"]["display_points"], 300);
    const Json& curve = preview["curve"];
    EXPECT_EQ(curve["algorithm"], "min_max_buckets_with_gap_boundaries");
    // Thinning keeps the curve within the 300 points asked for. original_count is the number
    // before it, and it equals the selected samples because the script emits once for each of
    // them.
    EXPECT_LE(curve["returned_count"].get<std::uint64_t>(), 300u);
    EXPECT_EQ(curve["sparsified"], true);
    EXPECT_EQ(curve["original_count"], preview["coverage"]["selected_samples"]);
    EXPECT_EQ(curve["timestamps"].size(), curve["values"].size());
    // One control per declared input, in declaration order.
    ASSERT_EQ(preview["input_controls"].size(), 2u);
    // v declares the predefined speed as its default, which the control repeats as automatic and
    // lists as the first choice.
    const Json& speed = preview["input_controls"][0];
    EXPECT_EQ(speed["kind"], "channel");
    EXPECT_EQ(speed["automatic"], "speed");
    EXPECT_EQ(speed["choices"][0],
              Json({{"binding", {{"predefined", "speed"}}}, {"label", "speed (m/s)"}}));
    // k declares default 2 and max 10. A number has nothing to pick from, so its control carries
    // no choices at all.
    const Json& factor = preview["input_controls"][1];
    EXPECT_EQ(factor["kind"], "number");
    EXPECT_EQ(factor["default"], 2.0);
    EXPECT_EQ(factor["max"], 10.0);
    EXPECT_FALSE(factor.contains("choices"));
    // The laps to pick are the outing's laps by their identities.
    ASSERT_EQ(preview["available_laps"].size(), outing.ids.size());
    for (std::size_t i = 0; i < outing.ids.size(); ++i) {
        EXPECT_EQ(preview["available_laps"][i]["id"], outing.ids[i]);
        EXPECT_EQ(preview["available_laps"][i]["index"], i);
    }

    // An event script as a preview against a reference lap of this outing.
    Json selection = preview_kind(lap_starts, nullptr, 100);
    // preview_kind puts a null reference into the selection. It is taken out because this request
    // names the reference and its lap beside the selection.
    selection.erase("reference");
    const Json referenced =
        outing.worker.value_of("telemetry_reference", {{"target", outing.prepared},
                                                       {"reference", outing.prepared},
                                                       {"reference_lap", outing.ids[1]},
                                                       {"selection", selection}});
    EXPECT_EQ(referenced["result"]["reference"], outing.ids[1]);
    EXPECT_EQ(referenced["result"]["event_count"], outing.ids.size());
    EXPECT_EQ(referenced["result"]["events_truncated"], false);

    const std::string limits =
        "Preview limits: 512 KiB source including required modules, 64 overrides and 2\u20138192 "
        "display points. Replay is bounded by its execution and memory allowances.";
    // The accepted range is 2 to 8192, so 1 and 8193 are the nearest values outside it at either
    // end.
    for (const std::uint64_t points : {std::uint64_t{1}, std::uint64_t{8193}}) {
        const Json refused = outing.worker.request(
            "telemetry", outing.query(preview_kind(doubled_speed, nullptr, points)));
        EXPECT_EQ(refused["error"]["message"], limits) << points;
    }
    // The 100 points are within the limits just checked, so this refusal rests on the script's
    // kind.
    const Json aggregation = outing.worker.request(
        "telemetry",
        outing.query(preview_kind(
            "return { name = \"a\", kind = \"aggregation\", on_sample = function(s, x) end, "
            "result = function(s) return 0 end }",
            nullptr, 100)));
    EXPECT_EQ(aggregation["error"]["message"],
              "Aggregation scripts have no callbacks to replay. Evaluate them with telemetry "
              "aggregate, or choose them as a widget aggregation.")
        << aggregation.dump();
}

}  // namespace
}  // namespace kelvanor::worker
