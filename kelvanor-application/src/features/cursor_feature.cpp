/*
 * Turns requests to move the analysis cursor, or to set one of its two ranges, into staged changes
 * that can be undone. A new request goes through prepare_commit, which reads the published
 * selection, changes one member of the view, compares revisions and checks the coordinates. An
 * undo or redo goes through recover, which first makes sure that the selection and the edited
 * member are still as recorded. Both end in stage_cursor_command, which packs the edit with its
 * inverse and the workspace and layout revisions it was based on. The published documents
 * themselves are not altered here.
 */
#include "kelvanor-application/features/cursor_feature.hpp"

#include "kelvanor-application/features/layout_feature.hpp"

#include <cmath>

#include "kelvanor-application/records/cursor/cursor_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/registry/record_reader.hpp"
#include "kelvanor-application/registry/typed_operation.hpp"

namespace kelvanor::application {
namespace {

namespace rc = records::cursor;

using Span = std::pair<double, double>;

constexpr std::size_t cursor_page_limit = 16;
constexpr std::uint64_t cursor_item_limit = 128;
constexpr const char* outside_range =
    "Use finite coordinates inside available_range, with the range end greater than its start.";

// Marks states that can clear up by waiting, such as a publication still in progress. Errors the
// caller has to correct are made with other codes.
ApplicationError busy(const char* message) {
    return ApplicationError::retry_later(ErrorCode::busy, message, ipc_retry_after_ms);
}

// A missing key and a non-object both give null, so lookups can be nested without checks. With no
// reference lap, for example, member(member(selection, "reference"), "id") is simply null.
Json member(const Json& object, const char* key) {
    return object.is_object() && object.contains(key) ? object[key] : Json(nullptr);
}

// One reading of the selection document, so that view, revision and available range belong
// together. An empty available means there is no range to check coordinates against.
struct CursorSnapshot {
    rc::View view;
    std::uint64_t revision = 0;
    std::optional<Span> available;
};

bool identity_available(const Json& lap) {
    return member(lap, "identity_status") == "available";
}

// Refuses with a retry while the selection is incomplete, its laps are not identified or its
// revision cannot be read. A cursor that cannot be decoded passes on the decoder's error instead.
std::expected<CursorSnapshot, ApplicationError> read_cursor_snapshot(const Json& selection) {
    if (member(selection, "status") != "complete") {
        return std::unexpected(busy("A complete selection publication is required."));
    }
    const Json selected = member(selection, "selected");
    const Json reference = member(selection, "reference");
    // No reference lap is a normal state and counts as identified. A lap without an
    // identity_status does not, because null differs from "available".
    bool identified = reference.is_null() || identity_available(reference);
    if (selected.is_array()) {
        for (const Json& lap : selected) {
            identified = identified && identity_available(lap);
        }
    }
    if (!identified) {
        return std::unexpected(busy(
            "Selected lap identities are still being published; wait before changing the cursor."));
    }
    auto revision = read_u64(member(selection, "revision"));
    if (!revision) {
        return std::unexpected(busy("Selection publication is pending."));
    }
    const Json cursor = member(selection, "cursor");
    // The range is taken out of a copy because CursorSnapshot carries it apart from the view. It
    // is decoded on its own from the untouched cursor below.
    Json view_json = cursor;
    if (view_json.is_object()) {
        view_json.erase("available_range");
    }
    auto view = decode_operation_arguments<Record<rc::View>>(std::move(view_json));
    if (!view) {
        return std::unexpected(view.error());
    }
    auto available =
        decode_operation_arguments<kinds::Optional<kinds::Pair<kinds::F64, kinds::F64>>>(
            Json(member(cursor, "available_range")));
    if (!available) {
        return std::unexpected(available.error());
    }
    return CursorSnapshot{std::move(*view), *revision, *available};
}

// Builds the fingerprint that ties an edit to the laps it was made for. Lap order counts, so A, B
// differs from B, A, and so does any changed offset. Other fields of the selection, its revision
// included, are left out and may change without blocking an undo.
Json selection_identity(const Json& selection) {
    Json selected = Json::array();
    const Json laps = member(selection, "selected");
    if (laps.is_array()) {
        for (const Json& lap : laps) {
            selected.push_back(
                Json{{"id", member(lap, "id")},
                     {"source", member(lap, "source")},
                     {"time_offset_seconds", member(lap, "time_offset_seconds")},
                     {"distance_offset_meters", member(lap, "distance_offset_meters")}});
        }
    }
    return Json{{"selected", std::move(selected)},
                {"reference", member(member(selection, "reference"), "id")}};
}

// Everything but viewport falls to the comparison range, so callers must deal with Field::value
// first. The result refers into the view passed in and must not outlive it.
const std::optional<Span>& edited_range(const rc::View& view, rc::Field field) {
    return field == rc::Field::viewport ? view.explicit_visible_range : view.comparison_range;
}

// Checks only the member being edited; the rest of the view is not judged. Limits are inclusive:
// with 0 to 100 available, a cursor at 100 and a range of 20 to 100 pass, while 20 to 101 and 20
// to 20 do not.
std::expected<void, ApplicationError> validate_cursor_view(const rc::View& view, rc::Field field,
                                                           const std::optional<Span>& available) {
    // A single position is treated as a range with equal ends, so one set of comparisons serves
    // both cases.
    Span tested{view.value, view.value};
    if (field != rc::Field::value) {
        const auto& range = edited_range(view, field);
        if (!range) {
            return {};  // clearing a range needs no available range
        }
        tested = *range;
    }
    // This must come after the return for a cleared range, otherwise a range could not be cleared
    // while no analysis range exists.
    if (!available) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::unavailable, "No analysis coordinate range is available."));
    }
    // The comparisons alone would let an infinite coordinate through if the available range were
    // infinite too, so all four numbers have to be finite first.
    const bool finite = std::isfinite(available->first) && std::isfinite(available->second) &&
                        std::isfinite(tested.first) && std::isfinite(tested.second);
    const bool inside = finite && tested.first <= tested.second &&
                        available->first <= tested.first && tested.second <= available->second;
    // Equal ends are an error only for ranges, because a cursor position always has them.
    if (!inside || (field != rc::Field::value && tested.first == tested.second)) {
        return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments, outside_range));
    }
    return {};
}

