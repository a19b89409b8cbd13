/*
 * Plans, recovers and commits changes to the selected laps and the comparison reference, in two
 * stages. The first works on a published JSON snapshot: it builds a SelectionPlan with the
 * selection before and after, and attaches it to the staged change beside forward and inverse edit
 * records. Recovery decodes such a record and plans from it, provided the current selection still
 * matches the record's before side. The second stage, commit_selection_plan, runs against the live
 * app: it checks the revision again, resolves the planned ids to laps and only then updates the
 * selection entity.
 */
#include "kelvanor-desk-model/state/lap_selection_feature.hpp"

#include <cmath>
#include <set>

#include "kelvanor-application/records/command_edits/command_edit_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/workspace_document/workspace_document_records.hpp"
#include "kelvanor-application/registry/typed_operation.hpp"
#include "kelvanor-desk-model/state/context_change.hpp"
#include "kelvanor-desk-model/state/context_change_jobs.hpp"
#include "kelvanor-desk-model/state/lap_identities.hpp"
#include "kelvanor-desk-model/state/selection_catalog_check.hpp"
#include "kelvanor-desk-model/state/selection_lap_resolution.hpp"
#include "kelvanor-desk-model/state/selection_publication.hpp"
#include "kelvanor-desk-model/state/settings_changes.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"

