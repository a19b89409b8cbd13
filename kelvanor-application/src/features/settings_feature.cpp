/*
 * Lets one handler per settings target inspect, change and recover the settings of objects in a
 * published workspace document, which it reads and does not modify. A change merges the supplied
 * values into the object's current settings, has the target normalize and validate the whole, and
 * stages the result together with its inverse. Recovery takes such a recorded change, confirms
 * that the affected settings still hold its starting values, and stages it against the present
 * state. What differs between targets sits behind the functions of SettingsTarget, so the code
 * here handles settings as JSON alone.
 */
#include "kelvanor-application/features/settings_feature.hpp"

#include <algorithm>
#include "kelvanor-application/features/settings_document.hpp"
#include "kelvanor-application/json_equality.hpp"

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/registry/record_reader.hpp"
#include "kelvanor-application/registry/typed_operation.hpp"

namespace kelvanor::application {
namespace {

constexpr const char* object_missing =
    "Object settings are unavailable or the object no longer exists.";
constexpr const char* setting_changed = "An affected setting changed after this action.";

struct Inspect {
    std::optional<Uuid> target;
    // The function-local static is built on the first call and shared afterwards; the language
    // makes that first construction thread-safe.
    static const RecordSpec<Inspect>& spec() {
        static const auto spec = declare_record<Inspect>(
            {.name = "Inspect", .identity = "kelvanor_application::settings::Inspect"},
            {field<&Inspect::target, kinds::Optional<kinds::UuidText>>(
                "target", {.description = "one object; all objects of the target when absent"})});
        return spec;
    }
};

// settings is declared as any value, so decoding lets non-objects through. mutate_publication
// checks the shape and the names, and the target checks the content.
struct Configure {
    std::uint64_t expected_revision = 0;
    Uuid target;
    Json settings;
    static const RecordSpec<Configure>& spec() {
        static const auto spec = declare_record<Configure>(
            {.name = "Configure", .identity = "kelvanor_application::settings::Configure"},
            {field<&Configure::expected_revision, kinds::U64>("expected_revision"),
             field<&Configure::target, kinds::UuidText>("target"),
             field<&Configure::settings, kinds::AnyValue>("settings")});
        return spec;
    }
};

// Null stands for a missing index as well as for a target without objects. Presence is tested
// before each lookup because operator[] on const JSON must not be given a missing key.
const Json* index_of_target(const Json& document, std::string_view target) {
    if (!document.is_object() || !document.contains("configuration_index")) {
        return nullptr;
    }
    const Json& index = document["configuration_index"];
    const std::string key(target);
    return index.is_object() && index.contains(key) ? &index[key] : nullptr;
}

// Settings read as the target's record and written back whole; the reader's message otherwise.
std::expected<Json, ApplicationError> normalized(const SettingsTarget& target,
                                                 const Json& settings) {
    auto read = target.normalize(settings);
    if (!read) {
        return std::unexpected(ApplicationError::invalid_arguments(read.error()));
    }
    return std::move(*read);
}

// The settings of a configuration object read as the target's record.
std::expected<Json, ApplicationError> current_settings(const SettingsTarget& target,
                                                       const Json& configuration) {
    // An object without settings is read as null, which leaves it to the target to accept or
    // refuse. Normalizing here gives later comparisons the same form that validated produces.
    return normalized(
        target, configuration.contains("settings") ? configuration["settings"] : Json(nullptr));
}

// Checks the merged settings object and gives the record's own form.
std::expected<Json, ApplicationError> validated(const SettingsTarget& target, const Json& merged) {
    // Must succeed before validate runs: several validators in settings_targets read the record
    // again and dereference the result without testing it, relying on settings that are known to
    // be readable.
    auto normalized = target.normalize(merged);
    if (!normalized) {
        return std::unexpected(ApplicationError::invalid_arguments(normalized.error()));
    }
    if (auto valid = target.validate(*normalized); !valid) {
        return std::unexpected(valid.error());
    }
    return std::move(*normalized);
}

// The inverse is the same change with before and after swapped: 0.2 to 0.8 becomes 0.8 to 0.2. The
// initializer goes by position, so the member order of SettingsChange matters here.
StagedChange prepare_settings_change(std::uint64_t revision, SettingsChange change) {
    const SettingsChange inverse{change.target, change.after, change.before, change.fields};
    Json forward = to_json(change);
    Json backward = to_json(inverse);
    // Counts the serialized text of both directions, so 120 and 118 bytes give 238. It has to be
    // measured before the two values are moved into the summary.
    const std::uint64_t bytes = forward.dump().size() + backward.dump().size();
    Json summary = Json::object();
    summary["expected_revision"] = revision;
    summary["forward"] = std::move(forward);
    summary["inverse"] = std::move(backward);
    summary["recovery_bytes"] = bytes;
    return StagedChange{std::move(summary),
                        Payload::of(std::make_shared<const SettingsChange>(std::move(change)))};
}

// The target reports a plain message; it is wrapped as invalid_arguments so that a malformed
// record fails like any other bad input.
std::expected<SettingsChange, ApplicationError> read_settings_change(const SettingsTarget& target,
                                                                     Json record) {
    auto change = target.read_change(std::move(record));
    if (!change) {
        return std::unexpected(ApplicationError::invalid_arguments(change.error()));
    }
    return std::move(*change);
}

}  // namespace

// before and after hold whole settings objects, while fields names just the settings that the
// change is about. Recovery depends on that list to tell affected settings from the rest.
Json to_json(const SettingsChange& change) {
    Json fields = Json::array();
    for (const std::string& name : change.fields) {
        fields.push_back(name);
    }
    Json value = Json::object();
    value["target"] = change.target.to_string();
    value["before"] = change.before;
    value["after"] = change.after;
    value["fields"] = std::move(fields);
    return value;
}

// Three cases end in the same not_found answer: the target has no index entry, the id is not in
// it, or the stored position no longer resolves. On success the pointer leads into document, which
// must outlive its use.
std::expected<const Json*, ApplicationError> locate_object_settings(const Json& document,
                                                                    std::string_view target,
                                                                    const Uuid& object) {
    const Json* index = index_of_target(document, target);
    const std::string key = object.to_string();
    const Json* found = index && index->is_object() && index->contains(key)
                            ? lookup_page_configuration_json(document, (*index)[key])
                            : nullptr;
    if (!found) {
        return std::unexpected(ApplicationError::make(ErrorCode::not_found, object_missing));
    }
    return found;
}

FeatureDescriptor SettingsFeature::descriptor() const {
    Json settings_schema = root_schema_document(target_.schema());
    const Json defaults = target_.defaults();
    FeatureDescriptor feature;
    feature.id = std::string(target_.id);
    feature.description = std::string(target_.description);
    feature.version = 1;
    feature.capture = target_.capture;
    for (const auto& [key, schema] : settings_schema["properties"].items()) {
        SettingDescriptor setting;
        setting.id = key;
        // The setting's key doubles as its description when the schema gives none as text.
        setting.description = schema.is_object() && schema.value("description", Json()).is_string()
                                  ? schema["description"].get<std::string>()
                                  : key;
        setting.schema = schema;
        // A setting's schema stands alone: the definitions it refers to come with it.
        if (settings_schema.contains("$defs") && setting.schema.is_object()) {
            setting.schema["$defs"] = settings_schema["$defs"];
        }
        // A key that the default record does not write is published with a null default.
        setting.default_value = defaults.contains(key) ? defaults[key] : Json(nullptr);
        feature.settings.push_back(std::move(setting));
    }
    settings_schema.erase("required");  // every setting is optional in a change
    OperationDescriptor configure = register_typed_operation<Record<Configure>>(
        "configure", "Change only the supplied settings. Inspect the current revision first.",
        ExecutionClass::bounded_ui_commit);
    // A settings change enters the assistant's history: otherwise an undo after it would take
    // back an older, unrelated change, and the change itself could never be taken back.
    configure.undoable = true;
    // Replaces the any-value schema of Configure with the target's own, so callers see the real
    // settings even though decoding accepts any value.
    configure.input_schema["properties"]["settings"] = settings_schema;
    if (settings_schema.contains("$defs")) {
        // References of the form "#/$defs/..." resolve from the root of a schema, so the
        // definitions are needed at the top of the input schema and not just inside the nested
        // settings.
        configure.input_schema["$defs"] = settings_schema["$defs"];
    }
    feature.operations.push_back(register_typed_operation<Record<Inspect>>(
        "inspect", "Inspect published settings and stable object identities.",
        ExecutionClass::published_read));
    feature.operations.push_back(std::move(configure));
    return feature;
}

Outcome SettingsFeature::read_operation(std::string_view, const Json& document,
                                        Json arguments) const {
    auto inspect = decode_operation_arguments<Record<Inspect>>(std::move(arguments));
    if (!inspect) {
        return std::unexpected(inspect.error());
    }
    auto revision = read_workspace_revision(document);
    if (!revision) {
        return std::unexpected(revision.error());
    }
    Json objects = Json::array();
    // The two forms treat absence differently. A named object that cannot be found is an error,
    // whereas listing a target without an index gives an empty array and skips entries whose
    // position does not resolve.
    if (inspect->target) {
        auto found = locate_object_settings(document, target_.id, *inspect->target);
        if (!found) {
            return std::unexpected(found.error());
        }
        // The first star opens the expected and the second follows the pointer, so the answer
        // holds its own copy of the object.
        objects.push_back(**found);
    } else if (const Json* index = index_of_target(document, target_.id);
               index && index->is_object()) {
        for (const auto& [id, entry] : index->items()) {
            if (const Json* configuration = lookup_page_configuration_json(document, entry)) {
                objects.push_back(*configuration);
            }
        }
    }
    return Json{{"revision", *revision}, {"objects", std::move(objects)}};
}

ChangeOutcome SettingsFeature::mutate_publication(const Json& document,
                                                  MutationRequest request) const {
    auto configure = decode_operation_arguments<Record<Configure>>(std::move(request.arguments));
    if (!configure) {
        return std::unexpected(configure.error());
    }
    // Only request.arguments has been moved from, so the name is still readable. Arguments that
    // fail to decode are reported ahead of an unknown name.
    if (request.operation != "configure") {
        return std::unexpected(ApplicationError::invalid_arguments("Unknown settings operation."));
    }
    auto revision = read_workspace_revision(document);
    if (!revision) {
        return std::unexpected(revision.error());
    }
    // A revision on the request takes precedence over the one in the arguments. With the document
    // at 9, a request at 9 and arguments at 8, the conflict test passes and the consistency test
    // below refuses the call. Without a request revision both tests compare the same number.
    const std::uint64_t call = request.expected_revision.value_or(configure->expected_revision);
    if (call != *revision) {
        return std::unexpected(ApplicationError::revision_conflict(call, *revision));
    }
    // A replayed call whose revision was renewed: a conflict here would show
    // expected = actual, so it is answered as the workspace answers it.
    if (configure->expected_revision != *revision) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Inconsistent expected revision."));
    }
    auto found = locate_object_settings(document, target_.id, configure->target);
    if (!found) {
        return std::unexpected(found.error());
    }
    auto before = current_settings(target_, **found);
    if (!before) {
        return std::unexpected(before.error());
    }
    const Json& supplied = configure->settings;
    if (!supplied.is_object()) {
        return std::unexpected(ApplicationError::invalid_arguments("Settings must be an object."));
    }
    if (supplied.empty()) {
        return std::unexpected(ApplicationError::invalid_arguments("Supply at least one setting."));
    }
    // Starts from the complete current settings, so whatever the caller leaves out keeps its
    // value. A name counts as known only if the normalized record contains it.
    Json merged = *before;
    std::vector<std::string> fields;
    for (const auto& [name, value] : supplied.items()) {
        if (!merged.contains(name)) {
            return std::unexpected(ApplicationError::invalid_arguments("Unknown setting: " + name));
        }
        // Unchanged values stay out of fields. With a current {"a": 1, "b": 2}, supplying {"a": 1,
        // "b": 3} lists only "b". If nothing differs, fields stays empty and the change is still
        // staged.
        if (same_json(merged[name], value)) {
            continue;
        }
        fields.push_back(name);
        merged[name] = value;
    }
    // The whole merged object is checked, not just the supplied part, because a limit may involve
    // a setting that the caller did not send.
    auto after = validated(target_, merged);
    if (!after) {
        return std::unexpected(after.error());
    }
    return prepare_settings_change(*revision, SettingsChange{configure->target, std::move(*before),
                                                             std::move(*after), std::move(fields)});
}

