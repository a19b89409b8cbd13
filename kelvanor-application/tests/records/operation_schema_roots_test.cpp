/*
 * Checks the JSON Schema documents that operations publish for their arguments and results. Most
 * tests look up a root by feature and operation name, build its document and compare either the
 * exact written text or chosen parts of it; two walk the whole table of roots instead. Member
 * order is part of what is compared, both in the written text and in the key lists. The closing
 * tests follow the same schemas further, into the workspace setting descriptors and the registry's
 * capabilities text.
 */
#include "kelvanor-application/records/operation_schema_roots.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "kelvanor-application/records/workspace/page_settings.hpp"
#include "kelvanor-application/registry/operation_registry.hpp"
#include "records/schema_check.hpp"
#include "telemetry-lib/util/json_reader.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::application {
namespace {

using telemetry::json::write_json;

// A bare member without braces, so that an expected document is put together as an opening brace,
// this text and then the remaining members, each starting with its own comma.
constexpr std::string_view dialect = R"("$schema":"https://json-schema.org/draft/2020-12/schema")";

// An unknown name pair records a test failure and yields a default Json instead of stopping the
// test, because the fatal ASSERT macros cannot be used in a function that returns a value.
Json argument_document(std::string_view feature, std::string_view operation) {
    const auto root = find_operation_schema_root(feature, operation);
    EXPECT_TRUE(root.has_value()) << feature << "." << operation;
    return root ? root_schema_document(root->arguments) : Json();
}

// The keys come out in the object's own iteration order, so comparing the result with a vector
// checks the order of the members as well as their names.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

TEST(OperationSchemaRootsTest, EveryPublishedDocumentIsValidJsonSchema2020) {
    // `cases` and the verdicts are matched by index, so a failure can be reported under the title
    // of the schema that caused it.
    std::vector<testing::SchemaCase> cases;
    std::set<std::string> seen;
    for (const auto& root : operation_schema_roots()) {
        for (const auto* type : {&root.arguments, &root.result}) {
            // `insert` reports true just for the first sight of an identity, so a type shared by
            // several operations, or used for both arguments and result, goes to the validator
            // once.
            if (seen.insert(type->identity).second) {
                cases.push_back({root_schema_document(*type), {}});
            }
        }
    }
    cases.push_back(
        {root_schema_document(Record<records::workspace::PageSettings>::schema_type()), {}});
    const auto verdicts = testing::check_with_validator(cases);
    // A fatal check, since the loop below indexes `verdicts` by positions of `cases` and would
    // read past the end if fewer verdicts came back.
    ASSERT_EQ(verdicts.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_TRUE(verdicts[i].schema_valid)
            << cases[i].schema["title"] << ": " << verdicts[i].errors;
    }
}

// Written by hand from the records' tables: keyed fields in order, required
// members, defaults, the nullable pair, the referenced patch.
TEST(OperationSchemaRootsTest, DocumentsOfThreeRecordsMatchTheirHandWrittenForms) {
    // Every schema object in the published order: `$schema`, `title`, `description`, `type`,
    // `format`, `properties`, the other keywords as generated, and `$defs` last.
    const std::string schema = std::string(dialect);
    // Both members are required, so neither shows a default. The limit of 10000 stands in the
    // description alone: there is no `maximum` keyword, so a timeout of 20000 still satisfies this
    // schema and it is left to the operation to refuse it.
    EXPECT_EQ(
        write_json(argument_document("commands", "wait_for_job")),
        "{" + schema +
            R"(,"title":"Wait","type":"object","properties":{)"
            R"("id":{"description":"the command job, as the command that started it returned it",)"
            R"("type":"string","format":"uuid"},)"
            R"("timeout_ms":{"description":"how long to wait, in milliseconds; the operation )"
            R"(accepts at most 10000","type":"integer","format":"uint64","minimum":0}},)"
            R"("additionalProperties":false,"required":["id","timeout_ms"]})");
    // The nullable pair: `prefixItems` types the two positions and equal `minItems` and `maxItems`
    // fix the length. [1.5, 3.0] conforms and [1.5] does not, while null passes because the array
    // keywords apply to arrays only. `range` may also be left out, as it is missing from
    // `required`.
    EXPECT_EQ(
        write_json(argument_document("cursor", "set_comparison_range")),
        "{" + schema +
            R"(,"title":"Range","type":"object","properties":{)"
            R"("expected_revision":{"description":"the selection revision the command was )"
            R"(prepared against","type":"integer","format":"uint64","minimum":0},)"
            R"("range":{"description":"the new comparison range on the current axis; no value )"
            R"(clears it","type":["array","null"],"prefixItems":[)"
            R"({"type":"number","format":"double"},{"type":"number","format":"double"}],)"
            R"("minItems":2,"maxItems":2}},)"
            R"("additionalProperties":false,"required":["expected_revision"]})");
    // Members with a default, `settings` and `activate`, are absent from `required`. The patch is
    // filed once under `$defs` and referenced, with its description and default standing beside
    // the `$ref`, which this dialect allows. Within the patch each member is nullable and defaults
    // to null, so an empty object is a valid patch and no `required` list appears.
    EXPECT_EQ(
        write_json(argument_document("pages", "create")),
        "{" + schema +
            R"(,"title":"Create","type":"object","properties":{)"
            R"("expected_revision":{"description":"the workspace revision against which the page )"
            R"(is created","type":"integer","format":"uint64","minimum":0},)"
            R"("name":{"description":"the new page's name; the operation refuses a name that is )"
            R"(empty, longer than 256 bytes or holds control characters","type":"string"},)"
            R"("settings":{"description":"page settings applied to the new page",)"
            R"("$ref":"#/$defs/PageSettingsPatch","default":{}},)"
            R"("activate":{"description":"whether the new page becomes the selected page",)"
            R"("type":"boolean","default":true}},)"
            R"("additionalProperties":false,"required":["expected_revision","name"],)"
            R"("$defs":{"PageSettingsPatch":{"type":"object","properties":{)"
            R"("column_widths_rems":{"description":"new widths of the three columns (files, )"
            R"(analysis, video), in rem","type":["array","null"],)"
            R"("items":{"type":"number","format":"float"},"minItems":3,"maxItems":3,)"
            R"("default":null},)"
            R"("files_collapsed":{"description":"new state of the files panel switch",)"
            R"("type":["boolean","null"],"default":null},)"
            R"("video_collapsed":{"description":"new state of the video panel",)"
            R"("type":["boolean","null"],"default":null},)"
            R"("show_sectors":{"description":"new state of the sector boundaries",)"
            R"("type":["boolean","null"],"default":null}},"additionalProperties":false}}})");
    // Arguments that are a free map have no `properties` at all; `additionalProperties` is true
    // here, where the three records above forbid unknown members.
    EXPECT_EQ(write_json(argument_document("responsiveness", "inspect")),
              "{" + schema +
                  R"(,"title":"Map_of_AnyValue","type":"object",)"
                  R"("additionalProperties":true})");
}
// Only the members an operation documents carry a description in its published arguments.
TEST(OperationSchemaRootsTest, OnlyTheDocumentedMembersAreDescribed) {
    struct Case {
        std::string_view feature;
        std::string_view operation;
        std::vector<std::string> described;
    };
    // An empty list is a check too: it demands that no root member of that operation carries a
    // description. The names stand in published order, because the comparison below does not sort
    // them.
    const Case cases[] = {
        {"context_links", "create", {"sources"}},
        {"telemetry", "export_optimal_channels", {}},
        {"track_library", "list", {"expected_revision"}},
        {"imports", "inspect_file", {"expected_revision"}},
        {"device", "list_outings", {"search", "start_after", "expected_catalog_revision"}},
        {"device", "inspect_outing", {}},
        {"cloud_catalog", "detail", {"resource"}},
        {"cloud_catalog", "download_artifact", {"resource"}},
    };
    for (const Case& c : cases) {
        // Just the root's own properties are looked at here; descriptions inside nested objects or
        // under `$defs` do not count.
        const Json document = argument_document(c.feature, c.operation);
        std::vector<std::string> described;
        for (const auto& [name, member] : document["properties"].items())
            if (member.contains("description"))
                described.push_back(name);
        EXPECT_EQ(described, c.described) << c.feature << "." << c.operation;
    }
    // The text filters of a catalog listing are plain strings.
    const Json list = argument_document("cloud_catalog", "list");
    // The three names excluded below are not checked either way; a description on them neither
    // passes nor fails the test.
    for (const auto& [name, member] : list["$defs"]["Filters"]["properties"].items()) {
        if (name != "limit" && name != "tags" && name != "include_archived") {
            EXPECT_FALSE(member.contains("description")) << name;
        }
    }
}

