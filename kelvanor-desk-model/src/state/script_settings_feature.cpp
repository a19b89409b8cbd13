/*
 * Serves the global script settings as published JSON reads and as staged changes. A change is
 * worked out from the published document alone: revisions are checked, the operation is applied to
 * a copy, and the result is validated and packed with a forward and an inverse edit. The commit
 * checks revision and contents again on the live app, because the settings may have moved since
 * publication. Reapplied edits share the build step but are matched by contents, not by an
 * expected revision.
 */
#include "kelvanor-desk-model/state/script_settings_feature.hpp"

#include "kelvanor-application/records/command_edits/command_edit_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/registry/typed_operation.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::field;
using application::Json;
namespace kinds = application::kinds;

// The limit is on the written edit, which holds the settings twice, before and after: two maps of
// about 600,000 bytes each come to some 1.2 million and are refused, though either alone would
// fit.
constexpr std::size_t edit_size_limit_bytes = 1'048'576;
constexpr const char* edit_too_large_message =
    "Result exceeds the response limit; paginate or narrow the request.";

struct Empty {
    static const application::RecordSpec<Empty>& spec() {
        static const auto spec = application::declare_record<Empty>(
            {.name = "Empty", .identity = "kelvanor_desk::globals::script_settings::Empty"}, {});
        return spec;
    }
};

// expected_revision is declared so that the decode accepts it. Its value is compared earlier, in
// prepare_script_settings_change, and apply_operation does not look at it.
struct SetArguments {
    std::uint64_t expected_revision = 0;
    std::string name{};
    double value = 0;
    std::optional<std::string> unit{};
    static const application::RecordSpec<SetArguments>& spec() {
        static const auto spec = application::declare_record<SetArguments>(
            {.name = "Set", .identity = "kelvanor_desk::globals::script_settings::Set"},
            {field<&SetArguments::expected_revision, kinds::U64>("expected_revision"),
             field<&SetArguments::name, kinds::Text>(
                 "name", {.description = "The setting's name, as scripts declare it in `setting "
                                         "= \"<name>\"`."}),
             field<&SetArguments::value, kinds::F64>("value"),
             field<&SetArguments::unit, kinds::Optional<kinds::Text>>(
                 "unit", {.description = "A unit such as \"kg\", \"km/h\", \"bar\", \"%\" or "
                                         "\"s\"; omit for a plain\nnumber. Scripts receive the "
                                         "value converted to canonical units."})});
        return spec;
    }
};

struct RemoveArguments {
    std::uint64_t expected_revision = 0;
    std::string name{};
    static const application::RecordSpec<RemoveArguments>& spec() {
        static const auto spec = application::declare_record<RemoveArguments>(
            {.name = "Remove", .identity = "kelvanor_desk::globals::script_settings::Remove"},
            {field<&RemoveArguments::expected_revision, kinds::U64>("expected_revision"),
             field<&RemoveArguments::name, kinds::Text>("name")});
        return spec;
    }
};

// Leaving out replace means a merge. The document may be any JSON at this stage;
// parse_script_settings_document judges its form after the decode.
struct ImportArguments {
    std::uint64_t expected_revision = 0;
    Json document{};
    bool replace = false;
    static const application::RecordSpec<ImportArguments>& spec() {
        static const auto spec = application::declare_record<ImportArguments>(
            {.name = "Import", .identity = "kelvanor_desk::globals::script_settings::Import"},
            {field<&ImportArguments::expected_revision, kinds::U64>("expected_revision"),
             field<&ImportArguments::document, kinds::AnyValue>(
                 "document", {.description = "A document from script_settings.export, or a map "
                                             "of names to numbers\nor {\"value\": ..., \"unit\": "
                                             "...}."}),
             field<&ImportArguments::replace, kinds::Bool>(
                 "replace",
                 {.defaulted = true,
                  .description =
                      "Replace every global setting instead of adding to and updating them."})});
        return spec;
    }
};

template <class R>
std::expected<R, ApplicationError> decode(Json arguments) {
    return application::decode_operation_arguments<application::Record<R>>(std::move(arguments));
}