namespace kelvanor::desk {
namespace {

namespace doc = application::records::workspace_document;
namespace edits = application::records::command_edits;
namespace kinds = application::kinds;
using application::ApplicationError;
using application::ErrorCode;
using application::field;
using application::Json;
using application::Uuid;

// Bounds the published selection as well as the requested or recovered one.
constexpr std::size_t planned_lap_limit = 16;

// laps is the whole new selection in its new order, not a difference from the current one.
// expected_revision must equal the published revision, or the plan is refused as a conflict.
struct SetArguments {
    std::uint64_t expected_revision = 0;
    std::vector<doc::LapChoice> laps{};
    std::optional<Uuid> reference{};
    static const application::RecordSpec<SetArguments>& spec() {
        static const auto spec = application::declare_record<SetArguments>(
            {.name = "ArgumentsLapChoice",
             .identity = "kelvanor_desk::globals::lap_selection::Set"},
            {field<&SetArguments::expected_revision, kinds::U64>("expected_revision"),
             field<&SetArguments::laps, kinds::List<application::Record<doc::LapChoice>>>(
                 "laps", {.description = "Ordered identities from telemetry.list_laps or "
                                         "optimal-lap queries. Empty clears selection."}),
             field<&SetArguments::reference, kinds::Optional<kinds::UuidText>>(
                 "reference", {.description = "Keep the current reference if retained; "
                                              "otherwise use the first lap."})});
        return spec;
    }
};

struct ReferenceArguments {
    std::uint64_t expected_revision = 0;
    Uuid lap{};
    static const application::RecordSpec<ReferenceArguments>& spec() {
        static const auto spec = application::declare_record<ReferenceArguments>(
            {.name = "Arguments", .identity = "kelvanor_desk::globals::reference::Arguments"},
            {field<&ReferenceArguments::expected_revision, kinds::U64>("expected_revision"),
             field<&ReferenceArguments::lap, kinds::UuidText>("lap")});
        return spec;
    }
};

// A comparison reference change as its recovery entry holds it: the reference before and after,
// and the laps selected when it was made.
struct ReferenceEdit {
    // An inverse record has before and after swapped, so before is the reference that must be
    // current when the record is replayed, whichever way it runs.
    Uuid before{};
    Uuid after{};
    // Compared as an ordered list on replay, so laps that were merely reordered since then also
    // stop the recovery.
    std::vector<Uuid> selected{};
    static const application::RecordSpec<ReferenceEdit>& spec() {
        static const auto spec = application::declare_record<ReferenceEdit>(
            {.name = "Edit",
             .identity = "kelvanor_desk::globals::selected_laps::reference::Edit",
             .unknown_keys = application::UnknownKeys::skip},
            {field<&ReferenceEdit::before, kinds::UuidText>("before"),
             field<&ReferenceEdit::after, kinds::UuidText>("after"),
             field<&ReferenceEdit::selected, kinds::List<kinds::UuidText>>("selected")});
        return spec;
    }
};

ApplicationError pending() {
    return ApplicationError::retry_later(ErrorCode::busy, selection_pending_message,
                                         selection_retry_after_ms);
}

// A lap the published selection marks (its reference, highlighted or video lap): null, or an
// object whose `id` names the lap.
struct PublishedMark {
    Uuid id{};
    static const application::RecordSpec<PublishedMark>& spec() {
        static const auto spec = application::declare_record<PublishedMark>(
            {.name = "PublishedMark",
             .identity = "kelvanor_desk::globals::selection::PublishedMark",
             .unknown_keys = application::UnknownKeys::skip},
            {field<&PublishedMark::id, kinds::UuidText>("id")});
        return spec;
    }
};

// A mark that does not read is refused with the reader's words: taking it for none would plan
// the change over a selection other than the one shown.
std::expected<std::optional<Uuid>, ApplicationError> read_mark(const Json& published,
                                                               const char* key) {
    // An absent key and a null both mean that no lap carries the mark.
    if (!published.contains(key) || published[key].is_null())
        return std::nullopt;
    auto mark = application::decode_operation_arguments<application::Record<PublishedMark>>(
        Json(published[key]));
    if (!mark)
        return std::unexpected(std::move(mark.error()));
    return mark->id;
}

// The lenient counterpart of read_mark: a value it cannot read becomes no id instead of an error.
// Its caller, check_reference_target, runs after read_published has already refused malformed
// entries.
std::optional<Uuid> read_id(const Json& value) {
    if (!value.is_object() || !value.contains("id") || !value["id"].is_string())
        return std::nullopt;
    auto id = application::parse_uuid(value["id"].get<std::string>());
    return id ? std::optional(*id) : std::nullopt;
}

// What a refusal of the published selection says, in the words of the change reading it.
// A reference change names one lap and keeps the selection, so laps sharing an identity do not
// stop it; a selection change must tell every lap apart.
struct PublishedWords {
    const char* incomplete;
    const char* too_many;
    bool refuses_shared_ids;
};
constexpr PublishedWords selection_words{"Complete selection identities are required.",
                                         selection_limit_message, true};
constexpr PublishedWords reference_words{"Complete selected-lap identities are required.",
                                         reference_change_limit_message, false};

// The published selection as a planned one; its revision beside it.
std::expected<std::pair<std::uint64_t, PlannedSelection>, ApplicationError> read_published(
    const Json& published, const PublishedWords& words = selection_words) {
    // A missing or malformed revision or lap list is treated as a selection that is not ready, so
    // the caller is told to retry. The revision is tested as a signed number first, because -1
    // would otherwise turn into a huge unsigned revision at the end of this function.
    if (!published.is_object() || !published.contains("revision") ||
        !published["revision"].is_number_integer() ||
        published["revision"].get<std::int64_t>() < 0 || !published.contains("selected") ||
        !published["selected"].is_array())
        return std::unexpected(pending());
    // A missing status reads as an empty string and so counts as incomplete.
    if (published.value("status", "") != "complete")
        return std::unexpected(ApplicationError::retry_later(ErrorCode::busy, words.incomplete,
                                                             selection_retry_after_ms));
    // The size is tested before the entries are decoded, so an oversized list is refused without
    // reading its laps.
    if (published["selected"].size() > planned_lap_limit)
        return std::unexpected(ApplicationError::make(ErrorCode::limit_exceeded, words.too_many));
    PlannedSelection state;
    std::set<Uuid> ids;
    for (const Json& published_entry : published["selected"]) {
        // Each published lap reads as a selection entry does; a malformed one is refused with
        // the reader's own words. The selection always publishes each lap's kind, so one without
        // it is refused here, where a recorded change reads it as a recorded lap.
        if (published_entry.is_object() && !published_entry.contains("kind"))
            return std::unexpected(
                ApplicationError::make(ErrorCode::invalid_arguments, "missing field `kind`"));
        auto entry = application::decode_operation_arguments<application::Record<edits::Entry>>(
            Json(published_entry));
        if (!entry)
            return std::unexpected(std::move(entry.error()));
        // With ids A, B, A a selection change is refused here, while a reference change reads on
        // and keeps all three entries.
        if (!ids.insert(entry->id).second && words.refuses_shared_ids)
            return std::unexpected(ApplicationError::make(
                ErrorCode::unavailable,
                "The native selection contains optimal laps with identical provenance "
                "identities. Deselect one duplicate before assistant selection so reference "
                "and recovery remain unambiguous."));
        state.entries.push_back({.source = entry->source,
                                 .id = entry->id,
                                 .optimal = entry->kind == doc::LapKind::optimal_lap,
                                 .color_index = entry->color_index,
                                 .time_offset_seconds = entry->time_offset_seconds,
                                 .distance_offset_meters = entry->distance_offset_meters});
    }
    // Each published key is tied to its field in the plan. The video mark is published as
    // fullscreen_video, whereas write_planned_selection writes it as fullscreen. Whether a marked
    // lap is among the entries is not tested here; check_after does that for a new selection.
    for (auto [key, mark] :
         {std::pair{"reference", &state.reference}, std::pair{"highlighted", &state.highlighted},
          std::pair{"fullscreen_video", &state.fullscreen}}) {
        auto id = read_mark(published, key);
        if (!id)
            return std::unexpected(std::move(id.error()));
        *mark = *id;
    }
    return std::pair{published["revision"].get<std::uint64_t>(), std::move(state)};
}

// An empty id is never selected, so callers can pass an absent mark without testing it first.
bool selected(const PlannedSelection& state, const std::optional<Uuid>& id) {
    return id && std::any_of(state.entries.begin(), state.entries.end(),
                             [&](const PlannedLap& lap) { return lap.id == *id; });
}

// Keeps a mark whose lap is still selected, otherwise moves it to the first lap of the new order,
// and gives none for an empty selection. With new laps [C, A], a kept A stays A, while a kept B
// becomes C.
std::optional<Uuid> kept_or_first(const PlannedSelection& after, const std::optional<Uuid>& kept) {
    if (selected(after, kept))
        return kept;
    return after.entries.empty() ? std::nullopt : std::optional(after.entries.front().id);
}

// Tests a finished selection, whether it came from a request or from a stored record. Ids must be
// unique even across sources, because the three marks name a lap by its id alone. An optimal lap
// may lack a source, a recorded one may not.
std::expected<void, ApplicationError> check_after(const PlannedSelection& after) {
    std::set<Uuid> ids;
    for (const PlannedLap& lap : after.entries)
        if (!ids.insert(lap.id).second || !std::isfinite(lap.time_offset_seconds) ||
            !std::isfinite(lap.distance_offset_meters) || (!lap.optimal && !lap.source))
            return std::unexpected(ApplicationError::make(
                ErrorCode::invalid_arguments,
                "Select each lap identity once with finite comparison offsets. Recorded laps "
                "require an outing source; optimal laps use their outing source or null for "
                "the global optimal."));
    // A missing mark is accepted even when laps are selected; a mark naming a lap outside the
    // entries is refused. This is also where a requested reference that is not among the requested
    // laps is caught.
    for (const auto& id : {after.reference, after.highlighted, after.fullscreen})
        if (id && !selected(after, id))
            return std::unexpected(ApplicationError::make(
                ErrorCode::invalid_arguments,
                "The reference and highlighted/video laps must be selected."));
    return {};
}

Json id_or_null(const std::optional<Uuid>& id) {
    return id ? Json(id->to_string()) : Json(nullptr);
}

// The staged change: the selections before and after for the commit, and the edit records that
// redo and undo hand back.
application::ChangeOutcome staged_with(SelectionPlan plan, Json forward, Json inverse) {
    // The summary must be written before the plan is moved into the attached payload below, since
    // it reads both selections from it.
    Json summary{{"before", write_planned_selection(plan.before)},
                 {"after", write_planned_selection(plan.after)},
                 {"forward", std::move(forward)},
                 {"inverse", std::move(inverse)}};
    // commit_selection_plan takes the plan back out of this payload as a SelectionPlan, so the two
    // must agree on the type. Being constant and shared, the plan cannot be altered through the
    // payload between staging and commit.
    return application::StagedChange{.summary = std::move(summary),
                                     .attached = application::Payload::of(
                                         std::make_shared<const SelectionPlan>(std::move(plan)))};
}

// Stages a selection change with both edit records. The inverse is the forward record with its two
// sides exchanged: for a change from A to B, the forward record expects A and gives B, and the
// inverse expects B and gives A. One recovery planner can therefore serve undo and redo.
application::ChangeOutcome staged(std::expected<SelectionPlan, ApplicationError> plan) {
    if (!plan)
        return std::unexpected(std::move(plan.error()));
    Json before = write_planned_selection(plan->before);
    Json after = write_planned_selection(plan->after);
    Json forward{{"before", before}, {"after", after}};
    Json inverse{{"before", std::move(after)}, {"after", std::move(before)}};
    return staged_with(std::move(*plan), std::move(forward), std::move(inverse));
}

std::vector<kui::Entity<LoadedOuting>> loaded_outings(const kui::App& app) {
    const auto* hooks = app.try_global<WorkspaceHooks>();
    return hooks && hooks->loaded_outings ? hooks->loaded_outings(app)
                                          : std::vector<kui::Entity<LoadedOuting>>{};
}

// Gives a recorded state the same type that read_published produces, so that recovery can compare
// the two directly. A field added to PlannedLap has to be copied here and in read_published alike,
// or equal selections would stop comparing equal.
PlannedSelection planned_of(const edits::State& state) {
    PlannedSelection selection;
    for (const edits::Entry& entry : state.entries)
        selection.entries.push_back({.source = entry.source,
                                     .id = entry.id,
                                     .optimal = entry.kind == doc::LapKind::optimal_lap,
                                     .color_index = entry.color_index,
                                     .time_offset_seconds = entry.time_offset_seconds,
                                     .distance_offset_meters = entry.distance_offset_meters});
    selection.reference = state.reference;
    selection.highlighted = state.highlighted;
    selection.fullscreen = state.fullscreen;
    return selection;
}

// Keeps the selection's order and any repeated id, both of which matter when
// plan_reference_recovery compares the result with a record.
std::vector<Uuid> lap_ids(const PlannedSelection& selection) {
    std::vector<Uuid> ids;
    ids.reserve(selection.entries.size());
    for (const PlannedLap& lap : selection.entries)
        ids.push_back(lap.id);
    return ids;
}

// The recovery record of a reference change. Without a reference before (no lap selected to hold
// one), the change's own lap stands for it, and undoing the change then leaves it in place.
Json reference_edit(const SelectionPlan& plan) {
    // Both planners that lead here, plan_reference and plan_reference_recovery, set the new
    // reference, so the default Uuid is not reached through them.
    const Uuid after = plan.after.reference.value_or(Uuid{});
    return application::write_value<application::Record<ReferenceEdit>>(
        {.before = plan.before.reference.value_or(after),
         .after = after,
         .selected = lap_ids(plan.before)});
}

// The published selection as a reference change reads it: a current reference is required.
std::expected<std::pair<std::uint64_t, PlannedSelection>, ApplicationError>
read_published_for_reference(const Json& published) {
    // Reads with reference_words, so laps that share an id pass and refusals speak of the
    // reference. An error from read_published goes back unchanged; only a selection that could be
    // read is tested for its reference.
    auto current = read_published(published, reference_words);
    if (current && !current->second.reference)
        return std::unexpected(ApplicationError::make(
            ErrorCode::unavailable, "An identified current reference is required."));
    return current;
}

// The lap a reference change makes the reference must be selected and eligible.
std::expected<void, ApplicationError> check_reference_target(const Json& published,
                                                             const PlannedSelection& selection,
                                                             const Uuid& lap) {
    if (!selected(selection, lap))
        return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments,
                                                      "Choose a currently selected lap ID."));
    // Eligibility is read from the JSON again because PlannedLap does not carry it. A missing
    // can_be_reference counts as not eligible. When several entries share the id, one entry that
    // is not eligible is enough to refuse the change.
    for (const Json& entry : published["selected"])
        if (read_id(entry) == lap && !entry.value("can_be_reference", false))
            return std::unexpected(
                ApplicationError::make(ErrorCode::unavailable,
                                       "This lap is not eligible to be the comparison reference."));
    return {};
}