// Every member that carries a description in a published document, by where it stands: a root
// member by its name, a member of a definition as "Definition.member" and a member of a tagged
// alternative as "Definition[tag].member". Only the definitions named in `owned` are walked.
void collect_described(const Json& schema, const std::string& at, std::vector<std::string>& out) {
    // A schema may also be a plain boolean, which has no members to walk.
    if (!schema.is_object())
        return;
    if (schema.contains("properties")) {
        for (const auto& [name, member] : schema["properties"].items()) {
            // At the root `at` is empty and the name stands alone, without a leading dot. Below
            // that the path grows: `path` reached under "Selection[preview]" becomes
            // "Selection[preview].path".
            const std::string here = at.empty() ? name : at + "." + name;
            if (member.is_object() && member.contains("description"))
                out.push_back(here);
            // The walk goes on below a member whether or not it is described itself. A `$ref` is
            // not followed, so a referenced definition adds nothing at the place where it is used.
            collect_described(member, here, out);
        }
    }
    // Array elements have no name of their own, so the path stays that of the array.
    if (schema.contains("items"))
        collect_described(schema["items"], at, out);
    if (schema.contains("oneOf")) {
        for (const Json& alternative : schema["oneOf"]) {
            // The tag is the constant of the alternative's `query` property; "?" remains when the
            // alternative has no such property or the property has no `const`.
            std::string tag = "?";
            if (alternative.contains("properties") && alternative["properties"].contains("query"))
                tag = alternative["properties"]["query"].value("const", tag);
            collect_described(alternative, at + "[" + tag + "]", out);
        }
    }
}

