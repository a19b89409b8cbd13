#pragma once
// The script chooser of an event detector card: a combobox of one choice over the library's
// event scripts. A script the detector holds that the library does not list stays offered
// (named by the name the settings stored, else by the script's own name), so the card never
// shows a choice it cannot name. When the library changes under an open card, the same chooser
// takes the new rows and choice.

#include "kelvanor-desk/events/script_choice.hpp"

#include "orsolt-ui/combobox/combobox.hpp"
#include "orsolt-ui/combobox/combobox_state.hpp"

#include "ui-framework/subscription.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor::desk {

// The script a detector's settings hold.
struct DetectorScript {
    std::string script_name;
    std::optional<std::string> stored_label;
};

struct DetectorScriptChoices {
    std::vector<ScriptChoice> scripts;
    std::optional<std::size_t> chosen;
};

DetectorScriptChoices detector_script_choices(std::vector<ScriptChoice> library_scripts,
                                              const std::optional<DetectorScript>& current);

// Called with the script chosen; a change that leaves nothing chosen is not passed on.
using DetectorScriptChosen = std::function<void(const ScriptChoice&, kui::App&)>;

struct DetectorScriptCombobox {
    kui::Entity<orsolt::ui::ComboboxState> state;
    std::shared_ptr<const std::vector<ScriptChoice>> scripts;
    kui::Subscription changed;
};

DetectorScriptCombobox make_detector_script_combobox(DetectorScriptChoices choices,
                                                     DetectorScriptChosen on_chosen,
                                                     kui::Window& window, kui::App& app);

// What a chooser held before it was renewed: the scripts, and the names and file names its list
// showed and searched for them.
using FileNames = std::shared_ptr<const std::vector<std::string>>;
struct DetectorScriptRows {
    std::shared_ptr<const std::vector<ScriptChoice>> scripts;
    std::vector<kui::SharedString> labels;
    FileNames file_names;
};

// New choices for the same chooser, after the library changed: its rows and its choice are
// replaced in place, so an open list stays open with its typed search run again over the new
// rows and the focus where it was; later choices are told to `on_chosen`. Answers the rows it
// held, for the owner to let go of away from the interface thread.
DetectorScriptRows renew_detector_script_combobox(DetectorScriptCombobox& combobox,
                                                  DetectorScriptChoices choices,
                                                  DetectorScriptChosen on_chosen,
                                                  kui::Window& window, kui::App& app);

// The field as drawn in every frame: small, the full width, "Choose event script" / "Search
// event scripts", a 360/14 rem menu; it shows the chosen script's name or the placeholder.
orsolt::ui::Combobox detector_script_combobox(kui::Entity<orsolt::ui::ComboboxState> state);

}  // namespace kelvanor::desk
