// The shapes a batch of telemetry queries accepts: each query names its kind by
// `query` and carries that kind's keys; math channels belong to the batch.
#include <gtest/gtest.h>

#include "kelvanor-application/records/telemetry/batch_arguments.hpp"
#include "records/record_table.hpp"
#include "telemetry-lib/util/json_reader.hpp"

namespace kelvanor::application::records::telemetry {
namespace {

using namespace kelvanor::application::testing;

// `{}` marks the place of the refused name, which `unknown_kind` fills in. The eleven kinds stand
// in the order the message lists them, so adding, renaming or reordering a kind means changing
// this text too.
const char* const selection_kinds =
    "unknown variant `{}`, expected one of `inspect`, `preview`, `lap_channels`, "
    "`compare_laps`, `optimal_lap`, `aggregate`, `plot`, `resampled`, `raw`, `laps`, `events`";

// Puts the given name in place of the two characters `{}`, so `Plot` gives a message that starts
// with "unknown variant `Plot`". The template has to contain `{}`: otherwise `find` returns `npos`
// and `replace` throws `std::out_of_range`.
std::string unknown_kind(const std::string& text) {
    std::string message = selection_kinds;
    message.replace(message.find("{}"), 2, text);
    return message;
}

// Kind names must match exactly, so `Plot` and `resample` are both unknown. A kind without data
// treats extras by form: `inspect` with an `offset` key is read and the key is not written back,
// but `["inspect", 0]` is refused, and its length is given as 1 because the kind name is not
// counted. `source` and `math` are refused inside a plot, since they belong to the query and the
// batch around the selection.
const std::vector<RecordCase>& selection_kind_cases() {
    // In the preview cases, `path` is accepted but does not come back in the written form. The
    // modules are not written either when their `sources` are empty, while the copy test below has
    // two sources and sees them written. An override has to name its shape: `{"number": 2}` is
    // read and written as 2.0, but a bare 2 matches no binding.
    static const std::vector<RecordCase> cases = {
        reads(R"({"query": "raw", "offset": 0, "limit": 10, "channels": []})",
              R"({"query":"raw","offset":0,"limit":10,"channels":[]})"),
        reads(R"({"query": "inspect"})", R"({"query":"inspect"})"),
        reads(R"({"query": "inspect", "offset": 3})", R"({"query":"inspect"})",
              "the schema closes the object of a variant without data"),
        reads(R"(["inspect"])", R"({"query":"inspect"})", positional_form),
        fails(R"(["inspect", 0])", "invalid length 1, expected 0 elements in sequence"),
        fails(R"({"offset": 0, "limit": 10, "channels": []})", "missing field `query`"),
        fails(R"([])", "missing field `query`"),
        fails(R"({"query": "Plot"})", unknown_kind("Plot")),
        fails(R"({"query": "resample"})", unknown_kind("resample")),
        fails(R"({"query": 6})", "invalid type: integer `6`, expected variant identifier"),
        fails(R"("plot")",
              R"(invalid type: string "plot", expected internally tagged enum Selection)"),
        fails(
            R"({"query": "plot", "offset": 0, "count": 10, "max_points": 5, "channels": [], "math": []})",
            "unknown field `math`, expected one of `offset`, `count`, `max_points`, `channels`"),
        fails(
            R"({"query": "plot", "source": $1, "offset": 0, "count": 10, "max_points": 5, "channels": []})",
            "unknown field `source`, expected one of `offset`, `count`, `max_points`, `channels`"),
        fails(R"({"query": "laps", "offset": 0, "limit": 10})", "missing field `sectors`"),
        // A preview needs its script, overrides and point limit; the rest may be left out.
        reads(R"({"query": "preview", "script": "s", "overrides": {}, "max_points": 100})",
              R"({"query":"preview","script":"s",)"
              R"("lap":null,"reference":null,"overrides":{},"max_points":100})"),
        reads(
            R"({"query": "preview", "script": "s", "path": "a/b.luau", "modules": {"main": "m", "sources": {}, "other": 1},
                "lap": $1, "reference": $2, "overrides": {"gain": {"number": 2}}, "max_points": 5})",
            R"({"query":"preview","script":"s",)"
            R"("lap":$1,"reference":$2,"overrides":{"gain":{"number":2.0}},"max_points":5})",
            "the modules are the program's own, not in the published schema"),
        fails(R"({"query": "preview", "script": "s", "max_points": 100})",
              "missing field `overrides`"),
        fails(R"({"query": "preview", "script": "s", "overrides": {}})",
              "missing field `max_points`"),
        fails(R"({"query": "preview", "script": "s", "overrides": {"gain": 2}, "max_points": 1})",
              "data did not match any variant of untagged enum Binding"),
        fails(
            R"({"query": "preview", "script": "s", "overrides": {}, "max_points": 1, "source": $1})",
            "unknown field `source`, expected one of `script`, `path`, `modules`, `lap`, "
            "`reference`, `overrides`, `max_points`"),
    };
    return cases;
}

