#pragma once
// The palette select's rows and field, for selects that list the palettes by place: each one
// shown as the track map settings show it, by a strip of its colours beside its name. Declared
// outside the widgets' namespace, for the dialogs whose names of that namespace mean the saved
// records'.

#include <memory>
#include <vector>

#include "kelvanor-application/records/widgets/widget_enums.hpp"
#include "orsolt-ui/searchable_list/searchable_list_adapter.hpp"

namespace kelvanor::desk {

// The title of item i is palette `order[i]`, its strip inverted or not.
std::shared_ptr<const orsolt::ui::ItemTitleRenderer> palette_option_titles(
    std::vector<application::records::widgets::TrackMapPalette> order, bool inverted);

}  // namespace kelvanor::desk
