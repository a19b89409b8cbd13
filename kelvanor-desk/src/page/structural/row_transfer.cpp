/*
 * Moves one row from the page that holds it to another page, and undoes such a move. move_row
 * reads both pages as versions, edits copies of them and collects everything in a RowTransfer,
 * where index 0 is the source page and index 1 the destination. stage then checks the transfer
 * against the workspace and returns it with a summary holding its forward and inverse records.
 * Recovery decodes a recorded transfer and goes through the same stage, so an undo meets the same
 * checks as the move itself.
 */
#include "kelvanor-desk/page/structural/row_transfer.hpp"

#include "kelvanor-application/records/command_edits/command_edit_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/root_commands/page_content_commands.hpp"
#include "kelvanor-application/records/schema_generator.hpp"
#include "kelvanor-application/records/value_kinds.hpp"
#include "kelvanor-desk/page/page_layout_items.hpp"
#include "kelvanor-desk/page/structural/published_versions.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "page/structural/json_member.hpp"

namespace kelvanor::desk::structural {
namespace {

using application::ChangeOutcome;
using application::ErrorCode;
using application::MutationRequest;
namespace rc = application::records::root_commands;
namespace ce = application::records::command_edits;

// The page whose own rows (items whose parent is the page) include the target.
std::expected<Uuid, ApplicationError> find_row_source_page(const Json& workspace,
                                                           const Uuid& target) {
    const std::string wanted = target.to_string();
    // The pages member is dereferenced without a test, so the caller must have made sure that it
    // exists, as move_row does.
    for (const Json& element : *member(workspace, "pages")) {
        const Json* id = member(element, "id");
        const Json* items = member(element, "items");
        if (id == nullptr || items == nullptr || !items->is_array())
            continue;
        for (const Json& item : *items) {
            const Json* item_id = member(item, "id");
            const Json* parent = member(item, "parent");
            // The parent test keeps nested items out: an axis listed with its plot as parent does
            // not match, so only a whole row can be moved.
            if (item_id && *item_id == wanted && parent && *parent == *id)
                return decode_uuid(*id);
        }
    }
    return std::unexpected(ApplicationError::make(
        ErrorCode::not_found, "The source row does not exist or has no bounded publication."));
}

// The position is counted in the saved model's rows, not in the view's items, because the model is
// what the move edits.
std::optional<std::size_t> find_row_position(const Json& rows, const Uuid& row) {
    const std::string wanted = row.to_string();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Json* content = member(rows[i], "row");
        const Json* id = content ? member(*content, "id") : nullptr;
        if (id && *id == wanted)
            return i;
    }
    return std::nullopt;
}

ChangeOutcome stage(const Json& workspace, const RowTransfer& transfer) {
    // Only the before list is counted here; check_versions refuses an after list of another
    // length.
    if (transfer.before.size() != 2)
        return page_configuration_changed();
    // Standing pages are bounded too because the inverse record would restore them, and a page
    // over capacity must not become the target of an undo.
    if (auto current = check_versions(workspace, transfer.before, transfer.after,
                                      BoundedPages::standing_and_changed);
        !current)
        return std::unexpected(current.error());
    Json forward = row_transfer_to_json(transfer);
    Json inverse = row_transfer_to_json(transfer.inverse());
    if (auto sizes = check_recovery_record_sizes(forward, inverse, recovery_record_limit); !sizes)
        return std::unexpected(sizes.error());
    // The summary is scoped to the page the row arrives on, which for an undo is the page it first
    // came from.
    Json summary = staged_summary(std::move(forward), std::move(inverse), transfer.to.to_string(),
                                  transfer.row.to_string());
    // The typed transfer travels beside the JSON summary as its own shared copy, independent of
    // the caller's object.
    return application::StagedChange{
        std::move(summary),
        application::Payload::of(std::make_shared<const RowTransfer>(transfer))};
}

ChangeOutcome move_row(const Json& workspace, MutationRequest request) {
    auto arguments = application::decode_operation_arguments<application::Record<rc::MoveRow>>(
        std::move(request.arguments));
    if (!arguments)
        return std::unexpected(arguments.error());
    if (auto outside = reject_side_column_item(workspace, arguments->target); !outside)
        return std::unexpected(outside.error());
    auto revision = published_workspace_revision(workspace);
    if (!revision)
        return std::unexpected(revision.error());
    // The same rule as in admit_command_revision: the argument and the request's own revision, if
    // it has one, must both equal the published one.
    const std::uint64_t admitted = request.expected_revision.value_or(arguments->expected_revision);
    if (arguments->expected_revision != *revision || admitted != *revision)
        return std::unexpected(
            ApplicationError::revision_conflict(arguments->expected_revision, *revision));
    if (request.operation != "move_row")
        return std::unexpected(ApplicationError::invalid_arguments("Unknown transfer operation."));
    // This has to come before find_row_source_page, which relies on the pages being there.
    const Json* pages = member(workspace, "pages");
    if (pages == nullptr || !pages->is_array())
        return page_configuration_unpublished();
    auto from = find_row_source_page(workspace, arguments->target);
    if (!from)
        return std::unexpected(from.error());
    // A transfer holds a separate copy for each side, so with a single page one copy would lose
    // the row and the other would hold it twice.
    if (*from == arguments->page)
        return std::unexpected(ApplicationError::invalid_arguments(
            "Use layout.reorder_rows to move within the same page."));
    auto source = read_published_version(workspace, *from);
    if (!source)
        return std::unexpected(source.error());
    auto destination = read_published_version(workspace, arguments->page);
    if (!destination)
        return std::unexpected(destination.error());
    // Both after versions start as copies of the before ones. The edits below touch only after, so
    // before stays exactly what check_versions will compare with the workspace.
    RowTransfer transfer{.row = arguments->target,
                         .from = *from,
                         .to = arguments->page,
                         .destination_index = arguments->index,
                         .before = {*source, *destination},
                         .after = {*source, *destination}};

    auto source_rows = page_rows_mut(transfer.after[0].model);
    if (!source_rows)
        return std::unexpected(source_rows.error());
    auto position = find_row_position(**source_rows, arguments->target);
    // The row was found through the view; if the model does not hold it, the two no longer agree
    // and the move is refused.
    if (!position)
        return page_configuration_changed();
    // Noted before the removal, since the inverse uses it as the place to put the row back.
    transfer.source_index = *position;
    auto moved = remove_page_row(transfer.after[0].model, *position);
    if (!moved)
        return std::unexpected(moved.error());
    const Json* content = member(*moved, "row");
    const Json* height = content ? member(*content, "height") : nullptr;
    // The height is needed to make room on the destination page, so a row without a numeric one is
    // refused before anything is inserted.
    if (height == nullptr || !height->is_number())
        return page_configuration_changed();
    // The rows left on the source page are rebalanced once the moved one is gone, so this has to
    // follow the removal.
    if (auto rebalanced = rebalance_row_heights(transfer.after[0].model, RowRemoved{}); !rebalanced)
        return std::unexpected(rebalanced.error());

    auto destination_rows = page_rows_mut(transfer.after[1].model);
    if (!destination_rows)
        return std::unexpected(destination_rows.error());
    // The count must be below the maximum because one row is about to be added. An index equal to
    // the count appends: a page of 3 rows accepts 0 to 3 and refuses 4.
    if ((*destination_rows)->size() >= max_page_rows ||
        arguments->index > (*destination_rows)->size())
        return std::unexpected(ApplicationError::invalid_arguments(
            "Destination row capacity or insertion index is invalid."));
    (*destination_rows)
        ->insert((*destination_rows)->begin() + static_cast<std::ptrdiff_t>(arguments->index),
                 *moved);
    // The height pointer leads into the moved row, which the insert above copied rather than moved
    // from, so it can still be read here.
    const RowInserted inserted{.index = static_cast<std::size_t>(arguments->index),
                               .height = static_cast<float>(height->get<double>())};
    if (auto rebalanced = rebalance_row_heights(transfer.after[1].model, inserted); !rebalanced)
        return std::unexpected(rebalanced.error());
    // The views are refreshed last, when both models have their final rows and heights; earlier
    // they would describe a half-finished layout.
    if (auto refreshed = refresh_published_views(transfer.before, transfer.after); !refreshed)
        return std::unexpected(refreshed.error());
    return stage(workspace, transfer);
}

}  // namespace