// Namespace strings are safe to splice into the batch table because that table is built on its
// first call, from inside a running test, when these are already initialised.
const std::string plot_query =
    R"({"source": $1, "selection": {"query": "plot", "offset": 0, "count": 10, "max_points": 5, "channels": []}})";
// The written twin of `plot_query`: no `snapshot` goes in and `"snapshot":null` comes out. Change
// both together, since the first batch case uses one in its input and the other in its expected
// output.
const std::string plot_written =
    R"({"source":$1,"snapshot":null,"selection":{"query":"plot","offset":0,"count":10,"max_points":5,"channels":[]}})";

// In the array form the queries come first and the math channels second. An empty `queries` list
// is read, since the lower bound of one belongs to the schema, but a missing `queries` key is
// refused. The message for a bad element is the inner one as it stands: the second query's offset
// of -1 gives the plain integer error, with no index or path to show which query it came from.
const std::vector<RecordCase>& batch_query_cases() {
    static const std::vector<RecordCase> cases = {
        // Queries keep their request order, whatever their kinds.
        reads(
            R"({"queries": [)" + plot_query +
                R"(, {"source": $1, "snapshot": $2, "selection": {"query": "laps", "offset": 0, "limit": 3, "sectors": true}}]})",
            R"({"queries":[)" + plot_written +
                R"(,{"source":$1,"snapshot":$2,"selection":{"query":"laps","offset":0,"limit":3,"sectors":true}}],"math":[]})"),
        reads(
            R"([[], [{"name": "G", "script": "g.luau"}]])",
            R"({"queries":[],"math":[{"name":"G","script":"g.luau","script_revision":null,"arguments":{}}]})",
            positional_form),
        fails(R"({"queries": [{"source": $1, "selection": {"query": "inspect"}, "math": []}]})",
              "unknown field `math`, expected one of `source`, `snapshot`, `selection`"),
        fails(R"({"math": []})", "missing field `queries`"),
        // The first element that fails ends reading with its own message.
        fails(
            R"({"queries": [)" + plot_query +
                R"(, {"source": $1, "selection": {"query": "raw", "offset": -1, "limit": 3, "channels": []}}]})",
            "invalid value: integer `-1`, expected usize"),
        fails(R"({"queries": [], "extra": 1})",
              "unknown field `extra`, expected `queries` or `math`"),
    };
    return cases;
}

// Arguments parsed as the IPC layer parses them keep a repeated key.
TEST(BatchQueryTest, ARepeatedQueryKeyIsRefused) {
    // The second text repeats the same value and is otherwise a complete `raw` selection, so the
    // repeat alone must be what gets it refused.
    for (const char* text :
         {R"({"query":"plot","query":"raw"})",
          R"({"query":"raw","query":"raw","offset":0,"limit":1,"channels":[]})"}) {
        // The repeated key has to survive parsing for the selection reader to be the one that
        // refuses it, so the parser is told to keep duplicates and not to refuse them.
        auto value = kelvanor::telemetry::json::read_json(
            text, {.refuse_duplicate_keys = false, .keep_duplicate_keys = true});
        // Fatal, because the parsed value is dereferenced on the next line.
        ASSERT_TRUE(value) << text;
        auto read = read_value<TaggedEnum<Selection>>(Json(*value));
        ASSERT_FALSE(read) << text;
        EXPECT_EQ(read.error(), "duplicate field `query`") << text;
    }
}

