#include "kelvanor-desk/events/detector_script_combobox.hpp"

#include "ui-framework/window.hpp"

#include <algorithm>

namespace kelvanor::desk {

namespace {

namespace kit = orsolt::ui;

constexpr float menu_width_rems = 360.f / 14;

}  // namespace

DetectorScriptChoices detector_script_choices(std::vector<ScriptChoice> library_scripts,
                                              const std::optional<DetectorScript>& current) {
    DetectorScriptChoices out{.scripts = std::move(library_scripts), .chosen = std::nullopt};
    if (!current)
        return out;
    const auto found =
        std::find_if(out.scripts.begin(), out.scripts.end(),
                     [&](const ScriptChoice& s) { return s.script_name == current->script_name; });
    if (found == out.scripts.end()) {
        out.scripts.push_back({.script_name = current->script_name,
                               .label = current->stored_label.value_or(current->script_name)});
        out.chosen = out.scripts.size() - 1;
    } else {
        out.chosen = static_cast<std::size_t>(found - out.scripts.begin());
    }
    return out;
}

DetectorScriptCombobox make_detector_script_combobox(DetectorScriptChoices choices,
                                                     DetectorScriptChosen on_chosen,
                                                     kui::Window& window, kui::App& app) {
    auto scripts = std::make_shared<const std::vector<ScriptChoice>>(std::move(choices.scripts));
    std::vector<kui::SharedString> labels;
    for (const ScriptChoice& s : *scripts)
        labels.emplace_back(s.label);
    auto script_names = std::make_shared<std::vector<std::string>>();
    for (const ScriptChoice& s : *scripts)
        script_names->push_back(s.script_name);
    std::vector<kit::IndexPath> initial;
    if (choices.chosen)
        initial.push_back({.row = *choices.chosen});
    auto state = app.new_entity<kit::ComboboxState>([&](kit::ComboboxState::Cx& cx) {
        kit::ComboboxState s = kit::ComboboxState::make(std::move(labels), initial, window, cx);
        s.multiple = false;
        s.searchable = true;
        // Each row names the script above its file name, and a search finds it by either; the
        // file name, not the shown name, tells which row is the chosen one.
        cx.app().update(s.list, [&](kit::ComboboxList& list, kit::ComboboxList::Cx&) {
            list.delegate.further_search_texts = script_names;
            list.delegate.check_values = script_names;
            list.delegate.title_element = std::make_shared<const kit::ItemTitleRenderer>(
                [scripts](std::size_t item, kui::Window& w, kui::App& a) {
                    return (*scripts)[item].render(w, a);
                });
        });
        return s;
    });
    auto changed = app.subscribe<kit::ComboboxEvent>(
        state,
        [scripts, on_chosen = std::move(on_chosen)](const kui::Entity<kit::ComboboxState>& from,
                                                    const kit::ComboboxEvent& event, kui::App& a) {
            if (event.kind != kit::ComboboxEvent::Kind::change || !on_chosen)
                return;
            const auto& selected = a.read(from).selected;
            if (selected.empty() || selected.front().position.row >= scripts->size())
                return;
            on_chosen((*scripts)[selected.front().position.row], a);
        });
    return {
        .state = std::move(state), .scripts = std::move(scripts), .changed = std::move(changed)};
}

kit::Combobox detector_script_combobox(kui::Entity<kit::ComboboxState> state) {
    kit::ComboboxOptions options;
    options.style.w_full();
    options.size = kit::SizeStep::small();
    options.menu_width = kui::Length(kui::rems(menu_width_rems));
    options.placeholder = kui::SharedString("Choose event script");
    options.search_placeholder = kui::SharedString("Search event scripts");
    return kit::Combobox{.state = std::move(state), .id = std::nullopt, .options = options};
}

}  // namespace kelvanor::desk
