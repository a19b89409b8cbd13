/*
 * Reads and changes a page's event settings: its detectors, whether markers show, and the marker
 * filter. A fresh command enters through `mutate`, which admits the revision, edits a copy of the
 * settings, normalizes the page and stages an edit made of the page before and after. A recorded
 * edit enters through `recover_publication` and joins at the staging step, so both meet the same
 * final checks. The result is a staged change that carries a forward and an inverse record. Reads
 * go through `read_published`, which adds a status row for each detector's script.
 */
#include "kelvanor-desk/page/structural/page_events.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "kelvanor-application/records/command_edits/command_edit_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/record_declaration.hpp"
#include "kelvanor-application/records/root_commands/page_content_commands.hpp"
#include "kelvanor-application/records/widgets/widget_settings_records.hpp"
#include "kelvanor-application/records/workspace_document/page_row_records.hpp"
#include "kelvanor-desk/events/event_filter_checks.hpp"
#include "kelvanor-desk/page/structural/library_script_binding.hpp"
#include "kelvanor-desk/page/structural/published_versions.hpp"
#include "page/structural/json_member.hpp"
#include "page/structural/published_item.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::desk::structural {
namespace {

using application::ChangeOutcome;
using application::ErrorCode;
using application::field;
using application::MutationRequest;
namespace kinds = application::kinds;
namespace widgets = application::records::widgets;
namespace script_settings = application::records::script_settings;
namespace rc = application::records::root_commands;
namespace wd = application::records::workspace_document;

// Measured in bytes of the event settings written as JSON text. The test is strictly greater, so a
// text of exactly 65,536 bytes passes.
constexpr std::size_t events_record_limit = 65'536;

// Tested twice: before an added detector's script is bound, and again on the finished settings,
// which also covers replayed records.
constexpr std::size_t max_page_detectors = 16;

// The change records the page event commands share with their published schemas.
using rc::ConfigureDetector;
using rc::Markers;
using rc::ReorderDetectors;

struct InspectEvents {
    Uuid page{};
    static const application::RecordSpec<InspectEvents>& spec() {
        // A function-local static is built once, at the first call, and later calls share it. The
        // same record supplies the operation's published schema and decodes its arguments, so the
        // two cannot drift apart.
        static const auto spec = application::declare_record<InspectEvents>(
            {.name = "Inspect", .identity = "kelvanor_desk::page_events::Inspect"},
            {field<&InspectEvents::page, kinds::UuidText>("page")});
        return spec;
    }
};

// `remove_detector` reads only `target` from this record, because change_page_events has already
// admitted the revision and found the page from the raw request. The other two fields are declared
// so that the record describes the whole argument object.
struct RemoveDetector {
    std::uint64_t expected_revision = 0;
    Uuid page{};
    Uuid target{};
    static const application::RecordSpec<RemoveDetector>& spec() {
        static const auto spec = application::declare_record<RemoveDetector>(
            {.name = "Remove", .identity = "kelvanor_desk::page_events::Remove"},
            {field<&RemoveDetector::expected_revision, kinds::U64>("expected_revision"),
             field<&RemoveDetector::page, kinds::UuidText>("page"),
             field<&RemoveDetector::target, kinds::UuidText>("target")});
        return spec;
    }
};

// Takes the JSON by value because the decoder consumes it. A caller that passes
// `request.arguments` hands over a copy, and the request stays whole.
template <class Arguments>
std::expected<Arguments, ApplicationError> decode(Json arguments) {
    return application::decode_operation_arguments<application::Record<Arguments>>(
        std::move(arguments));
}

// The detectors of the page's event settings, and where the detector `target` stands.
Json& detectors_of(Json& events) {
    // Settings of the wrong shape are replaced and not refused: a non-object becomes an empty
    // object, and a missing or non-array list becomes an empty one. The returned reference points
    // into `events`, so edits through it change the settings directly, and `events` must not be
    // reassigned while it is in use.
    if (!events.is_object())
        events = Json::object();
    if (!events.contains("detectors") || !events["detectors"].is_array())
        events["detectors"] = Json::array();
    return events["detectors"];
}

// The first detector with the ID wins. A detector without an ID reads as null here, which never
// equals the target's text.
std::optional<std::size_t> detector_index(const Json& detectors, const Uuid& target) {
    for (std::size_t i = 0; i < detectors.size(); ++i) {
        if (detectors[i].value("id", Json()) == target.to_string())
            return i;
    }
    return std::nullopt;
}

// Applies the operation to the page's event settings.
Json detector_json(const script_settings::SavedDetector& detector) {
    return application::write_value<application::Record<script_settings::SavedDetector>>(detector);
}

// A new detector of a bound library script, at its index among the page's detectors.
std::expected<Uuid, ApplicationError> add_detector(const MutationRequest& request, Json& detectors,
                                                   const LibraryScripts& library) {
    auto add = decode<rc::AddDetector>(request.arguments);
    if (!add)
        return std::unexpected(add.error());
    // Tested before the script is bound, so a full page is refused without that work.
    if (detectors.size() >= max_page_detectors)
        return std::unexpected(ApplicationError::invalid_arguments(
            "A page supports at most sixteen assistant-configured detectors."));
    // An index equal to the size is valid and appends, which is also the default. With 3
    // detectors, index 3 is accepted and 4 is refused; the test keeps the iterator given to
    // `insert` within the list.
    const std::size_t index = add->index ? *add->index : detectors.size();
    if (index > detectors.size())
        return std::unexpected(
            ApplicationError::invalid_arguments("Detector insertion index is invalid."));
    auto detector = bind_detector_script(add->script, library);
    if (!detector)
        return std::unexpected(detector.error());
    detector->enabled = add->enabled;
    detectors.insert(detectors.begin() + static_cast<std::ptrdiff_t>(index),
                     detector_json(*detector));
    // The ID comes from the binding, not from the command, so returning it is how the staged
    // summary learns which detector was added.
    return detector->id;
}

// A new script keeps the detector's identity and enabled state; `enabled` is set after it.
std::expected<void, ApplicationError> configure_detector(const MutationRequest& request,
                                                         Json& detectors,
                                                         const LibraryScripts& library,
                                                         LibraryScripts& bound_in) {
    auto configure = decode<ConfigureDetector>(request.arguments);
    if (!configure)
        return std::unexpected(configure.error());
    // A command that gives neither part is refused, so it is not staged as a change that changes
    // nothing.
    if (!configure->enabled && !configure->script)
        return std::unexpected(
            ApplicationError::invalid_arguments("Provide enabled or a script and its arguments."));
    auto index = detector_index(detectors, configure->target);
    // A target that is not on the page is reported as a changed configuration and not as a bad
    // argument, since the caller's view of the page may be out of date.
    if (!index)
        return std::unexpected(page_configuration_changed_error());
    Json& detector = detectors[*index];
    if (configure->script) {
        auto bound = bind_detector_script(*configure->script, library);
        if (!bound)
            return std::unexpected(bound.error());
        // Both values must be set before `detector` is overwritten, as the old enabled state is
        // read from it. A disabled detector given only a script stays disabled; given a script and
        // enabled true, it ends up enabled, because the explicit value is applied last.
        bound->id = configure->target;
        bound->enabled = detector.value("enabled", false);
        detector = detector_json(*bound);
        // Set only when a script was bound, so switching a detector on or off leaves `bound_in` as
        // the caller passed it.
        bound_in = library;
    }
    if (configure->enabled)
        detector["enabled"] = *configure->enabled;
    return {};
}

// Applies the operation to the page's event settings; `added` names a new detector, and
// `bound_in` is the library a detector's script was bound in, when one was.
std::expected<void, ApplicationError> edit_events(const MutationRequest& request, Json& events,
                                                  const LibraryScripts& library,
                                                  std::optional<Uuid>& added,
                                                  LibraryScripts& bound_in) {
    // This runs before the operation is looked at, so a marker change can also create an empty
    // "detectors" list. detectors_json reads a missing list as empty, so that alone does not count
    // as a detector change.
    Json& detectors = detectors_of(events);
    if (request.operation == "add_detector") {
        auto id = add_detector(request, detectors, library);
        if (!id)
            return std::unexpected(id.error());
        added = *id;
        bound_in = library;
        return {};
    }
    if (request.operation == "configure_markers") {
        auto markers = decode<Markers>(request.arguments);
        if (!markers)
            return std::unexpected(markers.error());
        if (!markers->show_markers && !markers->filters)
            return std::unexpected(
                ApplicationError::invalid_arguments("Provide show_markers or filters."));
        // A part left out of the command keeps its stored value. Filters that are given replace
        // the stored filter whole, with no merging.
        if (markers->show_markers)
            events["show_markers"] = *markers->show_markers;
        // The filters are checked with the page's whole event settings, after their bounds.
        if (markers->filters)
            events["marker_filter"] = widgets::EventFilters::write(*markers->filters);
        return {};
    }
    if (request.operation == "remove_detector") {
        auto remove = decode<RemoveDetector>(request.arguments);
        if (!remove)
            return std::unexpected(remove.error());
        auto index = detector_index(detectors, remove->target);
        if (!index)
            return std::unexpected(page_configuration_changed_error());
        detectors.erase(detectors.begin() + static_cast<std::ptrdiff_t>(*index));
        return {};
    }
    if (request.operation == "reorder_detectors") {
        auto reorder = decode<ReorderDetectors>(request.arguments);
        if (!reorder)
            return std::unexpected(reorder.error());
        // The three sizes tested below catch different faults. For detectors A, B and C, the order
        // A, B is too short; A, B, B has three entries but only two distinct IDs; and A, B, X has
        // three distinct IDs but finds only two detectors.
        const std::set<Uuid> wanted(reorder->order.begin(), reorder->order.end());
        Json reordered = Json::array();
        for (const Uuid& id : reorder->order) {
            if (auto index = detector_index(detectors, id))
                reordered.push_back(detectors[*index]);
        }
        if (reorder->order.size() != detectors.size() || wanted.size() != detectors.size() ||
            reordered.size() != detectors.size())
            return std::unexpected(ApplicationError::invalid_arguments(
                "List every current detector identity exactly once."));
        // Assigning through the reference replaces the list inside `events`. It happens after the
        // checks, so a refused order leaves the list as it was.
        detectors = std::move(reordered);
        return {};
    }
    if (request.operation == "configure_detector")
        return configure_detector(request, detectors, library, bound_in);
    return std::unexpected(ApplicationError::invalid_arguments("Unknown page event operation."));
}

Json detectors_json(const Json& model) {
    const Json* events = member(model, "events");
    const Json* detectors = events ? member(*events, "detectors") : nullptr;
    return detectors ? *detectors : Json::array();
}

// The new page's event settings as a whole: readable, small, within the detector count and with
// valid marker filters. A replayed record meets these checks as much as a fresh change.
std::expected<void, ApplicationError> check_new_events(const Json& model) {
    const Json* events = member(model, "events");
    // Missing settings are handed to the decoder as null. The checks run from shape to size, count
    // and filters, so settings with several faults report the earliest of these.
    auto config = decode<wd::PageEventConfig>(events ? *events : Json());
    if (!config)
        return std::unexpected(config.error());
    // The size is taken from the decoded record written back, not from the model's raw JSON, so it
    // measures the settings in the form the record gives them.
    if (application::write_value<application::Record<wd::PageEventConfig>>(*config).dump().size() >
        events_record_limit)
        return std::unexpected(ApplicationError::make(
            application::ErrorCode::limit_exceeded,
            "Result exceeds the response limit; paginate or narrow the request."));
    if (config->detectors.size() > max_page_detectors)
        return std::unexpected(ApplicationError::invalid_arguments(
            "Detector changes require a page with at most sixteen detectors."));
    return validate_event_filter_alternatives(config->marker_filter);
}

// The event settings the change leaves are checked before the page it was read from: a replayed
// record that breaks the events rules is told so even when the page has moved on since.
ChangeOutcome stage(const Json& workspace, const PageEventsEdit& edit,
                    std::optional<Uuid> affected = std::nullopt) {
    if (auto events = check_new_events(edit.after.model); !events)
        return std::unexpected(events.error());
    if (auto current = check_versions(workspace, {edit.before}, {edit.after},
                                      BoundedPages::standing_and_changed);
        !current)
        return std::unexpected(current.error());
    // The inverse is sized together with the forward record, so a change whose undo record would
    // be too large is refused before it is staged.
    Json forward = page_events_edit_to_json(edit);
    Json inverse = page_events_edit_to_json(edit.inverse());
    if (auto sizes = check_recovery_record_sizes(forward, inverse, recovery_record_limit); !sizes)
        return std::unexpected(sizes.error());
    // `affected` names a newly added detector; other operations and replayed records leave it
    // empty.
    Json summary =
        staged_summary(std::move(forward), std::move(inverse), edit.before.model.value("id", ""),
                       affected ? std::optional<std::string>(affected->to_string()) : std::nullopt);
    // The payload holds its own copy of the edit, so the staged change does not depend on the
    // caller's object staying alive.
    return application::StagedChange{
        std::move(summary), application::Payload::of(std::make_shared<const PageEventsEdit>(edit))};
}

// The page, the script library and the page configuration are read from one snapshot, so they
// belong to the same published state. The revision is admitted first, and a command refused there
// gets no further, whatever its page or arguments.
ChangeOutcome change_page_events(const application::PublishedSnapshot& snapshot,
                                 const MutationRequest& request) {
    const Json workspace = workspace_with_records(snapshot);
    const LibraryScripts library = published_script_library(snapshot);
    if (auto admitted = admit_command_revision(workspace, request); !admitted)
        return std::unexpected(admitted.error());
    // The page ID is taken from the raw arguments because each operation has its own record, and
    // edit_events decodes that one later.
    const Json* page_text = member(request.arguments, "page");
    auto page = decode_uuid(page_text ? *page_text : Json());
    if (!page)
        return std::unexpected(page.error());
    auto before = read_published_version(workspace, *page);
    if (!before)
        return std::unexpected(before.error());
    // `after` starts as a copy of `before`, so whatever the operation does not touch is carried
    // over unchanged.
    PageEventsEdit edit{.before = *before,
                        .after = *before,
                        .configuration = published_page_configuration(snapshot, *page)};
    // The edit works on a separate value that is put back only on success. `edit.library` is
    // passed as `bound_in`, so the edit carries the library when a detector's script was bound in
    // it.
    Json events = edit.after.model.value("events", Json::object());
    std::optional<Uuid> added;
    if (auto edited = edit_events(request, events, library, added, edit.library); !edited)
        return std::unexpected(edited.error());
    edit.after.model["events"] = std::move(events);
    if (auto normalized = normalize_page_version(edit.after); !normalized)
        return std::unexpected(normalized.error());
    // The lists are compared as whole JSON, so order, enabled state and scripts all count:
    // swapping two detectors sets the flag, while a marker change leaves the list alone. The
    // comparison follows normalization so that it sees the final form of `after`.
    edit.invalidate_detectors =
        detectors_json(edit.before.model) != detectors_json(edit.after.model);
    return stage(workspace, edit, added);
}

// The revision is the SHA-256 of the source text in hex, so a change of a single space gives a
// different one. No string source gives no value, which script_row takes to mean that there is no
// embedded copy.
std::optional<std::string> source_revision(const Json& script) {
    const Json* source = member(script, "source");
    if (source == nullptr || !source->is_string())
        return std::nullopt;
    return telemetry::to_hex(telemetry::sha256(source->get<std::string>()));
}

// The library entry a detector names: the first with exactly that path.
const Json* library_entry(const Json* name, const Json& library) {
    // A null library, as used when there is no snapshot, is not an array and so has no entries.
    // The pointer returned below refers into `library` and is valid only as long as that document.
    if (name == nullptr || !name->is_string() || !library.is_array())
        return nullptr;
    for (const Json& candidate : library) {
        const Json* path = member(candidate, "path");
        if (path != nullptr && *path == *name)
            return &candidate;
    }
    return nullptr;
}

// A library file a detector can run: an events script whose declaration reads, without errors.
bool runnable_events_script(const Json& entry) {
    // A missing "error" and a null one both mean no error, while "meta" must be present and not
    // null. An entry with good metadata but another kind is not runnable here.
    const Json* error = member(entry, "error");
    const Json* meta = member(entry, "meta");
    const Json* kind = member(entry, "kind");
    return (error == nullptr || error->is_null()) && meta != nullptr && !meta->is_null() &&
           kind != nullptr && *kind == "events";
}

// How a detector's script stands: its library file, or its embedded copy while the library
// has none. A detector that names no library file runs its embedded copy.
Json script_row(const Json& detector, const Json& library) {
    const Json* name = member(detector, "script_name");
    const Json* script = member(detector, "script");
    const Json* id = member(detector, "id");
    const bool named = name != nullptr && name->is_string();
    const auto embedded = script ? source_revision(*script) : std::nullopt;
    const Json* entry = library_entry(name, library);
    // The library comes first: an entry that cannot run gives "invalid" even when the detector
    // holds an embedded copy. For a named detector with no entry, an embedded source keeps the
    // status "embedded", and no source gives "unavailable".
    std::string status = "embedded";
    if (entry != nullptr)
        status = runnable_events_script(*entry) ? "available" : "invalid";
    else if (named && !embedded)
        status = "unavailable";
    const Json* revision = entry ? member(*entry, "revision") : nullptr;
    // Every inner pair starts with a string, so the JSON library builds an object from this list
    // and not an array. Absent values are written as null, so each row has the same five keys.
    return {{"detector", id ? *id : Json(nullptr)},
            {"script", named ? *name : Json(nullptr)},
            {"status", status},
            {"script_revision", revision ? *revision : Json(nullptr)},
            {"embedded_revision", embedded ? Json(*embedded) : Json(nullptr)}};
}

}  // namespace

