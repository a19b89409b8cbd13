#include "kelvanor-desk/orsolt_cloud/cloud_filter_combobox.hpp"

#include "ui-framework/window.hpp"

#include <algorithm>

namespace kelvanor::desk {

namespace kit = orsolt::ui;

kui::Entity<kit::ComboboxState> make_cloud_filter_combobox(
    const std::vector<CloudSelectOption>& options, bool multiple,
    const std::vector<std::string>& chosen_values, kui::Window& window, kui::App& app) {
    std::vector<kui::SharedString> labels;
    std::vector<kit::IndexPath> initial;
    for (std::size_t i = 0; i < options.size(); ++i) {
        labels.emplace_back(options[i].label);
        const bool chosen = std::find(chosen_values.begin(), chosen_values.end(),
                                      options[i].value) != chosen_values.end();
        if (chosen && (multiple || initial.empty()))
            initial.push_back({.row = i});
    }
    return app.new_entity<kit::ComboboxState>([&](kit::ComboboxState::Cx& cx) {
        kit::ComboboxState state = kit::ComboboxState::make(std::move(labels), initial, window, cx);
        state.multiple = multiple;
        state.searchable = true;
        return state;
    });
}

std::vector<std::string> chosen_cloud_filter_values(const kit::ComboboxState& state,
                                                    const std::vector<CloudSelectOption>& options) {
    std::vector<std::string> values;
    for (const kit::SelectedEntry& e : state.selected)
        if (e.position.row < options.size())
            values.push_back(options[e.position.row].value);
    return values;
}

kit::Combobox cloud_filter_combobox(kui::Entity<kit::ComboboxState> state,
                                    const CloudFilterLook& look) {
    kit::ComboboxOptions options;
    options.style.w_full();
    options.menu_width = kui::Length(kui::rems(look.menu_width_rems));
    options.placeholder = kui::SharedString(look.placeholder);
    options.search_placeholder = kui::SharedString(look.search_placeholder);
    return kit::Combobox{.state = std::move(state), .id = std::nullopt, .options = options};
}

}  // namespace kelvanor::desk
