#include "kelvanor-desk/components/form_fields/choice_field.hpp"

#include "orsolt-ui/select/select_element.hpp"

#include "ui-framework/app.hpp"
#include "ui-framework/window.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace kelvanor::desk {

namespace {

// Settings forms line their fields up at one width.
constexpr float field_width_rems = 200.f / 14;

// The row of the confirmed label. A frame drawn before the confirm is heard may already have
// put the owner's old value back in the select, so its selected row counts only while it still
// holds the confirmed label; otherwise the first row of that label is the one.
std::optional<std::size_t> confirmed_row(const orsolt::ui::SelectState& select,
                                         const kui::SharedString& label, const kui::App& app) {
    const auto& selected = select.selected_values;
    if (!selected.empty() && selected.front().value == label)
        return selected.front().item;
    const auto& items = app.read(select.list).delegate.items;
    auto found = std::find(items.begin(), items.end(), label);
    if (found == items.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - items.begin());
}

std::shared_ptr<ChoiceFieldState> make_state(const std::vector<kui::SharedString>& choices,
                                             ChoiceChange on_change, ChoicePick on_pick,
                                             ChoiceClear on_clear, kui::Window& window,
                                             kui::App& app) {
    auto state = std::make_shared<ChoiceFieldState>(ChoiceFieldState{
        choices,
        app.new_entity<orsolt::ui::SelectState>([&](kui::Context<orsolt::ui::SelectState>& cx) {
            return orsolt::ui::SelectState::make(choices, std::nullopt, window, cx);
        }),
        {}});
    auto handler = std::make_shared<const ChoiceChange>(std::move(on_change));
    auto picked = std::make_shared<const ChoicePick>(std::move(on_pick));
    auto cleared = std::make_shared<const ChoiceClear>(std::move(on_clear));
    state->confirmed = app.subscribe<orsolt::ui::SelectEvent>(
        state->select,
        [handler, picked, cleared](const kui::Entity<orsolt::ui::SelectState>& select,
                                   const orsolt::ui::SelectEvent& event, kui::App& a) {
            // A confirmation without a value is the clear button's; a field without one never
            // sends it.
            if (event.values.empty()) {
                if (*cleared)
                    (*cleared)(a);
                return;
            }
            if (*picked) {
                if (auto row = confirmed_row(a.read(select), event.values.front(), a))
                    (*picked)(*row, a);
            } else if (*handler)
                (*handler)(event.values.front(), a);
        });
    return state;
}

std::shared_ptr<const std::vector<std::string>> place_values(std::size_t count) {
    auto places = std::make_shared<std::vector<std::string>>();
    for (std::size_t place = 0; place < count; ++place)
        places->push_back(std::to_string(place));
    return places;
}

}  // namespace

kui::AnyElement ChoiceField::render(kui::Window& window, kui::App& app) && {
    auto& kept = window.element_state<std::shared_ptr<ChoiceFieldState>>(
        id, [&] { return make_state(choices, on_change, on_pick, on_clear, window, app); });
    ChoiceFieldState& state = *kept;
    app.update(
        state.select, [&](orsolt::ui::SelectState& s, kui::Context<orsolt::ui::SelectState>& cx) {
            bool changed = choices != state.choices;
            if (changed)
                s.set_items(choices, cx);
            // The view's value is the choice shown; it is looked up only when it moved.
            if (value_position) {
                const std::optional<std::size_t> row =
                    *value_position < choices.size() ? value_position : std::nullopt;
                if (s.selected_values.empty() != !row ||
                    (row && s.selected_values.front().item != *row))
                    s.show_value(row, cx);
            } else if (s.selected_values.empty() || s.selected_values.front().value != value) {
                auto found = std::find(choices.begin(), choices.end(), value);
                std::optional<std::size_t> row;
                if (found != choices.end())
                    row = static_cast<std::size_t>(found - choices.begin());
                if (row || !s.selected_values.empty())
                    s.show_value(row, cx);
            }
            if (changed)
                state.choices = std::move(choices);
        });
    // The drawing of the choices follows the frame's (it may show the frame's state).
    app.update(app.read(state.select).list, [&](orsolt::ui::SelectList& list, auto&) {
        list.delegate.title_element = title_element;
        // Choices told apart by place are checked by place: of two that share a text, only the
        // one chosen carries the mark.
        if (value_position && (!list.delegate.check_values ||
                               list.delegate.check_values->size() != list.delegate.items.size()))
            list.delegate.check_values = place_values(list.delegate.items.size());
    });
    orsolt::ui::SelectElement select{
        state.select, kui::ElementId(kui::SharedString("select"), state.select.id())};
    if (placeholder)
        select.placeholder = *placeholder;
    select.cleanable = static_cast<bool>(on_clear);
    if (full_width)
        select.style.w_full();
    else
        select.style.w(kui::rems(field_width_rems)).flex_grow(0).flex_shrink(1);
    return std::move(select).render(window, app);
}

}  // namespace kelvanor::desk