// Gathers the root's members first and then those of the chosen definitions. The second step is
// needed because references are not followed, so members of a definition are found only by walking
// `$defs` directly.
std::vector<std::string> described_members(const Json& document,
                                           const std::vector<std::string>& owned) {
    std::vector<std::string> out;
    collect_described(document, "", out);
    if (!document.contains("$defs"))
        return out;
    for (const auto& [name, definition] : document["$defs"].items()) {
        // Names are matched by prefix, so an entry of `owned` also admits definitions whose names
        // continue after it.
        const bool walked = std::ranges::any_of(
            owned, [&](const std::string& prefix) { return name.starts_with(prefix); });
        if (walked)
            collect_described(definition, name, out);
    }
    return out;
}

// The telemetry argument documents describe the math channels, the batch's queries, the
// aggregations, the preview's library path and the exports' destinations, and nothing else of
// their own: the source, the snapshot, the query members, the channel names, the event filters
// and the selections stand bare.
TEST(OperationSchemaRootsTest, TelemetryArgumentsDescribeOnlyTheirDocumentedMembers) {
    // Definitions outside this list may carry descriptions without affecting the result.
    // `MathDefinition` and `AggregationArgument`, which the batch document also defines, are
    // examples: neither begins with one of these prefixes.
    const std::vector<std::string> owned = {"ChannelName",  "EventFilter",
                                            "Selection",    "LapAnalysisArguments",
                                            "ExportFormat", "Interpolation"};
    using Members = std::vector<std::string>;
    struct Case {
        std::string_view operation;
        Members described;
    };
    // The same library path shows up in two ways: `preview_script` has it as a root member,
    // "path", while `evaluate` and `query_batch` reach it through the preview alternative of the
    // `Selection` definition.
    const Case cases[] = {
        {"list_outings", {}},
        {"channel_catalog", {}},
        {"snapshot", {}},
        {"channels", {}},
        {"query_raw", {"math"}},
        {"query_plot", {"math"}},
        {"query_resampled", {"math"}},
        {"query_events", {}},
        {"list_laps", {}},
        {"query_lap_channels", {"math"}},
        {"aggregate", {"aggregations", "math"}},
        {"preview_script", {"path"}},
        {"compare_laps", {}},
        {"optimal_lap", {}},
        {"export_channels", {"destination", "math"}},
        {"export_lap_channels", {"destination", "math"}},
        {"export_with_reference", {"destination", "selection", "math"}},
        {"evaluate", {"math", "Selection[preview].path"}},
        {"query_batch", {"queries", "math", "Selection[preview].path"}},
    };
    for (const Case& c : cases) {
        const Json document = argument_document("telemetry", c.operation);
        // Both sides are sorted, so the table above need not follow document order. They stay
        // vectors rather than sets, so a member reported twice would still fail the comparison.
        auto described = described_members(document, owned);
        auto expected = c.described;
        std::ranges::sort(described);
        std::ranges::sort(expected);
        EXPECT_EQ(described, expected) << c.operation;
    }
}