// Gives one row per detector, in the page's order. The result is an array even when the settings
// or their detector list are missing, so callers can loop over it without a test.
Json describe_detector_scripts(const Json& events, const Json& library) {
    const Json* detectors = member(events, "detectors");
    Json rows = Json::array();
    if (detectors == nullptr || !detectors->is_array())
        return rows;
    for (const Json& detector : *detectors)
        rows.push_back(script_row(detector, library));
    return rows;
}

// versions_to_json works on a list, hence the single-element list and the [0]. The edit's
// `configuration` and `library` are not written, so they do not survive a round trip through the
// record.
Json page_events_edit_to_json(const PageEventsEdit& edit) {
    return {{"before", versions_to_json({edit.before})[0]},
            {"after", versions_to_json({edit.after})[0]},
            {"invalidate_detectors", edit.invalidate_detectors}};
}

// The edit is read by its record: a fault of its shape is the reader's message.
std::expected<PageEventsEdit, ApplicationError> decode_page_events_edit(Json value) {
    auto read = application::decode_operation_arguments<
        application::Record<application::records::command_edits::PageEventsEdit>>(std::move(value));
    if (!read)
        return std::unexpected(std::move(read.error()));
    // `configuration` and `library` are not set because the record holds neither, so a replayed
    // edit reaches staging with their defaults.
    return PageEventsEdit{
        .before = {.model = std::move(read->before.model), .view = std::move(read->before.view)},
        .after = {.model = std::move(read->after.model), .view = std::move(read->after.view)},
        .invalidate_detectors = read->invalidate_detectors};
}