application::ChangeOutcome staged_reference(std::expected<SelectionPlan, ApplicationError> plan) {
    if (!plan)
        return std::unexpected(std::move(plan.error()));
    Json forward = reference_edit(*plan);
    Json inverse = forward;
    // Only the two references change places. The selected list stays the same in both records,
    // because a reference change leaves the laps and their order alone, and the replay compares
    // against that list.
    std::swap(inverse["before"], inverse["after"]);
    return staged_with(std::move(*plan), std::move(forward), std::move(inverse));
}

}  // namespace

// Plans an undo or a redo from a stored selection record; the direction depends only on which
// record is handed in. The plan carries the revision just read from the published selection, not
// one from the record, so the commit tests for changes made since this planning and not since the
// original action.
std::expected<SelectionPlan, ApplicationError> plan_selection_recovery(const Json& published,
                                                                       Json recorded) {
    auto edit =
        application::decode_operation_arguments<application::Record<edits::LapSelectionEdit>>(
            std::move(recorded));
    if (!edit)
        return std::unexpected(std::move(edit.error()));
    auto current = read_published(published);
    if (!current)
        return std::unexpected(std::move(current.error()));
    // Only while the selection is still the one the action left, its highlighted lap included:
    // a later change wins.
    if (current->second != planned_of(edit->before))
        return std::unexpected(
            ApplicationError::make(ErrorCode::conflict, selection_moved_message));
    // A stored record is checked as a request is: it may come from an older program.
    PlannedSelection after = planned_of(edit->after);
    // The bound is tested here because the record's after side does not pass through
    // read_published, which bounds only the current selection.
    if (after.entries.size() > planned_lap_limit)
        return std::unexpected(
            ApplicationError::make(ErrorCode::limit_exceeded, selection_limit_message));
    if (auto valid = check_after(after); !valid)
        return std::unexpected(std::move(valid.error()));
    return SelectionPlan{
        .revision = current->first, .before = current->second, .after = std::move(after)};
}

