/*
 * Checks the JSON schemas published for command arguments against tables of expected description
 * texts. A row pairs a record and a path of property names with the text wanted there, or with
 * nullopt where there must be none. `described` builds the record's schema document into the row,
 * and `description_at` walks that document to find what is published. One test joins the five
 * tables and compares them row by row. The other tests look at what such a path cannot reach: the
 * `oneOf` choices, the required members, the full set of texts in one document, and long texts
 * checked in part.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/records/cloud_catalog/cloud_catalog_records.hpp"
#include "kelvanor-application/records/device/device_records.hpp"
#include "kelvanor-application/records/lap_queries/lap_references.hpp"
#include "kelvanor-application/records/lap_queries/lap_selections.hpp"
#include "kelvanor-application/records/live_controls/live_control_records.hpp"
#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-application/records/root_commands/page_content_commands.hpp"
#include "kelvanor-application/records/root_commands/page_structure_commands.hpp"
#include "kelvanor-application/records/script_navigation/script_navigation_records.hpp"
#include "kelvanor-application/records/script_settings/script_choice_records.hpp"
#include "kelvanor-application/records/scripts/script_records.hpp"
#include "kelvanor-application/records/settings_commands/settings_command_records.hpp"
#include "kelvanor-application/records/telemetry/optimal_export.hpp"
#include "kelvanor-application/records/telemetry/script_export.hpp"
#include "kelvanor-application/records/widgets/widget_settings_records.hpp"
#include "kelvanor-application/records/workspace_document/workspace_document_records.hpp"
#include "records/record_table.hpp"

// The descriptions the assistant reads in the argument schemas of the page, trace, widget and
// detector commands and of the axis, events and aggregation settings: each says exactly what the
// command documents, and a member documented without one carries none.
namespace kelvanor::application::records {
namespace {

// The definition a schema refers to, or the schema itself when it refers to none.
const Json& resolved(const Json& document, const Json& schema) {
    // An inline schema is its own definition, so callers may pass a property without knowing
    // whether it was written in place or shared through `$defs`.
    if (!schema.contains("$ref"))
        return schema;
    // The definition's name is what follows the last slash: `#/$defs/Mode` gives `Mode`. Without a
    // slash `rfind` gives `npos`, and adding one wraps to 0, so the whole text would be taken as
    // the name.
    const std::string ref = schema["$ref"].get<std::string>();
    // One reference is followed, not a chain: a definition that is itself a `$ref` comes back as
    // it stands. The result points into `document`, which must therefore outlive it.
    return document["$defs"][ref.substr(ref.rfind('/') + 1)];
}

// One row of a table: where to look and what must be found there. The row keeps a whole schema
// document of its own, so it can be moved between vectors and checked later without regard to the
// other rows.
struct DescriptionCase {
    // The schema name of the record. It begins the path shown when a row fails; the lookup itself
    // does not use it.
    std::string record;
    // The root that both the property walk and the `$ref` lookups start from. Definitions are
    // found under this root, so a nested schema cannot be checked apart from it.
    Json document;
    std::vector<std::string> properties;  // the path of property names; empty: the record
    // nullopt is a claim and not a gap: the row fails if some text is published where none is
    // expected.
    std::optional<std::string> description;
};

// The name and the document both come from `K`, so they cannot disagree within a row. The document
// is built anew at each call, so ten rows on one record hold ten equal documents.
template <typename K>
DescriptionCase described(std::vector<std::string> properties,
                          std::optional<std::string> description) {
    // The values follow the order of the fields in `DescriptionCase`, because this is aggregate
    // initialization: a field added or moved there must be matched here.
    return {std::string(K::schema_type().schema_name), root_schema_document<K>(),
            std::move(properties), std::move(description)};
}

// The schema at the path, its description read beside a reference as well as in the definition
// it refers to when the property itself names none.
std::optional<std::string> description_at(const DescriptionCase& c) {
    // The walk keeps a pointer into the row's document, since it is aimed anew at each name and a
    // reference cannot be. With an empty path the loop does not run and the pointer stays on the
    // record's root.
    const Json* schema = &c.document;
    for (const auto& name : c.properties) {
        // The reference is resolved before a step down, not after it. For `{"script",
        // "script_revision"}` the first turn leaves `schema` on the property `script`, which may
        // be just a `$ref`; the second turn resolves that and looks for `script_revision` in the
        // definition. The last property is left unresolved, so that a text beside its reference
        // can still be seen.
        const Json& properties = resolved(c.document, *schema)["properties"];
        // A name the schema lacks yields a text of its own, not nullopt. Otherwise a row that
        // expects no description would pass after its member had been renamed or dropped.
        if (!properties.contains(name))
            return "(no property " + name + ")";
        schema = &properties[name];
    }
    // A text beside the reference wins over the one in the definition, as it speaks of this use of
    // a shared type and not of the type at large.
    if (schema->contains("description"))
        return (*schema)["description"].get<std::string>();
    // The definition's own text counts when the property has none, so a nullopt row demands
    // silence in both places. Describing a shared definition therefore fails the nullopt rows of
    // properties that refer to it. Without a `$ref` this looks at the same schema again and finds
    // nothing new.
    const Json& definition = resolved(c.document, *schema);
    if (definition.contains("description"))
        return definition["description"].get<std::string>();
    return std::nullopt;
}

using root_commands::AddAxis;
using root_commands::AddDetector;
using root_commands::AddTrace;
using root_commands::ComposedAxis;
using root_commands::ComposedTrace;
using root_commands::ConfigureTrace;
using root_commands::CreatePlot;
using root_commands::CreateWidget;
using root_commands::DuplicatePage;
using root_commands::LoadPage;
using root_commands::Markers;
using root_commands::MoveRow;
using root_commands::MoveWidget;
using root_commands::NewAxis;
using root_commands::RemoveFromPage;
using root_commands::Reorder;
using root_commands::ReplacePage;
using root_commands::WidgetTarget;
using script_settings::EventScript;
using script_settings::ScriptAggregationSetting;
using script_settings::ScriptChoice;
using std::nullopt;

// One member name may appear for several records with different demands: `target` has a text for
// `MoveRow` and `AddTrace` but none for `MoveWidget` or `WidgetTarget`. A row speaks for its own
// record alone, so a new command needs rows of its own.
std::vector<DescriptionCase> command_cases() {
    // A path with two names reaches into a nested record. `{"script", "arguments"}` on
    // `AddDetector` is the `arguments` member of `script`, and its text differs from that of
    // `arguments` in `ScriptChoice`. A newline inside an expected text is part of it, so moving
    // the break fails the row even when the words agree.
    return {
        described<Record<MoveRow>>({"expected_revision"}, nullopt),
        described<Record<MoveRow>>({"target"}, "Plot or widget-row identity from layout.inspect."),
        described<Record<MoveRow>>({"page"},
                                   "Destination page. Use layout.reorder_rows for the same page."),
        described<Record<MoveRow>>({"index"},
                                   "Position in the destination page, before insertion."),
        described<Record<MoveWidget>>({"target"}, nullopt),
        described<Record<MoveWidget>>({"page"}, nullopt),
        described<Record<MoveWidget>>(
            {"row"},
            "Existing destination widget row; omit to create a row on the destination page."),
        described<Record<MoveWidget>>({"index"},
                                      "Widget index in an existing row, or new row index after "
                                      "removing an empty source row."),
        described<Record<AddTrace>>({"expected_revision"}, nullopt),
        described<Record<AddTrace>>({"target"}, "Destination axis identity."),
        described<Record<AddTrace>>({"index"}, nullopt),
        described<Record<ConfigureTrace>>({"target"}, nullopt),
        described<Record<ConfigureTrace>>({"channel"},
                                          "Omitted keeps the binding. Changing a binding resets "
                                          "display units unless explicitly supplied."),
        described<Record<ConfigureTrace>>({"smoothness"},
                                          "Native smoothing setting, from zero through one."),
        described<Record<ConfigureTrace>>({"display_unit"},
                                          "A label from plot_channels.units, or \"automatic\". "
                                          "Explicit units require a compatible selected lap."),
        described<Record<CreateWidget>>({"page"}, nullopt),
        described<Record<CreateWidget>>({"kind"}, "Kind from widgets.kinds."),
        described<Record<CreateWidget>>(
            {"channels"},
            "Ordered channels: one for value/histogram/map; x then one per Y axis "
            "(one to four) for scatter; table columns; none for events."),
        described<Record<CreateWidget>>({"row"}, "Existing widget row; omitted creates a new row."),
        described<Record<CreateWidget>>(
            {"index"}, "Widget index in an existing row, or page row index when creating a row."),
        described<Record<CreateWidget>>({"fraction"}, nullopt),
        described<Record<WidgetTarget>>({"target"}, nullopt),
        described<Record<Markers>>({"show_markers"}, nullopt),
        described<Record<Markers>>({"filters"},
                                   "Alternative event filters; an empty list shows all events."),
        described<Record<ReplacePage>>({"expected_revision"}, nullopt),
        described<Record<ReplacePage>>({"target"}, nullopt),
        described<Record<ReplacePage>>(
            {"configuration"},
            "Edited configuration from layout_configuration.read_page. Retain IDs of\nexisting "
            "objects and assign fresh UUIDs to newly created objects."),
        described<Record<DuplicatePage>>({"name"}, nullopt),
        described<Record<DuplicatePage>>({"activate"}, nullopt),
        described<Record<LoadPage>>(
            {"configuration"},
            "Configuration returned by layout_configuration.read_page, up to 512 KiB."),
        described<Record<LoadPage>>({"index"}, "Append by default. Existing pages are retained."),
        described<Record<LoadPage>>({"name"}, nullopt),
        described<Record<CreatePlot>>({"axes"}, nullopt),
        described<Record<CreatePlot>>({"height"}, nullopt),
        described<Record<CreatePlot>>({"index"},
                                      "Insert before this zero-based row index; omitted appends."),
        described<Record<NewAxis>>({"name"}, nullopt),
        described<Record<RemoveFromPage>>({"target"}, nullopt),
        described<Record<AddAxis>>({"name"}, nullopt),
        described<Record<Reorder>>({"order"}, nullopt),
        described<Record<ComposedAxis>>(
            {"settings"}, "Partial plot_axis settings; omitted fields use native defaults."),
        described<Record<ComposedAxis>>({"channels"}, nullopt),
        described<Record<ComposedTrace>>({"channel"}, nullopt),
        described<Record<ComposedTrace>>({"smoothness"}, nullopt),
        described<Record<ComposedTrace>>(
            {"presentation"},
            "Partial plot_trace settings (line style, fill, point size, value display)."),
        described<Record<workspace_document::LapChoice>>({"source"},
                                                         "Omit only for the global optimal lap."),
        described<Record<workspace_document::LapChoice>>({"id"}, nullopt),
        described<Record<workspace_document::LapChoice>>({"kind"}, nullopt),
        described<Record<ScriptChoice>>({"script"},
                                        "Normalized library-relative path from scripts.list."),
        described<Record<ScriptChoice>>({"script_revision"},
                                        "Exact source hash from scripts.list/read/validation."),
        described<Record<ScriptChoice>>(
            {"arguments"},
            "Values by input name. Numbers are canonical (m/s, bar, seconds,\ndegrees, 0-1 "
            "fractions), whatever unit the input declares;\nscripts.list reports each number "
            "input's unit and canonical_unit."),
        described<Record<AddDetector>>({"enabled"}, nullopt),
        described<Record<AddDetector>>({"script", "script"},
                                       "Normalized library-relative event script path."),
        described<Record<AddDetector>>({"script", "script_revision"}, nullopt),
        described<Record<AddDetector>>(
            {"script", "arguments"},
            "Replaces explicit bindings. Omitted inputs retain automatic defaults."),
    };
}

// An empty path asks for the text of the record itself. `ScriptAggregationSetting` must have one
// and `AxisSettings` must not, while members of both are asked for in rows of their own.
std::vector<DescriptionCase> settings_cases() {
    using plot::AxisReferenceLine;
    using plot::AxisSettings;
    using widgets::EventsSettings;
    // Adjacent literals are joined with nothing between them, so a space or newline at a seam has
    // to be written in one of the two pieces.
    return {
        described<Record<EventsSettings>>({"scope"}, nullopt),
        described<Record<EventsSettings>>(
            {"filters"}, "Empty means all events. Nonempty rules are alternatives (OR)."),
        described<Record<ScriptAggregationSetting>>(
            {}, "A library aggregation script (kind = \"aggregation\") from scripts.list."),
        described<Record<ScriptAggregationSetting>>({"script"}, "Library-relative script path."),
        described<Record<ScriptAggregationSetting>>({"script_revision"},
                                                    "Optional exact SHA-256 source revision."),
        described<Record<ScriptAggregationSetting>>({"name"},
                                                    "Published display name; ignored on input."),
        described<Record<AxisSettings>>({}, nullopt),
        described<Record<AxisSettings>>({"show_grid"}, nullopt),
        described<Record<AxisReferenceLine>>({"value"}, "The value, in `unit`."),
        described<Record<AxisReferenceLine>>(
            {"unit"},
            "The label of the unit the value is in, as plot_channels.units lists\n"
            "units; null takes the value in whatever unit the axis displays."),
        described<Record<AxisReferenceLine>>(
            {"label"}, "A short label shown after the value in the line's tag."),
        described<Record<AxisReferenceLine>>(
            {"color_index"}, "Index in the nine lap colours; null draws the line grey."),
    };
}

// The script library, device, live and Scripts window arguments: the members their operations
// document, word for word, and none on the members they leave undocumented.
std::vector<DescriptionCase> service_cases() {
    using live_controls::connect::Connect;
    // `expected_revision` is worded by command: `SetFollowing` and `Disconnect` warn against the
    // observation revision, `Connect` just names where the value comes from, and `scripts::Delete`
    // carries no text. A wording that two commands share is repeated here, so a change to it has
    // to be made in both rows.
    return {
        described<Record<scripts::Read>>({"path"}, nullopt),
        described<Record<scripts::Create>>({"path"}, nullopt),
        described<Record<scripts::Create>>({"source"}, nullopt),
        described<Record<scripts::Delete>>({"expected_revision"}, nullopt),
        described<Record<scripts::Edit>>({"path"}, nullopt),
        described<Record<scripts::Edit>>(
            {"source"}, "The complete new source. Give either `source` or `edits`."),
        described<Record<scripts::Edit>>(
            {"edits"},
            "Exact text replacements applied in order to the current file, instead\n"
            "of resending it. Each `old_text` must occur exactly once (unless\n"
            "`replace_all`); LF text also matches a CRLF file."),
        described<Record<scripts::Edit>>(
            {"expected_revision"},
            "The SHA-256 revision from scripts.read, scripts.list or the last write."),
        described<Record<scripts::Validate>>({"source"}, nullopt),
        described<Record<scripts::Validate>>(
            {"path"},
            "Library-relative path the source is (or will be) saved as. Its\n"
            "`require` calls resolve from there against the script library, and\n"
            "files in lib/ or files that do not declare a script validate as modules."),
        described<Record<script_edits::TextEdit>>(
            {"old_text"},
            "Text to replace, copied exactly from the current source, including\n"
            "indentation and line breaks. It must occur exactly once unless\n"
            "`replace_all` is true; include surrounding lines to make it unique."),
        described<Record<script_edits::TextEdit>>(
            {"new_text"}, "The replacement text; empty deletes `old_text`."),
        described<Record<script_edits::TextEdit>>(
            {"replace_all"}, "Replace every occurrence instead of requiring exactly one."),
        described<Record<device::Download>>(
            {"link"}, "Exact kelvanor://open link provided by Orsolt's outing Export/Open action."),
        described<Record<device::Download>>(
            {"destination"},
            "Absolute path to a new .kln or .xkln file. Existing files are never replaced."),
        described<Record<cloud_catalog::live_devices::ListLiveDevices>>(
            {"organization_id"}, "Exact ID from cloud_catalog.organizations."),
        described<Record<live_controls::SetFollowing>>(
            {"expected_revision"},
            "live.inspect's control_revision, not its observation revision."),
        described<Record<live_controls::SetFollowing>>({"connection"}, nullopt),
        described<Record<live_controls::SetFollowing>>({"following"}, nullopt),
        described<Record<live_controls::Disconnect>>(
            {"expected_revision"},
            "live.inspect's control_revision, not its observation revision."),
        described<Record<live_controls::Disconnect>>({"connection"}, nullopt),
        described<Record<Connect>>({"expected_revision"}, "live.inspect control_revision."),
        described<Record<Connect>>({"expected_track_revision"},
                                   "tracks.inspect revision. Checked again before attachment."),
        described<Record<Connect>>({"expected_authorization_generation"},
                                   "cloud_catalog.status authorization_generation."),
        described<Record<Connect>>({"organization_id"}, nullopt),
        described<Record<Connect>>({"device_id"}, nullopt),
        described<Record<Connect>>({"logical_session_id"}, nullopt),
        described<Record<Connect>>(
            {"track_context"}, "Explicit lap context avoids an invisible track-selection dialog."),
        described<Record<Connect>>(
            {"following"},
            "Whether new incoming laps should take the normal Follow Live selection."),
        described<Record<script_navigation::OpenEditor>>(
            {"script_revision"},
            "SHA-256 revision from scripts.list/read; the source must be published."),
        described<Record<telemetry::script_exports::ScriptExport>>(
            {"script"}, "Unsaved callback source is accepted without changing the script library."),
        described<Record<telemetry::script_exports::ScriptExport>>(
            {"path"},
            "Library-relative path of the script; its `require` calls resolve from\n"
            "there against the script library."),
    };
}

// The optimal-lap and script exports: only the script's source and path and the optimal lap's
// reference are described; the other members, the reference lap's included, carry none.
std::vector<DescriptionCase> export_cases() {
    using lap_queries::ReferenceSource;
    using telemetry::optimal::OptimalExport;
    using telemetry::script_exports::ScriptExport;
    // Built with loops, because the members expected to have no text differ in name alone. The
    // order of the rows has no effect on the result.
    std::vector<DescriptionCase> cases;
    // The two members of `ScriptExport` that do have a text, `script` and `path`, are covered in
    // `service_cases`.
    for (const char* member :
         {"source", "snapshot", "reference", "lap", "overrides", "destination", "format"})
        cases.push_back(described<Record<ScriptExport>>({member}, nullopt));
    // `selection` itself must carry no text, neither on the property nor in a definition it refers
    // to. Its members are taken up one level down in the next loop.
    for (const char* member : {"outings", "selection", "destination", "format"})
        cases.push_back(described<Record<OptimalExport>>({member}, nullopt));
    // These paths pass through `selection`, so they also show that it still has these members: a
    // missing one would yield the "(no property ...)" text and fail.
    for (const char* member : {"channels", "axis", "offset", "limit"})
        cases.push_back(described<Record<OptimalExport>>({"selection", member}, nullopt));
    // Kept apart from the loop above, which gives nullopt to each name it is handed.
    cases.push_back(described<Record<OptimalExport>>(
        {"selection", "reference"}, "Optional sealed reference among the selected source laps."));
    // `ReferenceSource` is checked from its own root, so these paths need not pass through an
    // export record.
    for (const char* member : {"source", "snapshot", "lap"})
        cases.push_back(described<Record<ReferenceSource>>({member}, nullopt));
    return cases;
}

// The track and source configuration commands: their revisions say where they come from, the
// choice of a file or a definition and both selection policies say what they do.
std::vector<DescriptionCase> track_command_cases() {
    using settings_commands::ChooseTrack;
    using settings_commands::ConfigureSource;
    // The same member name stands for different revisions here: `expected_revision` is the one
    // from `tracks.inspect` in `ChooseTrack` but the workspace's in `ConfigureSource`, where the
    // track's is `expected_track_revision`. Swapped texts would send a caller to the wrong
    // operation for the value.
    return {
        described<Record<ChooseTrack>>({"expected_revision"}, "Revision from tracks.inspect."),
        described<Record<ChooseTrack>>({"expected_workspace_revision"},
                                       "Revision from workspace.inspect."),
        described<Record<ConfigureSource>>({"expected_revision"}, "Current workspace revision."),
        described<Record<ConfigureSource>>(
            {"expected_track_revision"},
            "Current tracks.inspect revision, including when no track is active."),
        described<Record<ConfigureSource>>(
            {"expected_configuration_revision"},
            "channel_configuration.revision from telemetry.channels for this source."),
    };
}

TEST(PublishedArgumentDescriptions, TheTrackChoiceAndSelectionPoliciesSayWhatTheyDo) {
    // The document must stay a named local, because `choice` and `selection` below are references
    // into it.
    const Json document = root_schema_document<Record<settings_commands::ChooseTrack>>();
    const Json& choice = resolved(document, document["properties"]["track"]);
    // Asserted, so the test stops and prints the schema if a variant is added or dropped. The
    // checks that follow look variants up by name and would not notice a fourth one.
    ASSERT_EQ(choice["oneOf"].size(), 3u) << choice.dump();
    std::map<std::string, Json> variants;
    // Variants are filed under the constant of their `kind` member and not by position, so
    // reordering the choices does not matter to this test.
    for (const Json& variant : choice["oneOf"])
        variants[variant["properties"]["kind"]["const"].get<std::string>()] = variant;
    // `value` gives the fallback when the variant has no description, so a lost text shows up as
    // an ordinary mismatch.
    EXPECT_EQ(variants["file"].value("description", ""),
              "Absolute .ktrck path and content SHA-256 from track_library.inspect_file.");
    EXPECT_EQ(variants["definition"].value("description", ""),
              "Complete native geometry, start/finish and sector definition. Does not overwrite "
              "a file.");
    // Asks whether the key exists at all, so a description of whatever wording fails.
    EXPECT_FALSE(variants["none"].contains("description")) << variants["none"].dump();

    // The policies are plain constants without a `kind`, so the whole array is compared. That
    // fixes order and number as well as wording: `preserve_exact` comes first, `clear` second, and
    // a third policy would have to be added here.
    const Json& selection = resolved(document, document["properties"]["selection"]);
    const Json expected = Json::parse(R"([
        {"description": "Keep selected laps only when their exact recording intervals still exist. Otherwise fail without changing the workspace.",
         "type": "string", "const": "preserve_exact"},
        {"description": "Explicitly clear selection/reference when changing lap boundaries.",
         "type": "string", "const": "clear"}])");
    EXPECT_EQ(selection["oneOf"], expected) << selection.dump();
}

// Every description anywhere in a schema document, by its place in the document.
void collect_descriptions(const Json& schema, const std::string& at,
                          std::map<std::string, std::string>& found) {
    // `found` is keyed by the place of the schema that holds the text, so the description of a
    // root member `track` would be filed under `/properties/track`, with no `/description` at the
    // end. Numbers, texts and other scalars match neither branch, which ends the recursion.
    if (schema.is_object()) {
        for (const auto& [key, value] : schema.items()) {
            // The value has to be text. A property that happens to be named `description` has a
            // schema object as its value, and the walk goes on into it as into other keys.
            if (key == "description" && value.is_string())
                found[at] = value.get<std::string>();
            else
                collect_descriptions(value, at + "/" + key, found);
        }
    } else if (schema.is_array()) {
        // Array items are told apart by index, as in `/oneOf/0` and `/oneOf/1`. Without it the
        // texts of sibling variants would share one place, and the later would overwrite the
        // earlier in `found`.
        for (std::size_t i = 0; i < schema.size(); ++i)
            collect_descriptions(schema[i], at + "/" + std::to_string(i), found);
    }
}

// The track command's schema says only what the command documents: its revisions, its choices
// and its selection policies; the track's geometry members carry no text of their own.
TEST(PublishedArgumentDescriptions, TheTrackCommandCarriesOnlyTheTextsItDocuments) {
    const Json document = root_schema_document<Record<settings_commands::ChooseTrack>>();
    std::map<std::string, std::string> found;
    // The walk covers `$defs` along with `properties`, so a text on a shared definition is found
    // even if no property repeats it.
    collect_descriptions(document, "", found);
    // The texts are compared without their places. They go into a vector and not a set, so a text
    // that turns up at a second place changes the count and fails the test.
    std::vector<std::string> texts;
    for (const auto& [at, text] : found)
        texts.push_back(text);
    // `found` is ordered by place, which has nothing to do with the order of the list below, so
    // both sides are sorted first.
    std::ranges::sort(texts);
    // Six texts for the whole document. The rows on `ChooseTrack` ask about chosen members; this
    // list is what catches a description added to a member that has no row.
    std::vector<std::string> expected = {
        "Revision from tracks.inspect.",
        "Revision from workspace.inspect.",
        "Absolute .ktrck path and content SHA-256 from track_library.inspect_file.",
        "Complete native geometry, start/finish and sector definition. Does not overwrite a "
        "file.",
        "Keep selected laps only when their exact recording intervals still exist. Otherwise "
        "fail without changing the workspace.",
        "Explicitly clear selection/reference when changing lap boundaries.",
    };
    std::ranges::sort(expected);
    EXPECT_EQ(texts, expected) << document.dump(2);
}

// The library tabs: the two whose names say what they hold share one plain choice, the other
// two stand alone with their descriptions.
// The source configuration lists its time unit as required (null when the file needs none),
// though decoding takes a missing one as none.
TEST(PublishedArgumentDescriptions, ConfigureListsTheTimeUnitAmongItsRequiredMembers) {
    using settings_commands::ConfigureSource;
    const Json document = root_schema_document<Record<ConfigureSource>>();
    std::vector<std::string> required;
    for (const Json& name : document["required"])
        required.push_back(name.get<std::string>());
    // Sorting makes the test independent of the order in which members are declared. The expected
    // list is alphabetical and must stay so when a name is added.
    std::ranges::sort(required);
    // Equality and not containment: a member that becomes optional drops out of the list, one that
    // becomes required joins it, and either change fails.
    EXPECT_EQ(required,
              (std::vector<std::string>{"expected_configuration_revision", "expected_revision",
                                        "expected_track_revision", "source", "time_source_unit"}));
}

TEST(PublishedArgumentDescriptions, TheLibraryTabsDescribeOnlyAggregationsAndModules) {
    const Json document = root_schema_document<Record<script_navigation::SelectTab>>();
    // `tab` may be inline or a reference; `resolved` hides the difference, so moving the choice
    // into `$defs` or out of it leaves this test passing.
    const Json& tab = resolved(document, document["properties"]["tab"]);
    // In the raw literal the backslash sequences reach the JSON parser untouched, and it turns
    // them into quotes and newlines. The names without a description share one `enum` entry at the
    // front, whereas a described name has a `const` entry to itself.
    const Json expected = Json::parse(R"([
        {"type": "string", "enum": ["math", "events"]},
        {"description": "Custom aggregations (`kind = \"aggregation\"`) chosen wherever widgets\nchoose an aggregation.",
         "type": "string", "const": "aggregations"},
        {"description": "Library modules shared by scripts through `require`.",
         "type": "string", "const": "modules"}])");
    EXPECT_EQ(tab["oneOf"], expected) << tab.dump();
}

TEST(PublishedArgumentDescriptions, EachMemberSaysWhatItsCommandDocuments) {
    // The first table is taken as it is and the others are appended. Their order affects just the
    // order in which failures are printed.
    auto cases = command_cases();
    // The loop variable refers into the temporary vector, which lives until the loop ends, so its
    // rows can be moved out. A row carries a whole schema document that would otherwise be copied.
    for (auto& c : settings_cases())
        cases.push_back(std::move(c));
    for (auto& c : service_cases())
        cases.push_back(std::move(c));
    for (auto& c : track_command_cases())
        cases.push_back(std::move(c));
    // A new table function has to be appended in this way too, or its rows are never compared.
    for (auto& c : export_cases())
        cases.push_back(std::move(c));
    for (const auto& c : cases) {
        // Builds a label such as `Name.script.arguments`, starting from the schema name. A row
        // with an empty path is labelled by the record alone.
        std::string path = c.record;
        for (const auto& name : c.properties)
            path += "." + name;
        // Both sides are optionals, so one comparison serves both kinds of row: equal texts, or
        // none on either side. EXPECT lets the loop go on after a mismatch, and one run shows
        // every row that fails.
        EXPECT_EQ(description_at(c), c.description) << path;
    }
}

TEST(PublishedArgumentDescriptions, TheLongerTextsAreWhole) {
    const Json aggregation = root_schema_document<Record<ScriptAggregationSetting>>();
    // Read straight from the property without `resolved`, so this text has to stand beside the
    // property and not just in a definition.
    const std::string arguments =
        aggregation["properties"]["arguments"]["description"].get<std::string>();
    // The text is pinned at its start, at a phrase inside it and at its end, so losing the tail
    // fails even though the opening still matches.
    EXPECT_TRUE(
        arguments.starts_with("Inputs by name; omitted inputs use their declared defaults "
                              "(channel inputs their default channel for each outing)."));
    // `find` gives `npos` when the phrase is absent, so the phrase must occur, but its position is
    // free.
    EXPECT_NE(arguments.find("Channel inputs bind {\"predefined\": \"brake\"} or "
                             "{\"system\": ..., \"channel\": ...};"),
              std::string::npos);
    EXPECT_TRUE(arguments.ends_with("scripts.list reports each input's kind and unit."));

    const Json line = root_schema_document<Record<plot::AxisReferenceLine>>();
    const std::string text = line["description"].get<std::string>();
    // The length is in bytes and counts newlines. Together with the opening checked below it shows
    // that the text was not cut short; an edit that changes the length needs a new number here.
    EXPECT_EQ(text.size(), 461U);
    // The opening ends in two newlines: the blank line after the first sentence is part of the
    // published text.
    EXPECT_TRUE(text.starts_with(
        "A dashed line across a plot at a fixed value, with a tag at its right end.\n\n"));

    const Json axis = root_schema_document<Record<plot::AxisSettings>>();
    const Json& grid = resolved(axis, axis["properties"]["show_grid"]);
    // The whole dump is searched and not just a description, so the words may not turn up anywhere
    // within the resolved schema. Here `npos` is the wanted answer, the reverse of the check on
    // channel inputs above.
    EXPECT_EQ(grid.dump().find("Zero Line"), std::string::npos) << grid.dump();
}

}  // namespace
}  // namespace kelvanor::application::records