TEST(BatchQueryTest, ReadAndWriteByTheirTables) {
    expect_record_cases<TaggedEnum<Selection>>(selection_kind_cases());
    expect_record_cases<Record<BatchArguments>>(batch_query_cases());
}

// The module texts of a preview are read once: a copy of the selection, as each query
// step takes one, holds the very same texts, and writes them as they were read.
TEST(BatchQueryTest, CopiesOfAPreviewShareItsModuleTexts) {
    const auto read = read_value<TaggedEnum<Selection>>(Json::parse(
        R"({"query": "preview", "script": "s", "modules": {"main": "m.luau", "sources": )"
        R"({"lib/b.luau": "return 2", "lib/a.luau": "return 1"}}, "overrides": {}, "max_points": 1})"));
    ASSERT_TRUE(read) << read.error();
    // A plain copy of the whole selection; the checks below compare what it holds with what `read`
    // still holds.
    const Selection copy = *read;
    const auto& original = std::get<PreviewSelection>(read->value).modules;
    const auto& copied = std::get<PreviewSelection>(copy.value).modules;
    // Addresses are compared here, not contents, so a copy that duplicated the texts would fail
    // even though both were equal. The same goes for the two pointer checks that follow.
    EXPECT_EQ(&copied.sources(), &original.sources());
    EXPECT_EQ(copied.main().get(), original.main().get());
    EXPECT_EQ(copied.source("lib/a.luau").get(), original.source("lib/a.luau").get());
    // The input gives `lib/b.luau` before `lib/a.luau` and the written form has them sorted by
    // name, so the order of the request is not kept for module sources.
    EXPECT_EQ(write_value<TaggedEnum<Selection>>(copy).dump(),
              R"({"query":"preview","script":"s","modules":{"main":"m.luau","sources":)"
              R"({"lib/a.luau":"return 1","lib/b.luau":"return 2"}},"lap":null,"reference":null,)"
              R"("overrides":{},"max_points":1})");
}

// A preview's path is sent but never carried on, its modules are the program's own, and a batch
// holds one to sixteen queries.
TEST(BatchQueryTest, TheSchemaMarksThePreviewPathWriteOnlyAndBoundsTheBatch) {
    const Json schema = root_schema_document<Record<BatchArguments>>();
    const Json& queries = schema["properties"]["queries"];
    EXPECT_EQ(queries["minItems"], 1);
    EXPECT_EQ(queries["maxItems"], 16);
    const Json& preview = schema["$defs"]["Selection"]["oneOf"];
    // Without this flag the test would pass with nothing checked if no variant had a `script`
    // property.
    bool found = false;
    for (const Json& variant : preview) {
        // The preview variant is recognised by its `script` property and not by its position or
        // name. Another kind that gained a `script` would be held to the same two checks.
        if (!variant["properties"].contains("script"))
            continue;
        found = true;
        EXPECT_EQ(variant["properties"]["path"]["writeOnly"], true);
        EXPECT_FALSE(variant["properties"].contains("modules"));
    }
    EXPECT_TRUE(found) << schema.dump();
}

TEST(BatchQueryTest, SchemasAgreeWithTheReaders) {
    // Uses the same tables as the reading test. Cases where schema and reader part ways carry
    // their reason as a third argument, such as the one saying that the modules are not in the
    // published schema.
    expect_schema_verdicts({probe<TaggedEnum<Selection>>(selection_kind_cases()),
                            probe<Record<BatchArguments>>(batch_query_cases())});
}

}  // namespace
}  // namespace kelvanor::application::records::telemetry