// Plans an undo or a redo of a reference change. Only the reference and the ordered lap ids must
// match the record, so offsets, colours or a highlight changed since then do not block it and are
// kept from the current selection.
std::expected<SelectionPlan, ApplicationError> plan_reference_recovery(const Json& published,
                                                                       Json recorded) {
    auto edit = application::decode_operation_arguments<application::Record<ReferenceEdit>>(
        std::move(recorded));
    if (!edit)
        return std::unexpected(std::move(edit.error()));
    auto current = read_published_for_reference(published);
    if (!current)
        return std::unexpected(std::move(current.error()));
    // Only while the same laps are selected and the reference is still the one the edit left.
    const PlannedSelection& now = current->second;
    // With laps [A, B] and reference B, a record with before B, after A and selected [A, B] passes
    // and makes A the reference. Had the laps been reordered to [B, A], the same record would be
    // refused as a conflict.
    if (now.reference != edit->before || lap_ids(now) != edit->selected)
        return std::unexpected(
            ApplicationError::make(ErrorCode::conflict, reference_moved_message));
    // The lap to restore was a reference or target once, but its eligibility may have changed, so
    // it is tested against the current published entries like a new request.
    if (auto target = check_reference_target(published, now, edit->after); !target)
        return std::unexpected(std::move(target.error()));
    PlannedSelection after = now;
    after.reference = edit->after;
    return SelectionPlan{.revision = current->first,
                         .before = now,
                         .after = std::move(after),
                         .reference_named = true};
}