// Both maps are stored whole instead of as a difference. That makes the inverse a plain swap of
// the two, and lets a reapplied edit be checked against the current settings.
Json edit_json(const ScriptSettings& before, const ScriptSettings& after) {
    Json edit = Json::object();
    edit["before"] = script_settings_json(before);
    edit["after"] = script_settings_json(after);
    return edit;
}

// Anything that is not an object, null included, reads as an empty map here and gives no error of
// its own.
std::expected<ScriptSettings, std::string> read_map(const Json& map) {
    return parse_script_settings_map(map.is_object() ? map : Json(Json::object()));
}

// The shared end of a new change and a reapplied edit. Validation looks at the complete resulting
// map, so a bad setting refuses the change even if the operation did not touch it.
std::expected<ScriptSettingsChange, ApplicationError> build_change(std::uint64_t revision,
                                                                   ScriptSettings before,
                                                                   ScriptSettings after) {
    if (auto refused = validate_script_settings(after))
        return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments, *refused));
    ScriptSettingsChange change{.revision = revision,
                                .before = std::move(before),
                                .after = std::move(after),
                                .edit = {},
                                .inverse = {}};
    // Built from the members of change, because the two parameters have been moved from.
    change.edit = edit_json(change.before, change.after);
    change.inverse = edit_json(change.after, change.before);
    // Measuring the forward edit is enough: the inverse has the same two maps under swapped keys.
    // A size equal to the limit passes.
    if (telemetry::json::write_json(change.edit).size() > edit_size_limit_bytes)
        return std::unexpected(
            ApplicationError::make(ErrorCode::limit_exceeded, edit_too_large_message));
    return change;
}

// Takes the settings by value and works on that copy, so the caller's map stays as it was and can
// still serve as the before side of the edit.
std::expected<ScriptSettings, ApplicationError> apply_operation(std::string_view operation,
                                                                Json arguments,
                                                                ScriptSettings settings) {
    if (operation == "set") {
        auto set = decode<SetArguments>(std::move(arguments));
        if (!set)
            return std::unexpected(std::move(set.error()));
        // The entry is replaced as a whole: setting 80 without a unit over an earlier 75 kg does
        // not carry the kg over.
        settings.insert_or_assign(set->name, SettingValue::make(set->value, set->unit));
        return settings;
    }
    if (operation == "remove") {
        auto remove = decode<RemoveArguments>(std::move(arguments));
        if (!remove)
            return std::unexpected(std::move(remove.error()));
        if (settings.erase(remove->name) == 0)
            return std::unexpected(ApplicationError::make(
                ErrorCode::not_found, "There is no global setting '" + remove->name + "'."));
        return settings;
    }
    if (operation == "import") {
        auto import = decode<ImportArguments>(std::move(arguments));
        if (!import)
            return std::unexpected(std::move(import.error()));
        auto imported = parse_script_settings_document(import->document);
        if (!imported)
            return std::unexpected(
                ApplicationError::make(ErrorCode::invalid_arguments, imported.error()));
        // With replace, the document alone becomes the result: current settings a and b and a
        // document naming b and c give b and c, while the merge keeps a as well.
        if (import->replace)
            return std::move(*imported);
        return merge_script_settings(settings, *imported);
    }
    return std::unexpected(
        ApplicationError::make(ErrorCode::invalid_arguments, "Unknown script settings operation."));
}

}  // namespace

// Gathers what publishing needs, so that publish_script_settings can run without the app. Without
// the revision global, the capture reports revision 0.
ScriptSettingsCapture capture_script_settings(const kui::App& app) {
    const auto* revision = app.try_global<ScriptSettingsRevision>();
    return {.revision = revision ? revision->counter->load() : std::uint64_t{0},
            .settings = script_settings_snapshot(app)};
}

Json publish_script_settings(const ScriptSettingsCapture& capture) {
    Json published = Json::object();
    published["revision"] = capture.revision;
    published["settings"] =
        script_settings_json(capture.settings ? *capture.settings : ScriptSettings{});
    return published;
}

