/*
 * Builds and updates the searchable box in which a detector's event script is chosen. The choices
 * become a shared constant list, and labels, file names, row renderer and change callback all
 * address it by row position, so they must come from the same list in the same order. Making the
 * box creates its state, describes its rows and subscribes to its changes; renewing it does the
 * same on the existing state and hands back what was held before. The caller keeps the returned
 * subscription with the state.
 */
#include "kelvanor-desk/events/detector_script_combobox.hpp"

#include "ui-framework/window.hpp"

#include <algorithm>
#include <utility>

namespace kelvanor::desk {

namespace {

namespace kit = orsolt::ui;

// 360 / 14 is about 25.7 rems.
constexpr float menu_width_rems = 360.f / 14;

}  // namespace

// With no current script the list is passed through and no row is chosen. Otherwise the current
// script has a row in the result, even if the library lacks it.
DetectorScriptChoices detector_script_choices(std::vector<ScriptChoice> library_scripts,
                                              const std::optional<DetectorScript>& current) {
    DetectorScriptChoices out{.scripts = std::move(library_scripts), .chosen = std::nullopt};
    if (!current)
        return out;
    const auto found =
        std::find_if(out.scripts.begin(), out.scripts.end(),
                     [&](const ScriptChoice& s) { return s.script_name == current->script_name; });
    // A script the library lacks is added at the end, under its stored label or, without one, its
    // file name. With a and b in the library and c current, the list becomes a, b, c and row 2 is
    // chosen.
    if (found == out.scripts.end()) {
        out.scripts.push_back({.script_name = current->script_name,
                               .label = current->stored_label.value_or(current->script_name)});
        out.chosen = out.scripts.size() - 1;
    } else {
        out.chosen = static_cast<std::size_t>(found - out.scripts.begin());
    }
    return out;
}

namespace {

std::vector<kui::SharedString> labels_of(const std::vector<ScriptChoice>& scripts) {
    std::vector<kui::SharedString> labels;
    for (const ScriptChoice& s : scripts)
        labels.emplace_back(s.label);
    return labels;
}

// Empty when nothing is chosen, else the one chosen row.
std::vector<kit::IndexPath> chosen_rows(const DetectorScriptChoices& choices) {
    std::vector<kit::IndexPath> rows;
    if (choices.chosen)
        rows.push_back({.row = *choices.chosen});
    return rows;
}

// Each row names the script above its file name, and a search finds it by either; the file
// name, not the shown name, tells which row is the chosen one. Answers the file names the rows
// had before.
FileNames describe_rows(const kui::Entity<kit::ComboboxState>& state,
                        std::shared_ptr<const std::vector<ScriptChoice>> scripts, kui::App& app) {
    // One vector of file names serves both the search and the check mark, in row order.
    auto script_names = std::make_shared<std::vector<std::string>>();
    for (const ScriptChoice& s : *scripts)
        script_names->push_back(s.script_name);
    FileNames held;
    app.update(state.read(app).list, [&](kit::ComboboxList& list, kit::ComboboxList::Cx&) {
        // The exchange installs the new names and takes out the old ones in one step, so the
        // caller can still hold them after the update.
        held = std::exchange(list.delegate.further_search_texts, script_names);
        list.delegate.check_values = script_names;
        // The renderer keeps the list alive by holding its shared pointer. It indexes without a
        // check, so the box must not show more rows than the list has.
        list.delegate.title_element = std::make_shared<const kit::ItemTitleRenderer>(
            [scripts](std::size_t item, kui::Window& w, kui::App& a) {
                return (*scripts)[item].render(w, a);
            });
    });
    return held;
}

// The person's choice of a row, told to the owner as the script of that row.
kui::Subscription follow_choice(const kui::Entity<kit::ComboboxState>& state,
                                std::shared_ptr<const std::vector<ScriptChoice>> scripts,
                                DetectorScriptChosen on_chosen, kui::App& app) {
    // The callback holds the list it was made with. When the rows change it has to be subscribed
    // again, or a row number would be looked up in the old list.
    return app.subscribe<kit::ComboboxEvent>(
        state, [scripts = std::move(scripts), on_chosen = std::move(on_chosen)](
                   const kui::Entity<kit::ComboboxState>& from, const kit::ComboboxEvent& event,
                   kui::App& a) {
            if (event.kind != kit::ComboboxEvent::Kind::change || !on_chosen)
                return;
            const auto& selected = a.read(from).selected;
            // Clearing the choice leaves nothing selected and is not reported; neither is a row
            // beyond the list.
            if (selected.empty() || selected.front().item >= scripts->size())
                return;
            on_chosen((*scripts)[selected.front().item], a);
        });
}

}  // namespace

DetectorScriptCombobox make_detector_script_combobox(DetectorScriptChoices choices,
                                                     DetectorScriptChosen on_chosen,
                                                     kui::Window& window, kui::App& app) {
    const std::vector<kit::IndexPath> initial = chosen_rows(choices);
    auto scripts = std::make_shared<const std::vector<ScriptChoice>>(std::move(choices.scripts));
    auto state = app.new_entity<kit::ComboboxState>([&](kit::ComboboxState::Cx& cx) {
        kit::ComboboxState s = kit::ComboboxState::make(labels_of(*scripts), initial, window, cx);
        // With single selection, the first selected row that follow_choice reads is the whole
        // choice.
        s.multiple = false;
        s.searchable = true;
        return s;
    });
    // A new list describes no rows before these.
    (void)describe_rows(state, scripts, app);
    // The list is copied into the callback here, since the return below moves the local pointer
    // into the result.
    kui::Subscription changed = follow_choice(state, scripts, std::move(on_chosen), app);
    return {
        .state = std::move(state), .scripts = std::move(scripts), .changed = std::move(changed)};
}

// Changes the rows without replacing the state entity, so views that hold it keep working. The
// result carries the former file names and scripts, with what set_items answers, and so passes
// their lifetime to the caller.
DetectorScriptRows renew_detector_script_combobox(DetectorScriptCombobox& combobox,
                                                  DetectorScriptChoices choices,
                                                  DetectorScriptChosen on_chosen,
                                                  kui::Window& window, kui::App& app) {
    const std::vector<kit::IndexPath> chosen = chosen_rows(choices);
    auto scripts = std::make_shared<const std::vector<ScriptChoice>>(std::move(choices.scripts));
    DetectorScriptRows held;
    held.file_names = describe_rows(combobox.state, scripts, app);
    app.update(combobox.state, [&](kit::ComboboxState& box, kit::ComboboxState::Cx& cx) {
        held.labels = box.set_items(labels_of(*scripts), chosen, window, cx);
    });
    // Assigning the new subscription replaces the one bound to the former list and callback.
    combobox.changed = follow_choice(combobox.state, scripts, std::move(on_chosen), app);
    // Comes last because it moves the new list away, after the rows, labels and callback have used
    // it.
    held.scripts = std::exchange(combobox.scripts, std::move(scripts));
    return held;
}

// Takes only the state, since the rows and the choice already live there; the options set here
// concern size, width and placeholder texts.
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
