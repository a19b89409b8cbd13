#pragma once
// A settings page of several items of one kind: the tab list, and below it the sections of the
// chosen item. Panels add it to a section of their own as a free element.

#include "kelvanor-desk/components/settings_form/section.hpp"
#include "kelvanor-desk/components/tab_list/tab_list.hpp"

#include <vector>

namespace kelvanor::desk {

kui::AnyElement tab_list_page(TabList tab_list, std::vector<settings_form::Section> sections,
                              kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
