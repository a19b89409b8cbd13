#pragma once
// One option of the cloud browser's selects as its list row and its closed field draw it: the
// option's avatar, when it has one, before its label cut with an ellipsis.

#include "kelvanor-desk/orsolt_cloud/cloud_select.hpp"

#include "orsolt-ui/searchable_list/searchable_list_adapter.hpp"
#include "orsolt-ui/styled/size_step.hpp"

#include "ui-framework/element.hpp"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kelvanor::desk {

kui::AnyElement render_cloud_option_item(const CloudSelectOption& option);
// A row of a list or a table cell: its avatar is a small one, so that it keeps to the row's height
// and leaves the label the room it can.
kui::AnyElement render_option_row(std::string label, const std::optional<CloudAvatar>& avatar);
// The kit's avatar with the name's initials; a picture named by an asset path is drawn in their
// place, and so is one at a web address once it has arrived (avatar_pictures.hpp). Its size is
// the kit's standard one unless the place it sits in asks for a smaller one.
kui::AnyElement render_option_avatar(const CloudAvatar& avatar,
                                     orsolt::ui::SizeStep size = orsolt::ui::SizeStep::medium());

// What a kit list's rows and its select's closed field draw for `options` (by item index): each
// option as `render_cloud_option_item` draws it, with or without an avatar.
std::shared_ptr<const orsolt::ui::ItemTitleRenderer> option_title_renderer(
    std::vector<CloudSelectOption> options);

// The options' values by item index, which a kit list checks its rows by: an option is its
// value, so two options of one value are checked together and two of one label are not.
std::shared_ptr<const std::vector<std::string>> option_check_values(
    std::span<const CloudSelectOption> options);

}  // namespace kelvanor::desk
