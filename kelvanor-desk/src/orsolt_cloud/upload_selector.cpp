/*
 * Keeps a list of upload choices and mirrors it into a drop-down entity. set_scope clears what
 * belonged to the previous scope, builds a new drop-down and calls reload, which sends the loader
 * a request stamped with the current generation. apply_choice_result takes an outcome only when
 * its generation still matches, then refresh_options copies the items and the selection into the
 * drop-down.
 */
#include "kelvanor-desk/orsolt_cloud/upload_selector.hpp"

namespace kelvanor::desk {
namespace {

kui::Entity<CloudSelect> new_drop_down(const UploadSelector& selector, kui::App& app) {
    CloudSelect select;
    select.filter_placeholder = selector.label;
    for (const UploadChoice& item : selector.items)
        select.options.push_back({.value = item.id, .label = item.name});
    return app.new_entity_with(std::move(select));
}

void refresh_options(const UploadSelector& selector, kui::App& app) {
    if (!selector.drop_down)
        return;
    app.update(*selector.drop_down, [&](CloudSelect& select, kui::Context<CloudSelect>& cx) {
        select.options.clear();
        for (const UploadChoice& item : selector.items)
            select.options.push_back({.value = item.id, .label = item.name});
        // Cleared first, so the old choice does not linger when the selector has nothing selected.
        select.selected.reset();
        if (selector.selected)
            select.select_value(selector.selected->id);
        cx.notify();
    });
}

}  // namespace

bool is_listed_upload_kind(std::string_view kind) {
    return kind == "track_definition" || kind == "event";
}

void UploadSelector::set_scope(UploadScope next, kui::Context<UploadSelector>& cx) {
    // Counted up here as well as in reload, which returns early without an owner or a loader: an
    // answer for the old scope must be stale even then.
    ++generation;
    pending_load.reset();  // dropping a running load cancels it
    scope = std::move(next);
    selected.reset();
    listed_kind = is_listed_upload_kind(kind);
    items.clear();
    query.clear();
    // A single empty cursor asks for the first page; reload reads cursors.back(), so the list must
    // hold at least one entry.
    cursors.assign(1, std::nullopt);
    next_cursor.reset();
    loading = false;
    error.reset();
    drop_down = new_drop_down(*this, cx.app());
    reload(cx);
}

void UploadSelector::reload(kui::Context<UploadSelector>& cx) {
    if (!scope.owner || !loader) {
        cx.notify();
        return;
    }
    ++generation;
    loading = true;
    UploadChoiceRequest request{.generation = generation,
                                .session = session,
                                .kind = kind,
                                .scope = scope,
                                .query = query,
                                .cursor = cursors.back()};
    pending_load = loader(std::move(request), cx.weak_entity(), cx.app());
    cx.notify();
}

void UploadSelector::apply_choice_result(UploadChoiceResult result,
                                         kui::Context<UploadSelector>& cx) {
    if (result.generation != generation)
        return;  // a newer request is the one that counts
    loading = false;
    // A result from another session is not looked into, even if it holds a page.
    if (result.session != session) {
        selected.reset();
        error = upload_session_expired_message;
    } else if (auto* failure = std::get_if<UploadChoiceFailure>(&result.outcome)) {
        error = failure->message.value_or(upload_choices_failed_message);
    } else {
        auto& page = std::get<UploadSelectorPage>(result.outcome);
        items = std::move(page.choices);
        returned_text = std::move(page.returned_text);
        error.reset();
        // Works once: the first page to arrive uses the flag up, even an empty one, which leaves
        // nothing selected but still emits the change.
        if (select_first_pending) {
            select_first_pending = false;
            selected = items.empty() ? std::nullopt : std::optional(items.front());
            cx.emit(UploadSelectionChanged{});
        }
    }
    refresh_options(*this, cx.app());
    cx.notify();
}

}  // namespace kelvanor::desk