// Compares exactly, without a tolerance, and looks at the edited member alone. Two empty ranges
// count as equal.
bool same_member(const rc::View& a, const rc::View& b, rc::Field field) {
    if (field == rc::Field::value) {
        return a.value == b.value;
    }
    return edited_range(a, field) == edited_range(b, field);
}

// Works on its own copy of the view and takes one member from source. Undoing a seek therefore
// keeps a viewport that was set after it.
rc::View with_member(rc::View view, const rc::View& source, rc::Field field) {
    switch (field) {
        case rc::Field::value:
            view.value = source.value;
            break;
        case rc::Field::viewport:
            view.explicit_visible_range = source.explicit_visible_range;
            break;
        case rc::Field::comparison:
            view.comparison_range = source.comparison_range;
            break;
    }
    return view;
}

// Returns the workspace revision that the staged command will carry, but only once the layout is
// known to be small enough. Pages or a revision that are not published yet ask for a retry; a page
// whose items are not a list is refused outright.
std::expected<std::uint64_t, ApplicationError> check_workspace_bounds(const Json& workspace) {
    const Json pages = member(workspace, "pages");
    if (!pages.is_array()) {
        return std::unexpected(busy("Workspace publication is pending."));
    }
    // Checked before the loop, so the count below never walks more than 16 pages.
    if (pages.size() > cursor_page_limit) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::invalid_arguments,
            "Cursor commands support at most 16 pages and 128 layout objects."));
    }
    std::uint64_t items = 0;
    for (const Json& page : pages) {
        const Json list = member(page, "items");
        if (!list.is_array()) {
            return std::unexpected(ApplicationError::make(
                ErrorCode::limit_exceeded, "A page exceeds bounded layout capacity."));
        }
        items += list.size();
    }
    // The limit covers all pages together: 16 pages with 8 items each make 128 and pass, and one
    // more item is refused.
    if (items > cursor_item_limit) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::limit_exceeded, "Cursor commands support at most 128 layout objects."));
    }
    auto revision = read_u64(member(workspace, "revision"));
    if (!revision) {
        return std::unexpected(busy("Workspace publication is pending."));
    }
    return *revision;
}

