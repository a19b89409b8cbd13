#pragma once
// How many scripts of the library the math channel registry holds for one tab of the scripts
// window: what the tests wait for before the window lists them.

#include <cstddef>

#include "kelvanor-desk/scripts_window/library_tab.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk::testing {

// Zero without a registry.
std::size_t library_scripts_on_tab(LibraryTab tab, const kui::App& app);

}  // namespace kelvanor::desk::testing