TEST(OperationSchemaRootsTest, ResultDocumentsAreFreeValuesButTheWorkspaceState) {
    for (const auto& root : operation_schema_roots()) {
        const Json result = root_schema_document(root.result);
        // The one result with a described shape. Its definitions are compared in order,
        // `PageState` before `PageSettings`, and `continue` keeps it away from the free-value
        // check that the other results must meet.
        if (root.feature == "workspace" && root.operation == "inspect") {
            EXPECT_EQ(result["title"], "WorkspaceState");
            EXPECT_EQ(keys_of(result["$defs"]),
                      (std::vector<std::string>{"PageState", "PageSettings"}));
            continue;
        }
        EXPECT_EQ(write_json(result), "{" + std::string(dialect) + R"(,"title":"AnyValue"})")
            << root.feature << "." << root.operation;
    }
}

// Titles are no key to a document. `compare_laps` and `optimal_lap` both publish the title
// "LapAnalysisArguments" with different contents, so code that tells argument types apart cannot
// rely on the title.
TEST(OperationSchemaRootsTest, SharedArgumentTypesPublishEqualDocumentsAndNamesRepeat) {
    EXPECT_EQ(argument_document("history", "inspect"), argument_document("history", "redo"));
    EXPECT_EQ(argument_document("telemetry", "snapshot"),
              argument_document("telemetry", "channels"));
    EXPECT_EQ(argument_document("scripts", "read"), argument_document("scripts", "usages"));
    EXPECT_EQ(argument_document("telemetry", "list_outings")["title"], "Empty");
    EXPECT_EQ(argument_document("device", "list_outings")["title"], "List");
    const Json compare = argument_document("telemetry", "compare_laps");
    const Json optimal = argument_document("telemetry", "optimal_lap");
    EXPECT_EQ(compare["title"], "LapAnalysisArguments");
    EXPECT_EQ(optimal["title"], "LapAnalysisArguments");
    EXPECT_NE(compare, optimal);
    EXPECT_EQ(keys_of(compare["$defs"]), std::vector<std::string>{"Comparison"});
}

TEST(OperationSchemaRootsTest, BatchDocumentFilesEachNamedTypeOnceInFirstReachedOrder) {
    const Json batch = argument_document("telemetry", "query_batch");
    const auto names = keys_of(batch["$defs"]);
    // Fatal, because the next two checks index the first two names.
    ASSERT_GE(names.size(), 2u);
    // The order follows the walk through the document: the items of `queries` reach
    // `LapAnalysisArguments` first, and `Selection` comes next, ahead of the remaining
    // definitions.
    EXPECT_EQ(names[0], "LapAnalysisArguments");
    EXPECT_EQ(names[1], "Selection");
    // The items must equal this object exactly, so no description or other keyword may stand
    // beside the reference.
    const Json reference = {{"$ref", "#/$defs/LapAnalysisArguments"}};
    EXPECT_EQ(batch["properties"]["queries"]["items"], reference);
    for (const auto& name : {"Comparison", "Optimal", "Channels", "ChannelName", "EventFilter",
                             "AggregationArgument", "Binding", "MathDefinition", "Interpolation"}) {
        EXPECT_TRUE(batch["$defs"].contains(name)) << name;
    }
    // A preview's modules are resolved by the program, never sent by a caller.
    EXPECT_FALSE(batch["$defs"].contains("ScriptModules"));
}

