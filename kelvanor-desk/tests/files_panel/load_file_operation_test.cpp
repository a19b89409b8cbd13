/*
 * Prepares load_file calls against published snapshots made in memory, and checks which are
 * refused, with what error, and what the accepted command carries to the worker. Most calls go
 * from load through load_into and published_with to DeskImportsFeature::prepare_commit. The helper
 * call_for supplies a call that is accepted, so a case changes one member and owes its refusal to
 * it. Preparation needs both the workspace and the tracks, and answers busy while either is
 * unpublished. Most paths name no real file; only a call with a download has its bytes compared on
 * disk. The schema tests read the descriptor's last operation.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/records/channels/import_mapping_records.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/state/tracks_area.hpp"
#include "kelvanor-desk/files_panel/load_file_operation.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/telemetry_files/import_configuration.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::desk {
namespace {

using application::ErrorCode;
using application::Json;
using application::MutationRequest;

// A snapshot of a program that has published its tracks (revision 0, no track chosen) and the
// given workspace.
application::PublishedSnapshot published_with(const Json& workspace) {
    // The app exists just long enough to capture a real tracks publication, and the snapshot keeps
    // that result after the app is gone.
    kui::TestApp test_app;
    install_track_state(test_app.app());
    application::PublishedSnapshot snapshot;
    // The two halves are stored differently, the tracks as a typed payload and the workspace as a
    // JSON document, and prepare_commit looks for each in its own place.
    snapshot.payloads["tracks"] =
        application::Payload::of(capture_tracks_publication(test_app.app()));
    snapshot.documents["workspace"] = std::make_shared<const Json>(workspace);
    return snapshot;
}

// Here `recorded` is the revision the request was admitted under. It is separate from the
// expected_revision inside the arguments, and the two are checked independently.
application::ChangeOutcome load_into(
    const Json& workspace, Json arguments, std::string operation = "load_file",
    std::shared_ptr<const application::DownloadReceipts> receipts = nullptr,
    std::optional<std::uint64_t> recorded = std::nullopt) {
    DeskImportsFeature feature{nullptr, std::move(receipts)};
    return feature.prepare_commit(published_with(workspace),
                                  MutationRequest{.feature = "imports",
                                                  .operation = std::move(operation),
                                                  .arguments = std::move(arguments),
                                                  .expected_revision = recorded});
}

// A workspace without pages has no tables to count, so the attachment limits cannot be what
// refuses a call made through here.
application::ChangeOutcome load(
    Json arguments, std::string operation = "load_file",
    std::shared_ptr<const application::DownloadReceipts> receipts = nullptr) {
    return load_into({{"revision", 3}, {"pages", Json::array()}}, std::move(arguments),
                     std::move(operation), std::move(receipts));
}

// Has the form of a SHA-256 in hex, 64 digits, which is what preparation checks when no download
// is named. No file needs to match it.
const std::string any_revision(64, 'a');

// The members every call carries: the revisions it was prepared against and the file's.
Json call_for(std::string path, Json more = Json::object()) {
    Json arguments = {{"expected_revision", 3},
                      {"expected_track_revision", 0},
                      {"path", std::move(path)},
                      {"file_revision", any_revision}};
    // A member given in `more` replaces the default of the same name: {"expected_revision", 2}
    // turns the 3 above into a stale 2. This is how cases spoil a single member.
    arguments.update(more);
    return arguments;
}

// A table's published configuration over the given lap scope with `columns` columns.
Json table(const char* scope, std::size_t columns) {
    // A random id keeps the tables of one workspace apart. The columns are empty objects, because
    // the limits depend on how many there are.
    return {{"id", application::Uuid::random_v4().to_string()},
            {"feature", "widget_table"},
            {"settings",
             {{"scope", scope}, {"columns", Json(std::vector<Json>(columns, Json::object()))}}}};
}

// A published workspace at revision 3 whose pages hold the given configurations.
Json workspace_of(std::vector<std::vector<Json>> pages) {
    Json document = {{"revision", 3}, {"pages", Json::array()}};
    // Every page gets an items list, even an empty one, because a page without it is refused
    // before its tables are looked at.
    for (auto& configurations : pages)
        document["pages"].push_back(
            {{"items", Json::array()}, {"configurations", Json(std::move(configurations))}});
    return document;
}

// The accepted calls show where each argument ends up in the command; the table of refusals then
// fixes the wording a caller sees for each malformed member.
TEST(LoadFileOperation, AFileRevisionSendsTheFileToTheWorkerWithItsChoices) {
    const Json mappings = {{{"label", "Speed"},
                            {"channel", {{"system", "csv"}, {"name", "Velocity"}}},
                            {"source_unit", nullptr}}};
    const auto staged = load(call_for(
        "/data/outings/drive.csv",
        {{"mappings", mappings}, {"time_source_unit", "Seconds"}, {"allow_without_track", true}}));
    ASSERT_TRUE(staged) << staged.error().message;
    // The command travels in the outcome's `attached` value and is asked for by type, so the check
    // after it fails if something else was attached.
    const auto command = staged->attached.as<LoadFileCommand>();
    ASSERT_TRUE(command);
    EXPECT_EQ(command->path, "/data/outings/drive.csv");
    EXPECT_EQ(command->worker.file_revision, any_revision);
    EXPECT_EQ(command->worker.mappings, mappings);
    EXPECT_EQ(command->worker.time_source_unit, "Seconds");
    // This choice was left out of the call, so it must come out as false: loading far from the
    // track has to be allowed explicitly.
    EXPECT_FALSE(command->worker.allow_distant_track);
    EXPECT_TRUE(command->worker.allow_without_track);
    EXPECT_EQ(command->track_revision, std::optional<std::uint64_t>(0));
    const auto plain = load(call_for("/a.ibt"));
    ASSERT_TRUE(plain) << plain.error().message;
    // An omitted time unit reaches the worker as null, not as an assumed unit.
    EXPECT_EQ(plain->attached.as<LoadFileCommand>()->worker.time_source_unit, nullptr);

    // Each member is read by the record's reader: a call without the file's revision (which
    // holds the worker to the inspected content) is refused as the reader refuses it.
    struct Case {
        Json arguments;
        std::string message;
    };
    const Json base = call_for("/a.csv");
    // Both helpers work on a copy of the accepted call, so no case inherits the fault of another.
    auto with = [&](const char* key, Json value) {
        Json arguments = base;
        arguments[key] = std::move(value);
        return arguments;
    };
    auto without = [&](const char* key) {
        Json arguments = base;
        arguments.erase(key);
        return arguments;
    };
    // A value of the wrong type and one of the right type but wrong form get different answers: 7
    // is not a string at all, while "abc" is a string that is no SHA-256. Unknown members are
    // refused rather than ignored, so a misspelt choice cannot be lost unnoticed.
    const std::vector<Case> cases = {
        {without("file_revision"), "missing field `file_revision`"},
        {without("expected_track_revision"), "missing field `expected_track_revision`"},
        {without("expected_revision"), "missing field `expected_revision`"},
        {with("file_revision", "abc"),
         "Use the file's SHA-256 revision when reading another channel page."},
        {with("file_revision", 7), "invalid type: integer `7`, expected a string"},
        {with("time_source_unit", "Hours"),
         "unknown variant `Hours`, expected one of `Microseconds`, `Milliseconds`, `Seconds`, "
         "`Minutes`"},
        {with("allow_distant_track", "yes"), "invalid type: string \"yes\", expected a boolean"},
        {with("mappings", Json::object()), "invalid type: map, expected a sequence"},
        {with("mode", "x"),
         "unknown field `mode`, expected one of `expected_revision`, `expected_track_revision`, "
         "`path`, `file_revision`, `download_id`, `mappings`, `time_source_unit`, "
         "`allow_distant_track`, `allow_without_track`"},
        // One mapping per predefined channel at most: sixteen cannot all be distinct.
        {with("mappings", Json(std::vector<Json>(16, mappings[0]))),
         "Provide at most one mapping per predefined channel."},
        // The file is checked before the mappings are counted.
        {[&] {
             // Two faults in one call, to show which is reported: had the mappings been counted
             // first, the answer would be about them.
             Json arguments = with("mappings", Json(std::vector<Json>(16, mappings[0])));
             arguments["file_revision"] = "abc";
             return arguments;
         }(),
         "Use the file's SHA-256 revision when reading another channel page."},
    };
    for (const auto& c : cases) {
        const auto refused = load(c.arguments);
        ASSERT_FALSE(refused) << c.message;
        EXPECT_EQ(refused.error().code, ErrorCode::invalid_arguments) << c.message;
        EXPECT_EQ(refused.error().message, c.message);
    }
    // Fifteen is the highest number accepted, one for each predefined label. These are fifteen
    // copies of the Speed mapping, so preparation counts mappings and leaves repeated labels to a
    // later step.
    EXPECT_TRUE(load(with("mappings", Json(std::vector<Json>(15, mappings[0])))));
}

TEST(LoadFileOperation, RefusesBadPathsAndStaleRevisions) {
    const std::string path_text = "Choose an absolute local telemetry file path.";
    struct Case {
        Json arguments;
        ErrorCode code;
        std::string message;
    };
    // A path must be absolute and free of control characters; the second one is absolute but
    // contains the character 1. The third call is well formed and merely behind, 2 against the
    // published 3, so it is a conflict that can be retried after a fresh look.
    const std::vector<Case> cases = {
        {call_for("ibt/amg.ibt"), ErrorCode::invalid_arguments, path_text},
        {call_for("/outings/a\x01.ibt"), ErrorCode::invalid_arguments, path_text},
        {call_for("/a.ibt", {{"expected_revision", 2}}), ErrorCode::conflict,
         "The object changed; inspect it before retrying."},
    };
    for (const auto& c : cases) {
        const auto staged = load(c.arguments);
        ASSERT_FALSE(staged) << c.arguments.dump();
        EXPECT_EQ(staged.error().code, c.code) << c.arguments.dump();
        EXPECT_EQ(staged.error().message, c.message) << c.arguments.dump();
    }
    // Only load_file is a command; any other name, even one differing in case, is refused.
    for (const char* operation : {"inspect_file", "Load_file", "load_file "}) {
        // The arguments are valid, so the name alone causes the refusal. Although inspect_file is
        // one of the feature's operations, it is not one that can be committed.
        const auto refused = load(call_for("/a.ibt"), operation);
        ASSERT_FALSE(refused) << operation;
        EXPECT_EQ(refused.error().code, ErrorCode::unavailable);
        EXPECT_EQ(refused.error().message, "Unknown import command.");
    }
    // A download's receipt is kept by the analysis service: without it nothing can be checked.
    const auto no_service =
        load(call_for("/a.ibt", {{"download_id", application::Uuid::random_v4().to_string()}}));
    ASSERT_FALSE(no_service);
    EXPECT_EQ(no_service.error().code, ErrorCode::unavailable);
    EXPECT_EQ(no_service.error().message, "The analysis service is unavailable.");
}

// The call names the workspace revision it was prepared against, and the pipeline records the
// one its request was admitted under: either one behind the published workspace (revision 3) is a
// conflict that reports the call's own revision.
TEST(LoadFileOperation, BothTheCallsAndTheRequestsRevisionMustBeCurrent) {
    struct Case {
        std::uint64_t named;
        std::optional<std::uint64_t> recorded;
        bool accepted;
    };
    // Both numbers must equal the published 3. The last row names 4 twice: the two agree with each
    // other and are ahead of the workspace, and are still refused, so the test is for equality and
    // not for being recent enough.
    const Case cases[] = {
        {3, std::nullopt, true}, {3, 3, true},  {2, std::nullopt, false},
        {2, 3, false},           {3, 2, false}, {4, 4, false},
    };
    for (const Case& c : cases) {
        const auto staged = load_into({{"revision", 3}, {"pages", Json::array()}},
                                      call_for("/a.ibt", {{"expected_revision", c.named}}),
                                      "load_file", nullptr, c.recorded);
        const std::string name = std::to_string(c.named) + "/" +
                                 (c.recorded ? std::to_string(*c.recorded) : std::string("none"));
        ASSERT_EQ(staged.has_value(), c.accepted) << name;
        if (c.accepted) {
            EXPECT_EQ(staged->attached.as<LoadFileCommand>()->layout_revision, 3U) << name;
            continue;
        }
        EXPECT_EQ(staged.error().code, ErrorCode::conflict) << name;
        // For {3, 2} the error reads expected 3, actual 3: the recorded 2 caused the conflict, but
        // the revision reported is the one named in the call.
        EXPECT_EQ(staged.error().details.at("expected_revision"), c.named) << name;
        EXPECT_EQ(staged.error().details.at("actual_revision"), 3) << name;
    }
}

// The new laps join every all-lap table of the workspace at once: the published pages bound that
// work before the file is read.
TEST(LoadFileOperation, TheAllLapTablesOfTheWorkspaceBoundTheAttachment) {
    const std::string capacity = "This workspace exceeds bounded import attachment capacity.";
    const std::string per_table = "File attachment supports up to eight channels per table.";
    const std::string overall =
        "File attachment supports four affected tables and sixteen table channels.";
    // The helper always writes a columns list, so it is taken out here. A missing list is an error
    // of its own and is not counted as zero channels.
    Json no_columns = table("all", 0);
    no_columns["settings"].erase("columns");
    // Kept out of the table of cases below, because an unreadable id is answered with
    // invalid_arguments while the cases there share the code unavailable.
    Json bad_id = table("all", 1);
    bad_id["id"] = "not a uuid";
    // One page with no configurations, which would be accepted if its items list were not then
    // removed.
    Json without_items = workspace_of({{}});
    without_items["pages"][0].erase("items");
    struct Case {
        const char* name;
        Json workspace;
        std::optional<std::string> refusal;  // none: accepted
    };
    // Each limit is tried at its edge and one past it: 16 pages, 8 channels in a table, 4 tables
    // and 16 channels together. Four tables of four reach both totals exactly. Five tables of one
    // have just 5 channels, so the table count refuses them; 8 + 8 + 1 makes 17 in three tables,
    // so the channel count does.
    const std::vector<Case> cases = {
        {"sixteen pages without tables", workspace_of(std::vector<std::vector<Json>>(16)), {}},
        {"seventeen pages", workspace_of(std::vector<std::vector<Json>>(17)), capacity},
        {"a page without items", without_items, capacity},
        {"eight channels in a table", workspace_of({{table("all", 8)}}), {}},
        {"nine channels in a table", workspace_of({{table("all", 9)}}), per_table},
        {"nine channels in a table over the selected laps",
         workspace_of({{table("selected", 9)}}),
         {}},
        {"four tables of four channels",
         workspace_of({{table("all", 4), table("all", 4)}, {table("all", 4), table("all", 4)}}),
         {}},
        {"a fifth table",
         workspace_of({{table("all", 1), table("all", 1), table("all", 1), table("all", 1)},
                       {table("all", 1)}}),
         overall},
        {"seventeen channels",
         workspace_of({{table("all", 8), table("all", 8)}, {table("all", 1)}}), overall},
        {"a table without columns", workspace_of({{no_columns}}),
         "Table configuration is unavailable."},
    };
    // The same call is used for all the cases, so the workspace alone decides the result.
    const Json arguments = call_for("/data/outings/amg.ibt");
    for (const Case& c : cases) {
        const auto staged = load_into(c.workspace, arguments);
        if (!c.refusal) {
            EXPECT_TRUE(staged) << c.name << ": " << staged.error().message;
            continue;
        }
        ASSERT_FALSE(staged) << c.name;
        EXPECT_EQ(staged.error().code, ErrorCode::unavailable) << c.name;
        EXPECT_EQ(staged.error().message, *c.refusal) << c.name;
    }
    // The prepared command carries the tables over every outing's laps in page and row order,
    // and their channels together; a table over other laps is not among them.
    const Json first = table("all", 3);
    const Json second = table("all", 2);
    const Json third = table("all", 1);
    // The table over selected laps stands between two that count, so a command that took the
    // tables by position would pick up the wrong id.
    const auto kept =
        load_into(workspace_of({{first, table("selected", 4)}, {second, third}}), arguments);
    ASSERT_TRUE(kept) << kept.error().message;
    const auto command = kept->attached.as<LoadFileCommand>();
    ASSERT_TRUE(command);
    std::vector<std::string> ids;
    for (const application::Uuid& id : command->table_ids)
        ids.push_back(id.to_string());
    EXPECT_EQ(ids, (std::vector<std::string>{first["id"], second["id"], third["id"]}));
    // 3 + 2 + 1 from the three all-lap tables; counting the selected table's four as well would
    // give 10.
    EXPECT_EQ(command->table_channels, 6U);

    // One table with one channel is within the limits, so the id is the only thing left to refuse.
    const auto unnamed = load_into(workspace_of({{bad_id}}), arguments);
    ASSERT_FALSE(unnamed);
    EXPECT_EQ(unnamed.error().code, ErrorCode::invalid_arguments);

    // Before the workspace is published the call is told to come back; a malformed call is told
    // what is wrong with it whatever the revisions.
    const auto unpublished = load_into(Json::object(), arguments);
    ASSERT_FALSE(unpublished);
    EXPECT_EQ(unpublished.error().code, ErrorCode::busy);
    EXPECT_EQ(unpublished.error().message, "Workspace publication is pending.");
    EXPECT_EQ(unpublished.error().retry_after_ms, std::optional<std::uint64_t>(250));
    // Two faults again: the path is relative and revision 2 is behind 3. The path is reported,
    // since repeating the call at the right revision would not help.
    const auto stale_and_relative =
        load_into(workspace_of({}), call_for("amg.ibt", {{"expected_revision", 2}}));
    ASSERT_FALSE(stale_and_relative);
    EXPECT_EQ(stale_and_relative.error().message, "Choose an absolute local telemetry file path.");
}

TEST(LoadFileOperation, TheTrackRevisionMustStillBeTheTracksOne) {
    const auto current = load(call_for("/data/outings/amg.ibt"));
    EXPECT_TRUE(current) << current.error().message;
    // The published tracks are at revision 0, so 4 is a conflict even though the workspace
    // revision in the same call is right.
    auto refused = load(call_for("/data/outings/amg.ibt", {{"expected_track_revision", 4}}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::conflict);
    EXPECT_EQ(refused.error().details.at("expected_revision"), 4);
    // The text "0" has the right digits but the wrong type. It is refused as malformed and not
    // converted, which would have made it match.
    const auto wrong = load(call_for("/data/outings/amg.ibt", {{"expected_track_revision", "0"}}));
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().code, ErrorCode::invalid_arguments);
    // Before the tracks are published the call is told to come back.
    DeskImportsFeature feature{nullptr, nullptr};
    // Built by hand, because published_with always adds the tracks. The workspace is present and
    // at the expected revision, so the missing tracks are what makes the call wait.
    application::PublishedSnapshot unpublished;
    unpublished.documents["workspace"] =
        std::make_shared<const Json>(Json{{"revision", 3}, {"pages", Json::array()}});
    const auto pending =
        feature.prepare_commit(unpublished, {.feature = "imports",
                                             .operation = "load_file",
                                             .arguments = call_for("/data/outings/amg.ibt"),
                                             .expected_revision = std::nullopt});
    ASSERT_FALSE(pending);
    EXPECT_EQ(pending.error().code, ErrorCode::busy);
}

TEST(LoadFileOperation, JoinsTheImportsDescriptor) {
    const auto descriptor = DeskImportsFeature{nullptr}.descriptor();
    std::vector<std::string> names;
    for (const auto& operation : descriptor.operations)
        names.push_back(operation.name);
    // The order matters as well as the names: the schema tests take operations.back() to be
    // load_file.
    EXPECT_EQ(names, (std::vector<std::string>{"inspect_file", "load_file"}));
    // The commit is declared as bounded work on the UI side, which is what the limits on pages,
    // tables and channels keep true.
    EXPECT_EQ(descriptor.operations.back().execution,
              application::ExecutionClass::bounded_ui_commit);
    EXPECT_EQ(descriptor.operations.back().description, load_file_description);
}

// The published arguments ask for every choice, and say where the revisions and choices come
// from.
TEST(LoadFileOperation, ThePublishedArgumentsNameTheirRequiredMembersAndTheirSources) {
    // Descriptions and defaults are compared word for word, because a caller has nothing else to
    // learn from where the revisions, labels and units come from.
    const Json schema = DeskImportsFeature{nullptr}.descriptor().operations.back().input_schema;
    EXPECT_EQ(schema["title"], "LoadFile");
    EXPECT_EQ(schema["required"], Json({"expected_revision", "expected_track_revision", "path",
                                        "file_revision", "time_source_unit"}));
    const Json& properties = schema["properties"];
    EXPECT_EQ(properties["download_id"]["description"],
              "Receipt from a completed cloud/device download in this Kelvanor session.\n"
              "Preserves verified origin; omitted means an ordinary local-file import.");
    EXPECT_EQ(properties["download_id"]["default"], nullptr);
    // The whole property is compared, so adding a description, type or default to it fails here.
    // Null is among the choices, which lets a caller state that no unit is chosen.
    EXPECT_EQ(properties["time_source_unit"],
              Json({{"enum", {nullptr, "Microseconds", "Milliseconds", "Seconds", "Minutes"}}}));
    EXPECT_EQ(properties["mappings"]["default"], Json::array());
    const Json& mapping = schema["$defs"]["Mapping"];
    EXPECT_EQ(properties["mappings"]["items"]["$ref"], "#/$defs/Mapping");
    EXPECT_EQ(mapping["additionalProperties"], false);
    EXPECT_EQ(mapping["required"], Json({"label", "source_unit"}));
    EXPECT_EQ(mapping["properties"]["label"]["description"],
              "Exact predefined label returned by imports.inspect_file.");
    EXPECT_EQ(mapping["properties"]["channel"]["description"],
              "Exact recorded system/name, or null to leave an optional label unmapped.");
    EXPECT_EQ(mapping["properties"]["source_unit"]["description"],
              "An allowed source-unit value from imports.inspect_file, when needed.");
    // The recorded channel is published once, and lets other members through.
    ASSERT_TRUE(schema["$defs"].contains("RecordedChannel")) << schema["$defs"].dump();
    const Json& channel = schema["$defs"]["RecordedChannel"];
    EXPECT_EQ(channel["required"], Json({"system", "name"}));
    // An absent keyword reads as null, which also differs from false, so leaving it out and
    // setting it to true both pass. Only a schema that closes the channel to other members fails.
    EXPECT_NE(channel.value("additionalProperties", Json()), false);
    // Looked for in the text of the property, because the channel may also be null and the
    // reference can sit inside a list of alternatives.
    EXPECT_NE(mapping["properties"]["channel"].dump().find("#/$defs/RecordedChannel"),
              std::string::npos)
        << mapping["properties"]["channel"].dump();
}

// The hand-written schema is published in the keyword order of the declared ones: the leading
// keywords first, its definitions last, its nested schemas likewise.
TEST(LoadFileOperation, ThePublishedArgumentsKeepTheCanonicalKeywordOrder) {
    const Json schema = DeskImportsFeature{nullptr}.descriptor().operations.back().input_schema;
    // Collects the names as the object yields them. This works because Json keeps members in the
    // order they were inserted; a sorted object could not give the expected lists, which are not
    // alphabetical.
    const auto keys = [](const Json& object) {
        std::vector<std::string> names;
        for (const auto& [key, value] : object.items())
            names.push_back(key);
        return names;
    };
    EXPECT_EQ(keys(schema),
              (std::vector<std::string>{"$schema", "title", "type", "properties",
                                        "additionalProperties", "required", "$defs"}));
    EXPECT_EQ(keys(schema["properties"]["download_id"]),
              (std::vector<std::string>{"description", "type", "format", "default"}));
}

// A mapping's label and unit are published in place: the 15 labels in order, and every unit some
// label allows, once each after null, so no definition of all units of every kind is sent.
TEST(LoadFileOperation, AMappingPublishesItsLabelsAndAllowedUnitsInPlace) {
    const Json schema = DeskImportsFeature{nullptr}.descriptor().operations.back().input_schema;
    const Json& properties = schema["$defs"]["Mapping"]["properties"];
    EXPECT_EQ(properties["label"]["type"], "string");
    EXPECT_EQ(properties["label"]["enum"],
              Json({"Speed", "Heading", "Latitude", "Longitude", "Distance", "Throttle", "Brake",
                    "SteeringAngle", "Clutch", "Gear", "Rpm", "LongitudinalG", "LateralG",
                    "YawRate", "VerticalG"}));
    // Null and the unit names stand together in one enum, so neither a type nor a set of
    // alternatives is needed beside it.
    const Json& unit = properties["source_unit"];
    EXPECT_FALSE(unit.contains("type"));
    EXPECT_FALSE(unit.contains("anyOf"));
    const Json& units = unit["enum"];
    ASSERT_TRUE(units.is_array());
    ASSERT_FALSE(units.empty());
    EXPECT_EQ(units[0], nullptr);
    // Compares each pair once, so a unit listed twice is reported by name.
    for (std::size_t i = 0; i < units.size(); ++i)
        for (std::size_t j = i + 1; j < units.size(); ++j)
            EXPECT_NE(units[i], units[j]) << units[i].dump();
    // Counts the units of every label with repeats, while the published list holds each once. The
    // loop also shows that none is missing.
    std::size_t allowed = 0;
    for (const auto label : telemetry::all_labeled_channels)
        for (const telemetry::ConcreteUnit u : telemetry::allowed_units_for_kind(label)) {
            ++allowed;
            // Written with the record's own writer, so the comparison is with the spelling a call
            // has to use.
            const Json written = application::records::units::ConcreteUnit::write(u);
            EXPECT_NE(std::find(units.begin(), units.end(), written), units.end())
                << written.dump();
        }
    // Several labels share units (speed, distance and the accelerations), each listed once.
    EXPECT_LT(units.size(), allowed + 1);
    EXPECT_FALSE(schema["$defs"].contains("LabeledChannel"));
    EXPECT_FALSE(schema["$defs"].contains("ConcreteUnit"));
}

// A load_file call is prepared against the published workspace and tracks together; the
// feature's other entries say where to go instead.
TEST(LoadFileOperation, TheFeaturesOtherEntriesReferToItsOperations) {
    const DeskImportsFeature feature{nullptr};
    const Json workspace = {{"revision", 3}, {"pages", Json::array()}};
    const application::PublishedSnapshot snapshot = published_with(workspace);
    const MutationRequest request{.feature = "imports",
                                  .operation = "load_file",
                                  .arguments = call_for("/a.ibt"),
                                  .expected_revision = std::nullopt};
    const std::string staged_only = "Import preparation needs the published workspace and track.";
    // These entries are given a request that is valid, so the refusal comes from the entry used.
    // The last check passes the same request to prepare_commit and is accepted.
    EXPECT_EQ(feature.mutate_publication(workspace, request).error().message, staged_only);
    EXPECT_EQ(feature.mutate(snapshot, request).error().message, staged_only);
    const auto read = feature.read_published("inspect_file", workspace, nullptr, Json::object());
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().code, ErrorCode::unavailable);
    EXPECT_EQ(read.error().message, "Choose an import operation.");
    EXPECT_TRUE(feature.prepare_commit(snapshot, request));
}

// A downloaded file imported under its download keeps the download's origin only while the receipt
// is current, names this file and checksum, and the file still holds the downloaded bytes.
TEST(LoadFileOperation, ADownloadIsImportedUnderItsReceiptOnlyWhileTheFileIsTheDownloadedOne) {
    // mkdtemp replaces the six X characters in the buffer it is given, so the pattern is a string
    // that can be changed, and afterwards it holds the folder's real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "load-download-XXXXXX");
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // The temporary directory may be reached through a symbolic link. Resolving it gives the
    // receipt and the call the same spelling of the path, so a mismatch cannot come from that.
    const std::filesystem::path folder = std::filesystem::canonical(pattern);
    const auto file = folder / "run.kln";
    const std::string bytes = "downloaded outing bytes";
    // The stream is a temporary and closes at the end of the statement, so the bytes are on disk
    // before any call reads them.
    std::ofstream(file, std::ios::binary) << bytes;
    const std::string sha = telemetry::to_hex(telemetry::sha256(std::string_view(bytes)));

    auto receipts = std::make_shared<application::DownloadReceipts>();
    const auto id = application::Uuid::random_v4();
    // The receipt is created now, so it is current, and it names exactly the path, checksum and
    // size of the file just written.
    receipts->insert(std::make_shared<const application::DownloadReceipt>(
        application::DownloadReceipt{.receipt = {.download_id = id,
                                                 .destination = file,
                                                 .sha256 = sha,
                                                 .bytes = bytes.size(),
                                                 .origin = {}},
                                     .created = application::ReceiptClock::now()}));
    // Every call gets a new feature but shares the receipts, so what is remembered about the
    // download is in the receipts and not in the feature.
    const auto call = [&](Json extra) {
        return load(call_for(file.string(), std::move(extra)), "load_file", receipts);
    };

    const auto staged = call({{"download_id", id.to_string()}, {"file_revision", sha}});
    ASSERT_TRUE(staged) << staged.error().message;
    const auto command = staged->attached.as<LoadFileCommand>();
    // An accepted download is attached to the command, so the origin goes along with the import
    // and does not have to be looked up again.
    ASSERT_TRUE(command && command->download);
    EXPECT_EQ(command->download->receipt.download_id, id);
    EXPECT_EQ(staged->summary["download_id"], id.to_string());

    struct Case {
        const char* name;
        Json extra;
        ErrorCode code;
    };
    // The codes tell a caller what to do: a missing checksum or malformed id is a faulty call, an
    // unknown id was well formed but has no receipt, and another checksum is well formed too but
    // disagrees with the receipt, hence a conflict.
    const Case refused[] = {
        {"no checksum",
         {{"download_id", id.to_string()}, {"file_revision", nullptr}},
         ErrorCode::invalid_arguments},
        {"not an identity",
         {{"download_id", "x"}, {"file_revision", sha}},
         ErrorCode::invalid_arguments},
        {"unknown download",
         {{"download_id", application::Uuid::random_v4().to_string()}, {"file_revision", sha}},
         ErrorCode::not_found},
        {"another checksum",
         {{"download_id", id.to_string()}, {"file_revision", std::string(64, 'a')}},
         ErrorCode::conflict},
    };
    for (const Case& c : refused) {
        const auto answer = call(c.extra);
        ASSERT_FALSE(answer) << c.name;
        EXPECT_EQ(answer.error().code, c.code) << c.name;
    }

    // The same name and checksum, but the bytes changed after the download.
    std::ofstream(file, std::ios::binary) << "replaced outing bytes!!";
    // Both texts are 23 bytes long and the call still names the original checksum, so neither the
    // size nor the receipt reveals the change. The refusal shows that the file is read and hashed
    // again during preparation.
    const auto changed = call({{"download_id", id.to_string()}, {"file_revision", sha}});
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error().message,
              "The import path or checksum does not match the completed download. Inspect the "
              "downloaded file before loading it.");
    // Without a download the file is imported as local data.
    EXPECT_TRUE(call({{"file_revision", sha}}));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kelvanor::desk