// The operation names must match the strings compared in edit_events: a name added here without a
// branch there would be published but answered with "Unknown page event operation." `inspect` is
// the exception, as read_published serves it.
application::FeatureDescriptor PageEventsFeature::descriptor() const {
    application::FeatureDescriptor feature;
    feature.id = "page_events";
    feature.description = "Page event detectors and marker filters";
    feature.version = 1;
    application::OperationDescriptor inspect = structural_operation(
        "inspect",
        "Read page detector identities, library references, embedded script copies, explicit "
        "arguments, enabled state and marker filters from the immutable configuration. A "
        "detector runs its library file, or its embedded copy (status embedded) while the "
        "library has none. Script availability is separate from generated-event availability.",
        application::Record<InspectEvents>::schema_type());
    // Set by hand because this operation changes nothing and so has nothing to undo, while the
    // other operations keep what structural_operation gives them.
    inspect.execution = application::ExecutionClass::published_read;
    inspect.undoable = false;
    inspect.read_only = true;
    feature.operations.push_back(std::move(inspect));
    feature.operations.push_back(structural_operation(
        "configure_markers",
        "Configure page event markers and their type/text/value/unit filters using the same "
        "filter semantics as Events widgets. Does not restart detectors.",
        application::Record<Markers>::schema_type()));
    feature.operations.push_back(structural_operation(
        "add_detector",
        "Configure a validated library event script on a page. Supply its current source "
        "revision and arguments. Defaults remain automatic per outing. Native execution begins "
        "after commit; no recorded events are changed.",
        application::Record<rc::AddDetector>::schema_type()));
    feature.operations.push_back(structural_operation(
        "configure_detector",
        "Enable/disable a detector or replace its revision-bound script and explicit arguments "
        "while preserving its identity. Configuration is distinct from source editing.",
        application::Record<ConfigureDetector>::schema_type()));
    feature.operations.push_back(structural_operation(
        "remove_detector",
        "Remove one detector configuration with assistant recovery. Keep its library file and "
        "recorded events.",
        application::Record<RemoveDetector>::schema_type()));
    feature.operations.push_back(structural_operation(
        "reorder_detectors",
        "Reorder every detector identity exactly once, preserving each configuration.",
        application::Record<ReorderDetectors>::schema_type()));
    return feature;
}

