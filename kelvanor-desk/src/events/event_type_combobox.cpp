#include "kelvanor-desk/events/event_type_combobox.hpp"

#include "kelvanor-desk/events/event_type_selection.hpp"

#include "ui-framework/window.hpp"

#include <algorithm>
#include <memory>

namespace kelvanor::desk {

namespace {

namespace kit = orsolt::ui;

constexpr float type_menu_width_rems = 340.f / 14;
// Long enough for a dozen types, short enough to stay within the settings panel.
constexpr float type_menu_max_height_rems = 340.f / 14;

// A chosen type is keyed by its place among the choices, not by the row it was chosen at: two
// types chosen under two searches may have been taken at the same row.
std::vector<ChosenEventType> chosen_types(const std::vector<kit::SelectedEntry>& selected) {
    std::vector<ChosenEventType> out;
    for (const kit::SelectedEntry& e : selected)
        out.push_back({EventTypeKey{{0, e.item, 0}}, e.value});
    return out;
}

// A tag's close button drops that choice; the owner hears of it as of any other change.
RemoveEventType remover(kui::WeakEntity<kit::ComboboxState> weak) {
    return [weak](const EventTypeKey& key, kui::Window&, kui::App& app) {
        bool removed = false;
        (void)app.update(weak, [&](kit::ComboboxState& s, kit::ComboboxState::Cx& cx) {
            removed = s.remove_selected(key.words[1], cx);
            if (removed)
                cx.emit(kit::ComboboxEvent{kit::ComboboxEvent::Kind::change, s.values()});
        });
        return removed;
    };
}

kit::BackgroundSearch background_search_of(std::shared_ptr<EventTypeChoices> choices) {
    return [choices = std::move(choices)](std::string query, kui::App& app) {
        return search_type_choices(*choices, std::move(query), app);
    };
}

}  // namespace

EventTypeComboboxChoices event_type_choices(
    std::shared_ptr<const std::vector<std::string>> page_types,
    const std::vector<std::string>& saved_filter) {
    EventTypeComboboxChoices out{
        .choices = make_event_type_choices(std::move(page_types), saved_filter), .chosen = {}};
    const std::vector<std::string> names = choice_names(*out.choices);
    for (const std::string& name : saved_filter) {
        const auto at = std::find(names.begin(), names.end(), name);
        const kit::IndexPath row{.row = static_cast<std::uint64_t>(at - names.begin())};
        if (std::find(out.chosen.begin(), out.chosen.end(), row) == out.chosen.end())
            out.chosen.push_back(row);
    }
    return out;
}

kui::Entity<kit::ComboboxState> make_event_type_combobox(const EventTypeComboboxChoices& choices,
                                                         kui::Window& window, kui::App& app) {
    const std::vector<std::string> names = choice_names(*choices.choices);
    std::vector<kui::SharedString> items(names.begin(), names.end());
    return app.new_entity<kit::ComboboxState>([&](kit::ComboboxState::Cx& cx) {
        kit::ComboboxState state =
            kit::ComboboxState::make(std::move(items), choices.chosen, window, cx);
        state.multiple = true;
        state.searchable = true;
        state.set_background_search(background_search_of(choices.choices), cx);
        return state;
    });
}

void replace_event_type_choices(kit::ComboboxState& box, const EventTypeComboboxChoices& next,
                                kui::Window& window, kit::ComboboxState::Cx& cx) {
    // The new search comes first: setting the items searches again over them.
    box.set_background_search(background_search_of(next.choices), cx);
    const std::vector<std::string> names = choice_names(*next.choices);
    box.set_items({names.begin(), names.end()}, next.chosen, window, cx);
    // A search typed over the old types is cleared, so that every new type shows.
    cx.app().update(box.list, [&](kit::ComboboxList& list, kit::ComboboxList::Cx& lcx) {
        list.clear_search(window, lcx);
    });
}

kit::Combobox event_type_combobox(kui::Entity<kit::ComboboxState> state) {
    kit::ComboboxOptions options;
    options.style.w_full();
    options.size = kit::SizeStep::small();
    options.menu_width = kui::Length(kui::rems(type_menu_width_rems));
    options.menu_max_height = kui::Length(kui::rems(type_menu_max_height_rems));
    options.placeholder = kui::SharedString("All types");
    options.search_placeholder = kui::SharedString("Search event types");
    options.render_trigger = std::make_shared<const kit::ComboboxTriggerRenderer>(
        [weak = state.downgrade()](const kit::ComboboxTriggerInput& input, kui::Window& window,
                                   kui::App& app) {
            return kui::into_any(render_event_type_selection(chosen_types(input.selected),
                                                             remover(weak), window, app));
        });
    return kit::Combobox{.state = std::move(state), .id = std::nullopt, .options = options};
}

}  // namespace kelvanor::desk
