#pragma once
// The cloud browser's combobox filters over cloud options: the drivers filter and the tags
// filter. A laps or outings tab lets several options be chosen; the browser panel one. The
// options are shown by their labels; what the browser filters by is the chosen options' values.
// The kit's combobox keys a choice by its text, so two options of one label are one choice.

#include "kelvanor-desk/orsolt_cloud/cloud_select.hpp"

#include "orsolt-ui/combobox/combobox.hpp"
#include "orsolt-ui/combobox/combobox_state.hpp"

#include <string>
#include <vector>

namespace kelvanor::desk {

// What one filter shows: its placeholder, its search field's text and its menu's width.
struct CloudFilterLook {
    const char* placeholder;
    const char* search_placeholder;
    float menu_width_rems;
};

inline constexpr CloudFilterLook drivers_filter_look{"All drivers", "Filter drivers", 20.f};
inline constexpr CloudFilterLook tags_filter_look{"All tags", "Filter tags", 260.f / 14};

// The options whose values are in `chosen_values` start chosen, in the options' order.
kui::Entity<orsolt::ui::ComboboxState> make_cloud_filter_combobox(
    const std::vector<CloudSelectOption>& options, bool multiple,
    const std::vector<std::string>& chosen_values, kui::Window& window, kui::App& app);

// Gives a filter's combobox new options or choices in place: an open menu stays open with its
// query, which searches the new options.
void refresh_cloud_filter_combobox(const kui::Entity<orsolt::ui::ComboboxState>& combo,
                                   const std::vector<CloudSelectOption>& options, bool multiple,
                                   const std::vector<std::string>& chosen_values,
                                   kui::Window& window, kui::App& app);

// The values of the chosen options, in the order they were chosen.
std::vector<std::string> chosen_cloud_filter_values(const orsolt::ui::ComboboxState& state,
                                                    const std::vector<CloudSelectOption>& options);

// The field as drawn in every frame: the full width, with the filter's texts and menu width.
orsolt::ui::Combobox cloud_filter_combobox(kui::Entity<orsolt::ui::ComboboxState> state,
                                           const CloudFilterLook& look);

// The drivers and tags filters show their chosen options as tokens, whether one or several may
// be chosen: the first two chosen options (avatar, label cut with "…", a close mark), a click
// on one taking it out of the choice as a change of the combobox; "+n" for the n others; the
// placeholder while nothing is chosen; the chevron after them. `options` are those the
// combobox was made with.
orsolt::ui::Combobox with_filter_tokens(orsolt::ui::Combobox combobox,
                                        std::vector<CloudSelectOption> options);

}  // namespace kelvanor::desk
