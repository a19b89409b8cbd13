#include "orsolt-ui/searchable_list/searchable_list_adapter.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/theme/theme_color_names.hpp"

#include "ui-framework/div.hpp"

#include <algorithm>

namespace orsolt::ui {

namespace {

// Padding above and below the empty state's icon: 24 px at the 14 px root size.
constexpr float empty_state_padding_rems = 24.f / 14;
constexpr float empty_state_icon_alpha = 0.6f;

void remove_if_value(std::vector<SelectedEntry>& entries, const kui::SharedString& value) {
    std::erase_if(entries, [&](const SelectedEntry& e) { return e.value == value; });
}

void remove_if_position(std::vector<SelectedEntry>& entries, const IndexPath& position) {
    std::erase_if(entries, [&](const SelectedEntry& e) { return e.position == position; });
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
    adapter.render_empty = std::make_shared<const ListEmptyRenderer>(std::move(render_empty));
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

kui::AnyElement default_list_empty_state(const kui::App& app) {
    kui::Hsla color = theme_muted_text(Theme::global(app));
    color.a *= empty_state_icon_alpha;
    float glyph = design::design_geometry("icon_glyph");
    auto row = kui::div();
    row.flex()
        .flex_row()
        .items_center()
        .justify_center()
        .pt(kui::rems(empty_state_padding_rems))
        .pb(kui::rems(empty_state_padding_rems))
        .child(std::move(Icon("icons/inbox.svg").w(kui::rems(glyph)).h(kui::rems(glyph)))
                   .with_color(color));
    return kui::into_any(std::move(row));
}

}  // namespace orsolt::ui