// A definition's name is unique within its own document only. Both documents file a `Tab`, yet one
// is a plain `enum` and the other a `oneOf`, so definitions from several documents cannot be
// merged by name.
TEST(OperationSchemaRootsTest, NamedDefinitionsKeepTheirOwnNamesAndForms) {
    const Json open = argument_document("settings_navigation", "open");
    const Json select_tab = argument_document("scripts_window", "select_tab");
    EXPECT_EQ(keys_of(open["$defs"]), std::vector<std::string>{"Tab"});
    EXPECT_EQ(keys_of(select_tab["$defs"]), std::vector<std::string>{"Tab"});
    EXPECT_TRUE(open["$defs"]["Tab"].contains("enum"));
    EXPECT_TRUE(select_tab["$defs"]["Tab"].contains("oneOf"));
    // Alternatives that are plain strings are gathered into a single `enum` entry instead of
    // getting one entry each.
    EXPECT_EQ(select_tab["$defs"]["Tab"]["oneOf"][0],
              Json({{"type", "string"}, {"enum", {"math", "events"}}}));

    const Json script_export = argument_document("telemetry", "export_script");
    // A nullable record is written as `anyOf` with a null branch, since a `$ref` has no type list
    // to which "null" could be added, unlike the nullable arrays and booleans elsewhere.
    EXPECT_EQ(write_json(script_export["properties"]["reference"]),
              R"({"anyOf":[{"$ref":"#/$defs/ReferenceSource"},{"type":"null"}]})");
    EXPECT_EQ(script_export["$defs"]["ReferenceSource"]["required"], Json({"source", "lap"}));

    const Json edit = argument_document("scripts", "edit");
    // The description spans several lines; in the raw string `\n` is a backslash and a letter,
    // which is how the writer escapes a line break inside JSON text.
    EXPECT_EQ(
        write_json(edit["properties"]["edits"]),
        R"({"description":"Exact text replacements applied in order to the current file, instead\n)"
        R"(of resending it. Each `old_text` must occur exactly once (unless\n`replace_all`); LF )"
        R"(text also matches a CRLF file.","type":["array","null"],)"
        R"("items":{"$ref":"#/$defs/TextEdit"},"default":null})");
    EXPECT_TRUE(edit["$defs"].contains("TextEdit"));
}

TEST(OperationSchemaRootsTest, WorkspaceSettingsComeFromThePageSettingsProperties) {
    const auto settings = workspace_setting_descriptors();
    ASSERT_EQ(settings.size(), 4u);
    EXPECT_EQ(settings[0].id, "column_widths_rems");
    EXPECT_EQ(settings[0].description, "Files, analysis and video column widths");
    EXPECT_EQ(settings[0].unit, std::optional<std::string>("rem"));
    // The long digits come from single-precision values widened to double: the float nearest to
    // 42.857143 is written as 42.85714340209961. Holding the defaults as doubles would change this
    // text.
    EXPECT_EQ(write_json(settings[0].default_value),
              "[21.928571701049805,42.85714340209961,21.428571701049805]");
    // The schema keeps the property's own description, while the descriptor's `description` above
    // is a separate, shorter text. Unlike the patch form of the same setting, this one is neither
    // nullable nor given a default.
    EXPECT_EQ(
        write_json(settings[0].schema),
        R"({"description":"widths of three columns in this order: files, analysis, video; in rem",)"
        R"("type":"array","items":{"type":"number","format":"float"},"minItems":3,"maxItems":3})");
    EXPECT_EQ(settings[3].id, "show_sectors");
    EXPECT_EQ(settings[3].description, "Show sector boundaries");
    EXPECT_EQ(settings[3].default_value, Json(true));
    EXPECT_FALSE(settings[3].unit.has_value());
    EXPECT_FALSE(settings[3].choices_key.has_value());
    EXPECT_EQ(settings[1].description, "Collapse files panel");
    EXPECT_EQ(settings[2].description, "Collapse video panel");
}

// A minimal feature whose single operation is registered by name, with no schema given here. The
// pair must be one that `argument_document` can find as well, because the test below compares the
// two.
class TableFeature : public FeatureHandler {
  public:
    FeatureDescriptor descriptor() const override {
        FeatureDescriptor feature;
        feature.id = "commands";
        feature.description = "d";
        feature.operations.push_back(register_table_operation("commands", "wait_for_job", "Waits.",
                                                              ExecutionClass::background_job));
        return feature;
    }
};

TEST(OperationSchemaRootsTest, CapabilitiesPublishTheDocumentsUnchanged) {
    OperationRegistry registry;
    ASSERT_TRUE(registry.register_feature(std::make_shared<TableFeature>()).has_value());
    const auto& text = registry.capabilities_json();
    ASSERT_TRUE(text.has_value());
    const auto listed = telemetry::json::read_json(*text);
    ASSERT_TRUE(listed.has_value());
    // One feature with one operation was registered, so both indexes are zero.
    const Json& operation = (*listed)[0]["operations"][0];
    // Comparing written text rather than values also holds the member order through the registry's
    // writing and the reading back.
    EXPECT_EQ(write_json(operation["input_schema"]),
              write_json(argument_document("commands", "wait_for_job")));
    EXPECT_EQ(operation["output_schema"]["title"], "AnyValue");
    // The feature sets no such flag itself; an operation registered as `background_job` is listed
    // as not read-only.
    EXPECT_EQ(operation["read_only"], false);
}

}  // namespace
}  // namespace kelvanor::application
