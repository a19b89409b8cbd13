// Queries and exports of one outing against a reference lap that may lie in
// another loaded outing: the tagged selection and the two argument records.
#include <gtest/gtest.h>

#include "kelvanor-application/records/lap_queries/lap_references.hpp"
#include "kelvanor-application/records/telemetry/lap_channel_arguments.hpp"
#include "records/record_table.hpp"

namespace kelvanor::application::records::lap_queries {
namespace {

using namespace kelvanor::application::testing;

// The modules and settings a preview carries to the worker are filled in by the program; the
// published schema leaves them out.
constexpr const char* program_filled = "modules and settings are the program's own";

const std::vector<RecordCase>& referenced_selection_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"query": "compare", "laps": []})", R"({"query":"compare","laps":[]})"),
        reads(R"({"laps": [], "query": "compare"})", R"({"query":"compare","laps":[]})"),
        fails(R"({"laps": []})", "missing field `query`"),
        fails(R"({"query": "compare", "laps": [], "reference": null})",
              "unknown field `reference`, expected `laps`"),
        fails(R"({"query": "plot"})",
              "unknown variant `plot`, expected one of `channels`, `compare`, `preview`"),
        fails(R"({"query": "channels", "laps": [], "channels": [], "offset": 0, "limit": 1})",
              "missing field `axis`"),
        fails(R"({"query": "preview", "script": "s", "max_points": 10})",
              "missing field `overrides`"),
        reads(R"({"query": "preview", "script": "s", "overrides": {}, "max_points": 10})",
              R"({"query":"preview","script":"s","lap":null,"overrides":{},"max_points":10})"),
        // The path is read but never written; modules and settings only when there are any.
        reads(R"({"query": "preview", "script": "s", "path": "a.luau", "modules": {"sources": {}},)"
              R"( "settings": null, "overrides": {}, "max_points": 10})",
              R"({"query":"preview","script":"s","lap":null,"overrides":{},"max_points":10})",
              program_filled),
        reads(
            R"({"query": "preview", "script": "s", "modules": {"sources": {"lib/a.luau": "return 1"}, "x": 1},
                "settings": {"gain": [1, 2]}, "overrides": {}, "max_points": 10})",
            R"({"query":"preview","script":"s","modules":{"sources":{"lib/a.luau":"return 1"}},)"
            R"("settings":{"gain":[1,2]},"lap":null,"overrides":{},"max_points":10})",
            program_filled),
        fails(R"({"query": "preview", "script": "s", "overrides": {}, "max_points": 1, "y": 0})",
              "unknown field `y`, expected one of `script`, `path`, `modules`, `settings`, `lap`, "
              "`overrides`, `max_points`"),
        reads(R"(["compare", []])", R"({"query":"compare","laps":[]})", positional_form),
        fails(R"(["compare"])",
              "invalid length 0, expected struct variant ReferencedSelection::Compare with 1 "
              "element"),
        fails(R"([])", "missing field `query`"),
    };
    return cases;
}

const std::string reference = R"({"source": $2, "lap": $3})";
const std::string compare = R"({"query": "compare", "laps": [$1]})";

const std::vector<RecordCase>& referenced_query_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"source": $1, "reference": )" + reference + R"(, "selection": )" + compare +
                  R"(, "math": []})",
              R"({"source":$1,"snapshot":null,"reference":{"source":$2,"snapshot":null,"lap":$3},)"
              R"("selection":{"query":"compare","laps":[$1]},"math":[]})"),
        fails(R"({"source": $1, "reference": null, "selection": )" + compare + "}",
              "invalid type: null, expected struct ReferenceSource"),
    };
    return cases;
}

const std::vector<RecordCase>& referenced_export_cases() {
    static const std::vector<RecordCase> cases = {
        fails(R"({"source": $1, "reference": )" + reference + R"(, "format": "csv"})",
              "missing field `destination`"),
    };
    return cases;
}

TEST(ReferencedQueryTest, ReadAndWriteByTheirTables) {
    expect_record_cases<TaggedEnum<ReferencedSelection>>(referenced_selection_cases());
    expect_record_cases<Record<ReferencedQuery>>(referenced_query_cases());
    expect_record_cases<Record<telemetry::ReferencedExportArguments>>(referenced_export_cases());
}

// The worker is handed a copy of the selection; it holds the module texts that were read.
TEST(ReferencedQueryTest, CopiesOfAPreviewShareItsModuleTexts) {
    const auto read = read_value<TaggedEnum<ReferencedSelection>>(Json::parse(
        R"({"query": "preview", "script": "s", "modules": {"main": "m.luau", "sources": )"
        R"({"lib/a.luau": "return 1"}}, "overrides": {}, "max_points": 1})"));
    ASSERT_TRUE(read) << read.error();
    const ReferencedSelection copy = *read;
    const auto& original = std::get<ReferencedPreview>(read->value).modules;
    const auto& copied = std::get<ReferencedPreview>(copy.value).modules;
    EXPECT_EQ(&copied.sources(), &original.sources());
    EXPECT_EQ(copied.main().get(), original.main().get());
    EXPECT_EQ(copied.source("lib/a.luau").get(), original.source("lib/a.luau").get());
    EXPECT_EQ(write_value<TaggedEnum<ReferencedSelection>>(copy).dump(),
              R"({"query":"preview","script":"s","modules":{"main":"m.luau","sources":)"
              R"({"lib/a.luau":"return 1"}},"lap":null,"overrides":{},"max_points":1})");
}

// The published schema of one member of the selection kind named `query`.
Json published_member(const std::string& query, const std::string& member) {
    const Json schema = root_schema_document<TaggedEnum<ReferencedSelection>>();
    for (const Json& variant : schema["oneOf"])
        if (variant["properties"]["query"]["const"] == query)
            return variant["properties"].value(member, Json());
    return Json();
}

// A preview's path is taken on input only: its schema says what it is for and that it is never
// written, and offers no default; the laps of a comparison are the target laps.
TEST(ReferencedQueryTest, TheSchemaDescribesTheMembersAsTheQueriesUseThem) {
    EXPECT_EQ(published_member("preview", "path"), Json::parse(R"({
        "description": "Library-relative path of the script; its `require` calls resolve\nfrom there against the script library.",
        "type": ["string", "null"],
        "writeOnly": true})"));
    EXPECT_EQ(published_member("compare", "laps").value("description", ""), "target laps");
}

TEST(ReferencedQueryTest, SchemasAgreeWithTheReaders) {
    expect_schema_verdicts({
        probe<TaggedEnum<ReferencedSelection>>(referenced_selection_cases()),
        probe<Record<ReferencedQuery>>(referenced_query_cases()),
        probe<Record<telemetry::ReferencedExportArguments>>(referenced_export_cases()),
    });
}

}  // namespace
}  // namespace kelvanor::application::records::lap_queries