// Writes the form that goes into the change summary and, through staged, into the selection edit
// records. plan_selection_recovery decodes those records later, so the keys and the two kind names
// must stay readable as an edits::LapSelectionEdit. An absent source or mark is written as null.
Json write_planned_selection(const PlannedSelection& selection) {
    Json entries = Json::array();
    for (const PlannedLap& lap : selection.entries)
        entries.push_back(Json{{"source", id_or_null(lap.source)},
                               {"id", lap.id.to_string()},
                               {"kind", lap.optimal ? "optimal_lap" : "recorded_or_live_lap"},
                               {"color_index", lap.color_index},
                               {"time_offset_seconds", lap.time_offset_seconds},
                               {"distance_offset_meters", lap.distance_offset_meters}});
    return Json{{"entries", std::move(entries)},
                {"reference", id_or_null(selection.reference)},
                {"highlighted", id_or_null(selection.highlighted)},
                {"fullscreen", id_or_null(selection.fullscreen)}};
}

// Builds the new selection in the order of the request. A lap that was already selected keeps its
// whole entry, colour and offsets included, while a new lap gets a colour chosen here and the
// default offsets of PlannedLap. Duplicates in the request are not filtered out; check_after
// refuses them at the end.
std::expected<SelectionPlan, ApplicationError> plan_lap_selection(const Json& published,
                                                                  Json arguments,
                                                                  std::size_t color_count) {
    auto request = application::decode_operation_arguments<application::Record<SetArguments>>(
        std::move(arguments));
    if (!request)
        return std::unexpected(std::move(request.error()));
    auto current = read_published(published);
    if (!current)
        return std::unexpected(std::move(current.error()));
    const auto& [revision, before] = *current;
    // A request made against revision 7 is refused once revision 8 is published, because its list
    // of laps replaces the whole selection and would undo the change in between.
    if (revision != request->expected_revision)
        return std::unexpected(
            ApplicationError::revision_conflict(request->expected_revision, revision));
    if (before.entries.size() > planned_lap_limit || request->laps.size() > planned_lap_limit)
        return std::unexpected(
            ApplicationError::make(ErrorCode::limit_exceeded, selection_limit_message));
    // A lap is retained only when source, id and kind all match; the same id under another source
    // is treated as new. The returned pointer refers into before, which lives until the function
    // returns.
    auto retained = [&](const doc::LapChoice& choice) -> const PlannedLap* {
        const bool optimal = choice.kind == doc::LapKind::optimal_lap;
        for (const PlannedLap& lap : before.entries)
            if (lap.source == choice.source && lap.id == choice.id && lap.optimal == optimal)
                return &lap;
        return nullptr;
    };
    // The colours of all retained laps are reserved before a new lap gets one. In a single pass, a
    // new lap early in the list could take the colour of a retained lap further down.
    std::set<std::uint64_t> used;
    for (const auto& choice : request->laps)
        if (const PlannedLap* kept = retained(choice))
            used.insert(kept->color_index);
    PlannedSelection after;
    for (const auto& choice : request->laps) {
        if (const PlannedLap* kept = retained(choice)) {
            after.entries.push_back(*kept);
            continue;
        }
        // The fallback when the whole palette is in use: the lap's position modulo the palette
        // size. With four colours all taken, the lap at position 5 gets colour 1. The max keeps
        // the divisor above zero, so an empty palette gives colour 0.
        std::uint64_t color = after.entries.size() % std::max<std::size_t>(color_count, 1);
        // Takes the lowest free colour. With four colours and retained laps using 0 and 2, the
        // first new lap gets 1 and the next gets 3, since each choice is added to used below.
        for (std::uint64_t candidate = 0; candidate < color_count; ++candidate)
            if (!used.contains(candidate)) {
                color = candidate;
                break;
            }
        used.insert(color);
        after.entries.push_back({.source = choice.source,
                                 .id = choice.id,
                                 .optimal = choice.kind == doc::LapKind::optimal_lap,
                                 .color_index = color});
    }
    // A reference named in the request is taken as it stands, without falling back to another lap;
    // check_after refuses it if it is not selected.
    after.reference =
        request->reference ? request->reference : kept_or_first(after, before.reference);
    // Also gives a highlight to a selection that had none, as long as there is a lap to carry it.
    after.highlighted = kept_or_first(after, before.highlighted);
    // Unlike the other two marks, the video mark does not move to the first lap: when its lap
    // leaves the selection, the mark is cleared.
    after.fullscreen = selected(after, before.fullscreen) ? before.fullscreen : std::nullopt;
    if (auto valid = check_after(after); !valid)
        return std::unexpected(std::move(valid.error()));
    // reference_named is true only for a reference the request spelled out. It tells
    // planned_selection whether to refuse the commit when that lap turns out not to be usable.
    return SelectionPlan{.revision = revision,
                         .before = before,
                         .after = std::move(after),
                         .reference_named = request->reference.has_value()};
}