std::expected<std::pair<std::uint64_t, ScriptSettings>, ApplicationError>
read_published_script_settings(const Json& published) {
    // A document without an unsigned revision counts as not yet published and gives a retryable
    // busy error. Once a revision is there, missing or null settings mean that none are set, while
    // settings that do not parse are an internal error, since they come from the published
    // document and not from the caller's arguments.
    if (!published.is_object() || !published.contains("revision") ||
        !published["revision"].is_number_unsigned())
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, script_settings_unpublished_message, 250));
    const Json settings = published.contains("settings") ? published["settings"] : Json(nullptr);
    // The published form is the plain map: a setting may be named "format".
    auto read = parse_script_settings_map(settings.is_null() ? Json::object() : settings);
    if (!read)
        return std::unexpected(ApplicationError::make(ErrorCode::internal, read.error()));
    return std::pair{published["revision"].get<std::uint64_t>(), std::move(*read)};
}

// Works from the published document and touches no app state. Two revisions have to match it: the
// one in the arguments and the one recorded for the call. With 7 published, a call that expected 6
// is refused as a conflict before its other arguments are decoded.
std::expected<ScriptSettingsChange, ApplicationError> prepare_script_settings_change(
    std::string_view operation, Json arguments, std::uint64_t recorded_revision,
    const Json& published) {
    auto current = read_published_script_settings(published);
    if (!current)
        return std::unexpected(std::move(current.error()));
    const auto [revision, before] = std::move(*current);
    // Evaluated before arguments is moved into apply_operation. A missing or malformed value is a
    // mismatch even when the published revision is 0 and prepare_commit fell back to 0 for the
    // recorded one.
    const bool expected_matches = arguments.is_object() &&
                                  arguments.contains("expected_revision") &&
                                  arguments["expected_revision"].is_number_unsigned() &&
                                  arguments["expected_revision"].get<std::uint64_t>() == revision;
    if (!expected_matches || recorded_revision != revision)
        return std::unexpected(ApplicationError::revision_conflict(recorded_revision, revision));
    auto after = apply_operation(operation, std::move(arguments), before);
    if (!after)
        return std::unexpected(std::move(after.error()));
    return build_change(revision, before, std::move(*after));
}

// Takes an edit in the form build_change produces, forward or inverse. It fits when the current
// settings equal its before map, whatever revision they have reached, and the new change carries
// the current revision for the commit to check.
std::expected<ScriptSettingsChange, ApplicationError> reapply_script_settings_edit(
    const Json& edit, const Json& published) {
    auto current = read_published_script_settings(published);
    if (!current)
        return std::unexpected(std::move(current.error()));
    // The edit is read by its record, so a fault of its shape is the reader's message; its two
    // maps are then taken as the settings store reads them.
    if (auto read = application::decode_operation_arguments<
            application::Record<application::records::command_edits::ScriptSettingsEdit>>(
            Json(edit));
        !read)
        return std::unexpected(std::move(read.error()));
    // The edit may be an array, with before first and after second, or an object with named
    // fields. The lookups below check neither length nor keys, so the decode above has to come
    // first.
    const bool positional = edit.is_array();
    auto before = read_map(positional ? edit[0] : edit["before"]);
    auto after = read_map(positional ? edit[1] : edit["after"]);
    if (!before || !after)
        return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments,
                                                      before ? after.error() : before.error()));
    // The whole map is compared because the whole map is replaced: an edit of one value from 50 to
    // 60 is refused once another setting has been added, since applying it would drop that
    // addition.
    if (current->second != *before)
        return std::unexpected(
            ApplicationError::make(ErrorCode::conflict, script_settings_moved_message));
    return build_change(current->first, std::move(*before), std::move(*after));
}