// The two ends swap, and so does the order within each list, to keep the source first. A move from
// A at 2 to B at 0, with before {A, B} and after {A', B'}, becomes a move from B at 0 to A at 2,
// with before {B', A'} and after {B, A}.
RowTransfer RowTransfer::inverse() const {
    return RowTransfer{.row = row,
                       .from = to,
                       .to = from,
                       .source_index = destination_index,
                       .destination_index = source_index,
                       .before = {after[1], after[0]},
                       .after = {before[1], before[0]}};
}

// These keys are what decode_row_transfer reads back through RowTransferEdit, so a renamed key has
// to change in both places or recorded moves can no longer be undone.
Json row_transfer_to_json(const RowTransfer& transfer) {
    Json value = Json::object();
    value["row"] = transfer.row.to_string();
    value["from"] = transfer.from.to_string();
    value["to"] = transfer.to.to_string();
    value["source_index"] = transfer.source_index;
    value["destination_index"] = transfer.destination_index;
    value["before"] = versions_to_json(transfer.before);
    value["after"] = versions_to_json(transfer.after);
    return value;
}

// The edit is read by its record, so a fault of its shape is the reader's message; an edit of
// other than the two pages it moves between no longer fits the layout.
std::expected<RowTransfer, ApplicationError> decode_row_transfer(Json value) {
    auto read = application::decode_operation_arguments<application::Record<ce::RowTransferEdit>>(
        std::move(value));
    if (!read)
        return std::unexpected(std::move(read.error()));
    RowTransfer transfer{.row = read->row,
                         .from = read->from,
                         .to = read->to,
                         .source_index = read->source_index,
                         .destination_index = read->destination_index};
    for (ce::Version& version : read->before)
        transfer.before.push_back(
            {.model = std::move(version.model), .view = std::move(version.view)});
    for (ce::Version& version : read->after)
        transfer.after.push_back(
            {.model = std::move(version.model), .view = std::move(version.view)});
    // Later code indexes both lists at 0 and 1, as inverse does, so any other count is stopped
    // here.
    if (transfer.before.size() != 2 || transfer.after.size() != 2)
        return page_configuration_changed();
    return transfer;
}