// Plans a change of the reference alone: the current selection is copied and one field replaced,
// so laps, order, colours, offsets and the other marks carry over. Naming the lap that is already
// the reference is not refused here; the commit then reports whatever set_reference returns.
std::expected<SelectionPlan, ApplicationError> plan_reference(const Json& published,
                                                              Json arguments) {
    auto request = application::decode_operation_arguments<application::Record<ReferenceArguments>>(
        std::move(arguments));
    if (!request)
        return std::unexpected(std::move(request.error()));
    auto current = read_published_for_reference(published);
    if (!current)
        return std::unexpected(std::move(current.error()));
    const auto& [revision, before] = *current;
    // Tested before the target, so a request based on an old selection gets a revision conflict
    // and not a message that its lap is not selected.
    if (revision != request->expected_revision)
        return std::unexpected(
            ApplicationError::revision_conflict(request->expected_revision, revision));
    if (auto target = check_reference_target(published, before, request->lap); !target)
        return std::unexpected(std::move(target.error()));
    PlannedSelection after = before;
    after.reference = request->lap;
    return SelectionPlan{
        .revision = revision, .before = before, .after = std::move(after), .reference_named = true};
}

application::FeatureDescriptor LapSelectionFeature::descriptor() const {
    application::FeatureDescriptor feature;
    feature.id = "lap_selection";
    feature.description = "Prepared native lap selection";
    feature.version = 1;
    auto set = application::register_typed_operation<application::Record<SetArguments>>(
        "set",
        "Replace the ordered native lap selection using source/lap IDs from "
        "telemetry.list_laps and selection.inspect's revision. For an optimal lap set "
        "kind=optimal_lap and use its provenance ID from optimal-lap queries; source is its "
        "outing ID or null for the global optimal. Preserve retained laps' colors and "
        "offsets. Prepare affected plot/widget caches and clip entities before atomically "
        "selecting laps and reference. Empty laps clears selection. Requires completed enabled "
        "recorded outings, paused playback, the main window only and no live outings. Initial "
        "limits: 16 laps, 16 affected channels, 256 channel/lap caches, four media clips and 16 "
        "sectors per optimal lap. Supports scoped assistant undo/redo; passive queries never "
        "select laps.",
        application::ExecutionClass::bounded_ui_commit);
    // Its edit record (the selection before and after) is what the assistant's undo replays.
    set.undoable = true;
    feature.operations.push_back(std::move(set));
    return feature;
}

namespace {

constexpr const char* incoherent_snapshot_message =
    "A coherent selection and workspace snapshot is required.";

// A selection is planned only against a snapshot that publishes the workspace beside it.
bool coherent(const application::PublishedSnapshot& snapshot) {
    return snapshot.document("workspace").is_object();
}

// The plan, with the revision of the workspace published beside the selection; a workspace
// that cannot be laid out again (busy, or past its bounds) refuses the change.
std::expected<SelectionPlan, ApplicationError> with_workspace(
    std::expected<SelectionPlan, ApplicationError> plan,
    const application::PublishedSnapshot& snapshot) {
    // A plan that was already refused keeps its own error; the workspace is looked at only for a
    // plan that could otherwise go ahead.
    if (!plan)
        return plan;
    auto workspace = published_workspace_revision(snapshot);
    if (!workspace)
        return std::unexpected(std::move(workspace.error()));
    plan->workspace_revision = *workspace;
    return plan;
}

// The common frame of the four planning paths, setting and recovering in both features: test the
// snapshot, run the given planner on the selection document, then add the workspace revision. The
// planner is called at most once, which is what lets the callers' lambdas move the arguments or
// the record out of their request.
template <typename Plan>
std::expected<SelectionPlan, ApplicationError> planned_against(
    const application::PublishedSnapshot& snapshot, Plan plan) {
    if (!coherent(snapshot))
        return std::unexpected(
            ApplicationError::retry_later(ErrorCode::busy, incoherent_snapshot_message, 250));
    return with_workspace(plan(snapshot.document(selection_area)), snapshot);
}

}  // namespace