// Last step for both new edits and recoveries. The payload carries the command, while the summary
// carries the edit in both directions, so that it can later be reversed or repeated.
ChangeOutcome stage_cursor_command(const PublishedSnapshot& snapshot, const rc::Edit& edit,
                                   bool recovery) {
    auto workspace_revision = check_workspace_bounds(snapshot.document("workspace"));
    if (!workspace_revision) {
        return std::unexpected(workspace_revision.error());
    }
    rc::Edit inverse = edit;
    // Only the two views change places. The field and the selection fingerprint stay, so the
    // inverse is bound to the same laps.
    std::swap(inverse.before, inverse.after);
    auto command = std::make_shared<CursorCommand>();
    command->edit = write_value<Record<rc::Edit>>(edit);
    command->workspace_revision = *workspace_revision;
    command->layout_revision = published_layout_revision(snapshot);
    command->recovery = recovery;
    Json summary = Json::object();
    summary["forward"] = command->edit;
    summary["inverse"] = write_value<Record<rc::Edit>>(inverse);
    // Adds the lengths of both edits as JSON text. It has to follow the two assignments above,
    // since it measures what they stored.
    summary["recovery_bytes"] = summary["forward"].dump().size() + summary["inverse"].dump().size();
    return StagedChange{std::move(summary),
                        Payload::of(std::shared_ptr<const CursorCommand>(std::move(command)))};
}

// These names must match the ones registered in descriptor. An operation added there but not here
// would be answered as unknown by prepare_commit.
std::optional<rc::Field> field_of(std::string_view operation) {
    if (operation == "seek") {
        return rc::Field::value;
    }
    if (operation == "set_viewport") {
        return rc::Field::viewport;
    }
    if (operation == "set_comparison_range") {
        return rc::Field::comparison;
    }
    return std::nullopt;
}

}  // namespace

// Applies a recorded edit to the present view, provided the axis and the edited member still equal
// the recorded starting point. For an edit from 10 to 20, a cursor at 10 moves to 20, while one at
// 15 gives a conflict, so a later change is not overwritten.
std::expected<rc::View, ApplicationError> apply_prepared_cursor(
    const rc::Edit& edit, const rc::View& current, const std::optional<Span>& available) {
    if (current.axis != edit.before.axis || !same_member(current, edit.before, edit.field)) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::conflict, "The affected cursor or range changed after this action."));
    }
    rc::View target = with_member(current, edit.after, edit.field);
    // Checked again because the available range may have shrunk since the edit was recorded.
    if (auto valid = validate_cursor_view(target, edit.field, available); !valid) {
        return std::unexpected(valid.error());
    }
    return target;
}

FeatureDescriptor CursorFeature::descriptor() const {
    constexpr std::string_view limits = " Same native source/video limits as cursor.seek.";
    FeatureDescriptor feature;
    feature.id = "cursor";
    feature.description = "Cursor seeking and committed analysis ranges";
    feature.version = 1;
    // Sets undoable in one place for the whole feature. An operation pushed directly into the list
    // would miss it.
    auto add = [&](OperationDescriptor operation) {
        operation.undoable = true;
        feature.operations.push_back(std::move(operation));
    };
    add(register_typed_operation<Record<rc::Seek>>(
        "seek",
        "Seek the current comparison axis using selection.inspect's revision and units. Changes "
        "visible cursor "
        "markers without changing lap selection. Requires completed selected sources, no "
        "registered live "
        "outings, paused playback, and at most sixteen selected laps and video clips. Video "
        "lookups and decoding "
        "are asynchronous; command completion acknowledges the cursor, not a presented video "
        "frame.",
        ExecutionClass::bounded_ui_commit));
    add(register_typed_operation<Record<rc::Range>>(
        "set_viewport",
        std::string("Set the graph viewport on the current axis, or null to restore its automatic "
                    "range. Use "
                    "selection.inspect's revision and available_range.") +
            std::string(limits),
        ExecutionClass::bounded_ui_commit));
    add(register_typed_operation<Record<rc::Range>>(
        "set_comparison_range",
        std::string(
            "Commit an analysis comparison range on the current axis, or null to clear it. Use "
            "selection.inspect's revision and available_range.") +
            std::string(limits),
        ExecutionClass::bounded_ui_commit));
    return feature;
}