// Writes a prepared change to the live store. Both checks come before the update, so a change they
// refuse does not reach the store. The result pairs the revision after the update with the flag
// from replace_values.
std::expected<std::pair<std::uint64_t, bool>, ApplicationError> commit_script_settings_change(
    const ScriptSettingsChange& change, kui::App& app) {
    const auto& counter = app.global<ScriptSettingsRevision>().counter;
    if (counter->load() != change.revision)
        return std::unexpected(
            ApplicationError::revision_conflict(change.revision, counter->load()));
    // An equal revision is not taken as proof of equal contents: change.after overwrites the whole
    // map, so the live map must be the one the change was built from.
    if (*script_settings_snapshot(app) != change.before)
        return std::unexpected(
            ApplicationError::make(ErrorCode::conflict, script_settings_changed_during_message));
    auto changed = app.update(app.global<ScriptSettingsEntity>().entity,
                              [&](ScriptSettingsStore& store, auto& cx) {
                                  return store.replace_values(change.after, cx);
                              });
    if (!changed)
        return std::unexpected(
            ApplicationError::make(ErrorCode::invalid_arguments, changed.error()));
    return std::pair{counter->load(), *changed};
}

// Adds to the settings an index from setting name to the script inputs that read it. The revision
// is taken without a check, so the document has to have passed read_published_script_settings, as
// it has in read_published.
Json inspect_script_settings(const Json& published, const Json& scripts) {
    Json view = Json::object();
    view["revision"] = published["revision"];
    view["settings"] = published.contains("settings") ? published["settings"] : Json::object();
    std::map<std::string, Json> readers;
    if (scripts.is_array())
        for (const auto& script : scripts) {
            if (!script.is_object() || !script.contains("meta") || !script["meta"].is_object() ||
                !script["meta"].contains("inputs") || !script["meta"]["inputs"].is_array())
                continue;
            for (const auto& input : script["meta"]["inputs"]) {
                if (!input.is_object() || !input.contains("setting") ||
                    !input["setting"].is_string())
                    continue;
                // The name need not be among the settings, so an input that reads an undefined one
                // is still listed. A script with two inputs on one name gives two entries.
                auto& list = readers[input["setting"].get<std::string>()];
                if (list.is_null())
                    list = Json::array();
                // A missing path or name is written as null and a required that is not a boolean
                // as false, so the entries share the same three keys.
                list.push_back(
                    Json{{"script", script.contains("path") ? script["path"] : Json(nullptr)},
                         {"input", input.contains("name") ? input["name"] : Json(nullptr)},
                         {"required", input.contains("required") && input["required"].is_boolean()
                                          ? input["required"]
                                          : Json(false)}});
            }
        }
    Json by_name = Json::object();
    for (auto& [name, list] : readers)
        by_name[name] = std::move(list);
    view["readers"] = std::move(by_name);
    return view;
}

namespace {

// The staged form of a prepared change: its edits as the summary, the change itself attached.
application::ChangeOutcome staged_change(
    std::expected<ScriptSettingsChange, ApplicationError> change) {
    if (!change)
        return std::unexpected(std::move(change.error()));
    // The edits are copied into the summary first, because the change is moved into the payload
    // below.
    Json summary{{"forward", change->edit}, {"inverse", change->inverse}};
    return application::StagedChange{
        .summary = std::move(summary),
        .attached = application::Payload::of(
            std::make_shared<const ScriptSettingsChange>(std::move(*change)))};
}

}  // namespace

// The qualified base call skips virtual dispatch; an unqualified recover_publication would reach
// the override below and answer unavailable instead.
application::ChangeOutcome ScriptSettingsFeature::recover(
    const application::PublishedSnapshot&, application::RecoveryRecord record) const {
    // The registry's own answer, not the refusal of the document-only entry below: the changes
    // are not recorded for the assistant's undo, so there is nothing to recover.
    return FeatureHandler::recover_publication(Json(), std::move(record));
}

// Refuses whatever the request: this entry is given a single document, while changes are staged
// through prepare_commit, which receives the snapshot.
application::ChangeOutcome ScriptSettingsFeature::mutate_publication(
    const Json&, application::MutationRequest) const {
    return std::unexpected(application::ApplicationError::make(
        application::ErrorCode::unavailable, script_settings_need_snapshot_message));
}