application::ChangeOutcome LapSelectionFeature::prepare_commit(
    const application::PublishedSnapshot& snapshot, application::MutationRequest request) const {
    // The palette size the selection was published with: the service thread reads no tokens.
    return staged(planned_against(snapshot, [&](const Json& published) {
        // Without a published color_count the palette size is 0, and each new lap then gets colour
        // 0. A document that is not an object also gives 0 here and is refused later by
        // read_published.
        const std::size_t colors =
            published.is_object() ? published.value("color_count", std::size_t{0}) : 0;
        return plan_lap_selection(published, std::move(request.arguments), colors);
    }));
}

application::FeatureDescriptor ReferenceFeature::descriptor() const {
    application::FeatureDescriptor feature;
    feature.id = "reference";
    feature.description = "Prepared native comparison-reference changes";
    feature.version = 1;
    auto set = application::register_typed_operation<application::Record<ReferenceArguments>>(
        "set",
        "Choose an eligible selected lap as the native comparison reference. Use "
        "selection.inspect's revision and lap IDs. Stage affected plot/widget caches before "
        "committing, retaining unrelated channels, selection, cursor and settings. Initial "
        "bounds: paused playback, one window, no registered live outings, 16 selected laps, "
        "16 affected channels, 256 lap caches, 16 pages and eight tables. Supports scoped "
        "assistant recovery.",
        application::ExecutionClass::bounded_ui_commit);
    // Its edit record (the reference before and after, with the laps selected then) is what
    // the assistant's undo replays.
    set.undoable = true;
    feature.operations.push_back(std::move(set));
    return feature;
}

// A recovery is staged like a change of its own, with a fresh pair of forward and inverse records
// built from the selection as it is now.
application::ChangeOutcome LapSelectionFeature::recover(
    const application::PublishedSnapshot& snapshot, application::RecoveryRecord record) const {
    return staged(planned_against(snapshot, [&](const Json& published) {
        return plan_selection_recovery(published, std::move(record.recorded));
    }));
}

// Takes records in the form reference_edit writes, which differs from that of a selection change:
// it holds ids only, not whole entries. The two features therefore cannot replay each other's
// records.
application::ChangeOutcome ReferenceFeature::recover(const application::PublishedSnapshot& snapshot,
                                                     application::RecoveryRecord record) const {
    return staged_reference(planned_against(snapshot, [&](const Json& published) {
        return plan_reference_recovery(published, std::move(record.recorded));
    }));
}

application::ChangeOutcome ReferenceFeature::prepare_commit(
    const application::PublishedSnapshot& snapshot, application::MutationRequest request) const {
    return staged_reference(planned_against(snapshot, [&](const Json& published) {
        return plan_reference(published, std::move(request.arguments));
    }));
}

namespace {

// Live conditions refuse with a request to retry, unlike the conflicts elsewhere, because the same
// change can succeed once playback stops or the other obstacle is gone.
ApplicationError live_busy(const char* message) {
    return ApplicationError::retry_later(ErrorCode::busy, message, 250);
}

// What the program's live state must allow before an assistant selection or reference commit:
// playback paused, the main window alone and no live outing registered.
std::expected<void, ApplicationError> check_live_context(std::string_view feature,
                                                         const kui::App& app) {
    // A reference change reports playback and the other obstacles with separate messages, naming
    // playback if both apply. A selection change has one message for the two.
    if (feature == "reference") {
        if (playback_running(app))
            return std::unexpected(live_busy(reference_playback_message));
        if (assistant_context_blocked(app))
            return std::unexpected(live_busy(reference_blocked_message));
        return {};
    }
    if (playback_running(app) || assistant_context_blocked(app))
        return std::unexpected(live_busy(selection_blocked_message));
    return {};
}

}  // namespace