// Replays a recorded change in the direction it was written. To take back 0.2 to 0.8, the record
// holds before 0.8 and after 0.2: the current value must be 0.8, and 0.2 is staged. Settings
// outside fields keep their present values, so later edits to them survive.
ChangeOutcome SettingsFeature::recover_publication(const Json& document,
                                                   RecoveryRecord record) const {
    auto change = read_settings_change(target_, std::move(record.recorded));
    if (!change) {
        return std::unexpected(change.error());
    }
    auto found = locate_object_settings(document, target_.id, change->target);
    if (!found) {
        return std::unexpected(found.error());
    }
    auto current = current_settings(target_, **found);
    if (!current) {
        return std::unexpected(current.error());
    }
    // Edits go into a copy, which keeps current intact both for the comparisons below and as the
    // before side of the new change.
    Json restored = *current;
    for (const std::string& name : change->fields) {
        // Presence is tested first because operator[] on non-const JSON inserts a null for a
        // missing name, which would alter the very objects being compared.
        const bool known = current->contains(name) && change->before.contains(name) &&
                           change->after.contains(name);
        if (!known || !same_json((*current)[name], change->before[name])) {
            return std::unexpected(ApplicationError::make(ErrorCode::conflict, setting_changed));
        }
        restored[name] = change->after[name];
    }
    // Recorded values now sit beside settings that may have changed since, so the combination has
    // to be validated again.
    auto after = validated(target_, restored);
    if (!after) {
        return std::unexpected(after.error());
    }
    // The revision is read after every check on the object, so a replay on a
    // document without one (a failed publication) is first told what is wrong
    // with the object itself.
    auto revision = read_workspace_revision(document);
    if (!revision) {
        return std::unexpected(revision.error());
    }
    // before is the state found now, not the recorded one, so the inverse of this recovery leads
    // back to what the object held just before it.
    return prepare_settings_change(*revision, SettingsChange{change->target, std::move(*current),
                                                             std::move(*after), change->fields});
}

// Yields one handler per entry of settings_targets, in table order, so a target added there gets
// its feature without a change here.
std::vector<std::shared_ptr<FeatureHandler>> make_settings_features() {
    std::vector<std::shared_ptr<FeatureHandler>> features;
    for (const SettingsTarget& target : settings_targets()) {
        features.push_back(std::make_shared<SettingsFeature>(target));
    }
    return features;
}

}  // namespace kelvanor::application