Outcome CursorFeature::read(const Json& document, Json) const {
    return document;
}

// Always refuses, because a single document is not enough: an edit needs the selection and the
// workspace from the same snapshot. prepare_commit takes that route.
ChangeOutcome CursorFeature::mutate_publication(const Json&, MutationRequest) const {
    return std::unexpected(busy("A coherent workspace and selection snapshot is required."));
}

// Takes both documents from one snapshot, so the revisions it compares and the ones it stores
// belong to the same state.
ChangeOutcome CursorFeature::prepare_commit(const PublishedSnapshot& snapshot,
                                            MutationRequest request) const {
    const Json& selection = snapshot.document("selection");
    auto cursor = read_cursor_snapshot(selection);
    if (!cursor) {
        return std::unexpected(cursor.error());
    }
    const auto field = field_of(request.operation);
    if (!field) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::invalid_arguments, "Unknown cursor operation."));
    }
    // Starts from the current view, so the members that are not edited are equal in the before and
    // after halves of the edit.
    rc::View after = cursor->view;
    std::uint64_t expected = 0;
    if (*field == rc::Field::value) {
        auto seek = decode_operation_arguments<Record<rc::Seek>>(std::move(request.arguments));
        if (!seek) {
            return std::unexpected(seek.error());
        }
        expected = seek->expected_revision;
        after.value = seek->value;
    } else {
        auto range = decode_operation_arguments<Record<rc::Range>>(std::move(request.arguments));
        if (!range) {
            return std::unexpected(range.error());
        }
        expected = range->expected_revision;
        (*field == rc::Field::viewport ? after.explicit_visible_range : after.comparison_range) =
            range->range;
    }
    // A revision on the request itself wins over the one in the arguments. At current revision 7,
    // a request without its own revision and with 6 in the arguments reports a conflict between 6
    // and 7.
    const std::uint64_t call = request.expected_revision.value_or(expected);
    if (call != cursor->revision) {
        return std::unexpected(ApplicationError::revision_conflict(call, cursor->revision));
    }
    // Reached only when the first comparison passed. With revision 7 current and on the request
    // but 6 in the arguments, the caller contradicts itself, so this is an argument error and not
    // a conflict.
    if (expected != cursor->revision) {
        return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments,
                                                      "Inconsistent expected revision."));
    }
    if (auto valid = validate_cursor_view(after, *field, cursor->available); !valid) {
        return std::unexpected(valid.error());
    }
    const rc::Edit edit{cursor->view, after, *field, selection_identity(selection)};
    return stage_cursor_command(snapshot, edit, false);
}

// Takes no expected revision. Protection comes from the selection fingerprint and from the
// recorded starting value, so unrelated changes do not stop a recovery.
ChangeOutcome CursorFeature::recover(const PublishedSnapshot& snapshot,
                                     RecoveryRecord record) const {
    const Json& selection = snapshot.document("selection");
    auto cursor = read_cursor_snapshot(selection);
    if (!cursor) {
        return std::unexpected(cursor.error());
    }
    auto edit = decode_operation_arguments<Record<rc::Edit>>(std::move(record.recorded));
    if (!edit) {
        return std::unexpected(edit.error());
    }
    if (selection_identity(selection) != edit->context) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::conflict,
            "Selected laps, reference or offsets changed; cursor recovery was not applied."));
    }
    auto target = apply_prepared_cursor(*edit, cursor->view, cursor->available);
    if (!target) {
        return std::unexpected(target.error());
    }
    // Built from the present view and not from the recorded one, so members changed since then are
    // kept in both halves. The original fingerprint is passed on, which the comparison above has
    // shown to be still current.
    const rc::Edit replay{cursor->view, *target, edit->field, edit->context};
    return stage_cursor_command(snapshot, replay, true);
}

}  // namespace kelvanor::application
