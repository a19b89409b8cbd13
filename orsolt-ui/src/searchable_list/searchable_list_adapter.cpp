#include "orsolt-ui/searchable_list/searchable_list_adapter.hpp"

#include "orsolt-ui/list/searchable_list_item.hpp"

#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

#include <algorithm>

namespace orsolt::ui {

namespace {

void remove_if_value(std::vector<SelectedEntry>& entries, const kui::SharedString& value) {
    std::erase_if(entries, [&](const SelectedEntry& e) { return e.value == value; });
}

void remove_if_position(std::vector<SelectedEntry>& entries, const IndexPath& position) {
    std::erase_if(entries, [&](const SelectedEntry& e) { return e.position == position; });
}

char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool holds_folded(std::string_view text, const std::string& needle) {
    std::string folded(text);
    std::transform(folded.begin(), folded.end(), folded.begin(), fold);
    return folded.find(needle) != std::string::npos;
}

kui::Task<> search_done() {
    co_return;
}

bool holds_value(const std::vector<SelectedEntry>& entries, const kui::SharedString& value) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const SelectedEntry& e) { return e.value == value; });
}

}  // namespace

SearchableListAdapter SearchableListAdapter::make(std::vector<kui::SharedString> items,
                                                  ListConfirmCallback on_confirm,
                                                  ListCancelCallback on_cancel,
                                                  ListEmptyRenderer render_empty) {
    SearchableListAdapter adapter;
    adapter.items = std::move(items);
    adapter.on_confirm = std::make_shared<const ListConfirmCallback>(std::move(on_confirm));
    adapter.on_cancel = std::make_shared<const ListCancelCallback>(std::move(on_cancel));
    adapter.render_empty_callback =
        std::make_shared<const ListEmptyRenderer>(std::move(render_empty));
    return adapter;
}

const kui::SharedString* SearchableListAdapter::item_text(const IndexPath& position) const {
    if (!has_item_table || position.row >= items.size())
        return nullptr;
    return &items[position.row];
}

void SearchableListAdapter::apply_selection_changes(
    std::vector<SelectedEntry>& entries, std::span<const SelectionChange> changes) const {
    for (const SelectionChange& change : changes) {
        const kui::SharedString* text = item_text(change.position);
        if (change.kind == SelectionChange::Kind::deselect) {
            if (text && holds_value(entries, *text))
                remove_if_value(entries, *text);
            else
                remove_if_position(entries, change.position);
        } else if (text && !holds_value(entries, *text)) {
            entries.push_back({change.position, *text});
        }
    }
}

std::optional<std::size_t> SearchableListAdapter::item_row(std::size_t list_row) const {
    if (!matches_)
        return list_row < items.size() ? std::optional<std::size_t>(list_row) : std::nullopt;
    return list_row < matches_->size() ? std::optional<std::size_t>((*matches_)[list_row])
                                       : std::nullopt;
}

std::optional<IndexPath> SearchableListAdapter::list_position(std::size_t item) const {
    if (!matches_)
        return item < items.size() ? std::optional<IndexPath>(IndexPath{.row = item})
                                   : std::nullopt;
    auto found = std::find(matches_->begin(), matches_->end(), item);
    if (found == matches_->end())
        return std::nullopt;
    return IndexPath{.row = static_cast<std::uint64_t>(found - matches_->begin())};
}

kui::Task<> SearchableListAdapter::perform_search(std::string query, kui::Window&, kui::App&) {
    if (query.empty()) {
        matches_.reset();
        return search_done();
    }
    std::transform(query.begin(), query.end(), query.begin(), fold);
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (holds_folded(items[i].view(), query))
            rows.push_back(i);
    matches_ = std::move(rows);
    return search_done();
}

void SearchableListAdapter::confirm(bool, kui::Window& window, kui::App& app) {
    if (!highlighted_)
        return;
    if (std::optional<std::size_t> row = item_row(highlighted_->row))
        (*on_confirm)(items[*row], window, app);
}

void SearchableListAdapter::cancel(kui::Window& window, kui::App& app) {
    (*on_cancel)(window, app);
}

namespace {

// A choice keeps to its row's one line: a long name ends in an ellipsis rather than wrapping
// over the rows around it.
kui::Div one_line(const kui::SharedString& text) {
    auto line = kui::div();
    line.min_w(kui::px(0))
        .overflow_hidden()
        .whitespace_nowrap()
        .text_ellipsis()
        .child(kui::text(text));
    return line;
}

}  // namespace

std::size_t SearchableListAdapter::items_count(std::size_t, kui::App&) const {
    return matches_ ? matches_->size() : items.size();
}

kui::AnyElement SearchableListAdapter::render_item(IndexPath index, bool highlighted, kui::Window&,
                                                   kui::App&) const {
    std::optional<std::size_t> row = item_row(index.row);
    if (!row)
        return kui::AnyElement();
    const kui::SharedString& text = items[*row];
    return kui::into_any(
        SearchableListItemElement(kui::ElementId(kui::SharedString(index.element_id())))
            .selected(highlighted)
            .checked(holds_value(selected, text))
            .child(one_line(text)));
}

}  // namespace orsolt::ui