application::FeatureDescriptor RowTransferFeature::descriptor() const {
    application::FeatureDescriptor feature;
    feature.id = "layout_transfer";
    feature.description = "Move views between analysis pages";
    feature.version = 1;
    // move_row tests for this same operation name, so the two strings must stay equal.
    feature.operations.push_back(structural_operation(
        "move_row",
        "Move an existing plot or complete widget row to another page, preserving all "
        "identities, settings, embedded source and channel caches. Inspect layout for row "
        "identities. One conflict-aware assistant recovery entry covers both pages.",
        application::Record<rc::MoveRow>::schema_type()));
    return feature;
}

// The feature offers nothing to read, so every read is refused with a pointer to the layout
// inspection.
application::Outcome RowTransferFeature::read(const Json&, Json) const {
    return std::unexpected(
        ApplicationError::invalid_arguments("Inspect layout before moving a view."));
}

ChangeOutcome RowTransferFeature::mutate_publication(const Json& document,
                                                     MutationRequest request) const {
    return move_row(document, std::move(request));
}

ChangeOutcome RowTransferFeature::recover_publication(const Json& document,
                                                      application::RecoveryRecord record) const {
    // The revision only has to be readable; it is not compared with a recorded one. Edits to other
    // pages therefore do not block an undo, while a change to either of the two pages' models is
    // caught by check_versions.
    if (auto revision = published_workspace_revision(document); !revision)
        return std::unexpected(revision.error());
    auto transfer = decode_row_transfer(std::move(record.recorded));
    if (!transfer)
        return std::unexpected(transfer.error());
    // Staging a recovered transfer produces its own forward and inverse records, so the undo can
    // itself be reversed.
    return stage(document, *transfer);
}

}  // namespace kelvanor::desk::structural
