/*
 * Reverses page edits and converts them to and from the JSON kept for undo and redo. An edit holds
 * both sides of a change, so its inverse needs no look at the workspace, and decode_edit reads the
 * members that edit_to_json writes.
 */
#include "kelvanor-desk/page/structural/page_edit.hpp"

#include "kelvanor-application/records/command_edits/command_edit_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/page/structural/page_model_edits.hpp"

namespace kelvanor::desk::structural {
namespace {

// Keeps the sequence, since recovery compares orders position by position; no pages give an empty
// array, not null.
Json order_json(const std::vector<Uuid>& order) {
    Json list = Json::array();
    for (const Uuid& id : order)
        list.push_back(id.to_string());
    return list;
}

Json active_json(const std::optional<Uuid>& active) {
    return active ? Json(active->to_string()) : Json(nullptr);
}

}  // namespace

// Swaps the before and after sides and turns an insertion into a removal. Inverting twice gives
// the first edit back.
Edit Edit::inverse() const {
    Edit inverted{.page = page,
                  .view = view,
                  .insert = !insert,
                  .before_order = after_order,
                  .after_order = before_order,
                  .before_active = after_active,
                  .after_active = before_active};
    // A replaced page exists on both sides, so the flipped `insert` is put back and the two
    // contents trade places: an edit from old to new becomes one from new to old.
    if (replacement) {
        inverted.insert = insert;
        inverted.page = replacement->page;
        inverted.view = replacement->view;
        inverted.replacement = PreviousPage{.page = page, .view = view};
    }
    return inverted;
}

Json edit_to_json(const Edit& edit) {
    Json value = Json::object();
    value["page"] = edit.page;
    value["view"] = edit.view;
    value["insert"] = edit.insert;
    value["before_order"] = order_json(edit.before_order);
    value["after_order"] = order_json(edit.after_order);
    value["before_active"] = active_json(edit.before_active);
    value["after_active"] = active_json(edit.after_active);
    // The key is left out when there is no replacement, and its presence is what marks the edit as
    // one after decoding.
    if (edit.replacement)
        value["replacement"] = {{"page", edit.replacement->page}, {"view", edit.replacement->view}};
    return value;
}

// The edit is read by its record: a fault of its shape is the reader's message, and a null
// replacement is none.
std::expected<Edit, ApplicationError> decode_edit(Json value) {
    auto read = application::decode_operation_arguments<
        application::Record<application::records::command_edits::PageStructureEdit>>(
        std::move(value));
    if (!read)
        return std::unexpected(std::move(read.error()));
    Edit edit{.page = std::move(read->page),
              .view = std::move(read->view),
              .insert = read->insert,
              .before_order = std::move(read->before_order),
              .after_order = std::move(read->after_order),
              .before_active = read->before_active,
              .after_active = read->after_active};
    // Must be copied over explicitly: without it a replacement would be recovered as a plain
    // insertion or removal.
    if (read->replacement)
        edit.replacement = PreviousPage{.page = std::move(read->replacement->page),
                                        .view = std::move(read->replacement->view)};
    return edit;
}

}  // namespace kelvanor::desk::structural