// Resolves the planned ids to live laps and arranges them for the commit. The first lap that does
// not resolve refuses the whole plan, so a selection is never applied in part. The app is only
// read here, which leaves the current selection as it was after a refusal.
std::expected<PlannedSelectionEntries, ApplicationError> planned_selection(
    const SelectionPlan& plan, const char* unusable_reference, const kui::App& app,
    ProvenanceCheck provenance) {
    const auto outings = loaded_outings(app);
    PlannedSelectionEntries planned;
    std::optional<std::size_t> reference_entry;
    std::optional<std::size_t> highlighted_entry;
    for (const PlannedLap& lap_plan : plan.after.entries) {
        auto lap = resolve_selection_lap(app, outings, lap_plan.source, lap_plan.id,
                                         lap_plan.optimal, provenance);
        if (!lap)
            return std::unexpected(std::move(lap.error()));
        // The index is taken before the push_back below, so size() is the place this entry is
        // about to get. Where two entries share the id, the later one ends up as the reference.
        if (plan.after.reference == lap_plan.id) {
            planned.reference = *lap;
            reference_entry = planned.entries.size();
        }
        if (plan.after.fullscreen == lap_plan.id)
            planned.fullscreen = *lap;
        if (plan.after.highlighted == lap_plan.id)
            highlighted_entry = planned.entries.size();
        planned.entries.push_back({.lap = *lap,
                                   .color_index = lap_plan.color_index,
                                   .time_offset_seconds = lap_plan.time_offset_seconds,
                                   .distance_offset_meters = lap_plan.distance_offset_meters});
    }
    // Usability is asked of the live lap, which may have changed since the snapshot was published.
    // A reference that was merely kept or chosen by default skips this test. The caller supplies
    // the message, as the wording differs between the two features.
    if (plan.reference_named && planned.reference && !is_usable(app, *planned.reference))
        return std::unexpected(ApplicationError::make(ErrorCode::conflict, unusable_reference));
    // The highlight counts in display order, where the reference stands first and the others
    // keep their order.
    if (highlighted_entry) {
        // Entries [A, B, C] with reference C are displayed as C, A, B: a highlight on A moves from
        // 0 to 1, and one on C becomes 0. With reference A the display order equals the entry
        // order, so a highlight on C stays at 2.
        std::size_t position = *highlighted_entry;
        if (reference_entry && *highlighted_entry == *reference_entry)
            position = 0;
        else if (reference_entry && *highlighted_entry < *reference_entry)
            position += 1;
        planned.highlight = position;
    }
    return planned;
}

namespace {

// Gives 0 when no counter is installed, the same default commit_selection_plan compares with. It
// is handed to UiCommitStep::committed as a function, not as a number read beforehand.
std::uint64_t selection_revision_now(const kui::App& app) {
    const auto* counter = app.try_global<SelectionRevision>();
    return counter ? counter->counter->load() : std::uint64_t{0};
}

}  // namespace

// Applies the plans of both features; request.feature decides which way the change is made. Every
// refusal comes before the first app.update, so a failed step leaves the selection untouched.
UiCommitStep commit_selection_plan(const application::UiCommitRequest& request, kui::Window&,
                                   kui::App& app) {
    auto plan = request.prepared ? request.prepared->attached.as<SelectionPlan>() : nullptr;
    if (!plan)
        return UiCommitStep::failed(
            ApplicationError::make(ErrorCode::internal, "The change was not prepared for commit."));
    // The selection can change between planning and commit. The plan holds a complete new
    // selection, so applying it over a newer revision would silently discard that newer change.
    const auto* revision = app.try_global<SelectionRevision>();
    const std::uint64_t now = revision ? revision->counter->load() : 0;
    if (now != plan->revision)
        return UiCommitStep::failed(ApplicationError::revision_conflict(plan->revision, now));
    if (auto live = check_live_context(request.feature, app); !live)
        return UiCommitStep::failed(std::move(live.error()));
    if (auto ready = selection_catalog_ready(app); !ready)
        return UiCommitStep::failed(std::move(ready.error()));
    const bool reference = request.feature == "reference";
    auto planned = planned_selection(
        *plan,
        reference ? "The target lap is no longer eligible as a reference."
                  : "The reference is no longer eligible.",
        app, reference ? ProvenanceCheck::now : ProvenanceCheck::confirmed_elsewhere);
    if (!planned)
        return UiCommitStep::failed(std::move(planned.error()));
    const auto& selection = app.global<SelectedLapsEntity>().entity;
    // A new reference is told as one, so what reads the reference lap (event detectors among
    // them) takes it up; the laps and their order stay as they are.
    if (reference && planned->reference) {
        const bool changed = app.update(selection, [&](SelectedLaps& laps, SelectionContext& cx) {
            return set_reference(laps, cx, *planned->reference, 0);
        });
        return UiCommitStep::committed(changed, selection_revision_now);
    }
    // A plan that changes nothing still counts as committed, with changed set to false, and the
    // selection entity is not updated at all.
    const bool changed = plan->before != plan->after;
    if (changed)
        app.update(selection, [&](SelectedLaps& laps, SelectionContext& cx) {
            // The highlight is passed as a position in display order, while the reference and the
            // video lap are passed as laps. Entries go in plan order; planned_selection has
            // already allowed for the reference being shown first.
            replace_selection(laps, cx, std::move(planned->entries), planned->reference,
                              planned->highlight, planned->fullscreen, 0);
        });
    return UiCommitStep::committed(changed, selection_revision_now);
}

}  // namespace kelvanor::desk