application::ChangeOutcome ScriptSettingsFeature::recover_publication(
    const Json&, application::RecoveryRecord) const {
    return std::unexpected(application::ApplicationError::make(
        application::ErrorCode::unavailable, script_settings_need_snapshot_message));
}

application::ChangeOutcome ScriptSettingsFeature::prepare_commit(
    const application::PublishedSnapshot& snapshot, application::MutationRequest request) const {
    // The revision the call was accepted with; a missing or malformed expected_revision is a
    // revision conflict like a stale one.
    const Json* expected =
        request.arguments.is_object() && request.arguments.contains("expected_revision")
            ? &request.arguments["expected_revision"]
            : nullptr;
    // Has to be read before the arguments are moved into the call below, since expected points
    // into them. The request's own revision wins, then the one in the arguments, then 0.
    const std::uint64_t recorded = request.expected_revision.value_or(
        expected != nullptr && expected->is_number_unsigned() ? expected->get<std::uint64_t>() : 0);
    return staged_change(prepare_script_settings_change(request.operation,
                                                        std::move(request.arguments), recorded,
                                                        snapshot.document(script_settings_area)));
}

// The operation names are matched as strings elsewhere: set, remove and import in apply_operation,
// export in read_published. Renaming one here needs the same change there. The area name is both
// the feature's id and the key by which prepare_commit finds its document.
application::FeatureDescriptor ScriptSettingsFeature::descriptor() const {
    using application::ExecutionClass;
    using application::Record;
    using application::register_typed_operation;
    application::FeatureDescriptor feature;
    feature.id = std::string(script_settings_area);
    feature.description =
        "Global named values scripts read; pages override them with "
        "setting_overrides";
    feature.version = 1;
    auto read_only = [](application::OperationDescriptor op) {
        op.read_only = true;
        return op;
    };
    feature.operations.push_back(read_only(register_typed_operation<Record<Empty>>(
        "inspect",
        "Read the global script settings (value and unit by name), their revision, and the "
        "library scripts whose number inputs read each name.",
        ExecutionClass::published_read)));
    feature.operations.push_back(read_only(register_typed_operation<Record<Empty>>(
        "export",
        "Return the global script settings as the JSON document the Settings window exports "
        "and script_settings.import accepts.",
        ExecutionClass::published_read)));
    feature.operations.push_back(register_typed_operation<Record<SetArguments>>(
        "set",
        "Add or change one global script setting. Number inputs that declare setting = "
        "\"<name>\" read it on every page that does not override it; the math channels, "
        "detectors and aggregations reading it are recomputed.",
        ExecutionClass::bounded_ui_commit));
    feature.operations.push_back(register_typed_operation<Record<RemoveArguments>>(
        "remove",
        "Delete one global script setting. Scripts reading it then use a page override, their "
        "declared default, or fail when it is required.",
        ExecutionClass::bounded_ui_commit));
    feature.operations.push_back(register_typed_operation<Record<ImportArguments>>(
        "import",
        "Import global script settings from JSON: merge into the current settings, or replace "
        "them all.",
        ExecutionClass::bounded_ui_commit));
    return feature;
}

application::Outcome ScriptSettingsFeature::read_published(std::string_view operation,
                                                           const Json& document,
                                                           const application::SnapshotRef& snapshot,
                                                           Json) const {
    // The reads take no arguments and look at none: only the changes decode theirs strictly.
    auto current = read_published_script_settings(document);
    // Parsing first matters for inspect too, which uses the raw document: an unpublished one is
    // answered busy here, before its revision is looked up.
    if (!current)
        return std::unexpected(std::move(current.error()));
    if (operation == "export")
        return script_settings_document(current->second);
    const Json no_scripts = nullptr;
    // Operations other than export are answered as inspect. Without a snapshot the scripts are
    // null and the readers come out empty.
    return inspect_script_settings(document, snapshot ? snapshot->document("scripts") : no_scripts);
}

}  // namespace kelvanor::desk