application::Outcome PageEventsFeature::read_published(std::string_view, const Json& document,
                                                       const application::SnapshotRef& snapshot,
                                                       Json arguments) const {
    auto inspect = decode<InspectEvents>(std::move(arguments));
    if (!inspect)
        return std::unexpected(inspect.error());
    // With a snapshot the page comes from the snapshot's workspace, and without one from
    // `document`. The revision below is read from `document` in both cases.
    const Json workspace = snapshot ? workspace_with_records(*snapshot) : document;
    auto version = read_published_version(workspace, inspect->page);
    if (!version)
        return std::unexpected(version.error());
    auto revision = published_workspace_revision(document);
    if (!revision)
        return std::unexpected(revision.error());
    // The named null gives the reference below something that lives until the answer is built.
    // Without a snapshot no library entry can be found, so a detector's status is then either
    // "embedded" or "unavailable".
    const Json no_library = nullptr;
    const Json& library = snapshot ? snapshot->document("scripts") : no_library;
    Json answer = Json::object();
    answer["page"] = inspect->page.to_string();
    answer["revision"] = *revision;
    answer["snapshot_id"] = snapshot ? Json(snapshot->snapshot_id.to_string()) : Json(nullptr);
    // A page without event settings answers null here and an empty list under "scripts".
    answer["configuration"] = version->model.value("events", Json());
    answer["scripts"] = describe_detector_scripts(version->model.value("events", Json()), library);
    return answer;
}

ChangeOutcome PageEventsFeature::mutate(const application::PublishedSnapshot& snapshot,
                                        MutationRequest request) const {
    return change_page_events(snapshot, request);
}

ChangeOutcome PageEventsFeature::recover_publication(const Json& document,
                                                     application::RecoveryRecord record) const {
    // The revision's value is not used. The call is here to refuse a document whose revision
    // cannot be read, before the record is decoded.
    if (auto revision = published_workspace_revision(document); !revision)
        return std::unexpected(revision.error());
    auto edit = decode_page_events_edit(std::move(record.recorded));
    if (!edit)
        return std::unexpected(edit.error());
    // The recorded `after` is staged as it stands, without running edit_events or binding scripts
    // again, so the checks in `stage` are what guards a replay. No detector is reported as added,
    // even when the edit brings one back.
    return stage(document, *edit);
}

}  // namespace kelvanor::desk::structural
