#pragma once
// The library browser's actions on whole files: bring a chosen script file into the library, and
// delete a library script once the user confirms it. Both run their file work in the background,
// rescan the library and report their outcome as a notification of the window they came from.

#include <filesystem>
#include <string>

#include "ui-framework/app.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

inline constexpr const char* delete_script_title = "Delete script?";

// Opens "Import Script" (Luau scripts) from the last folder a script came from.
void choose_script_to_import(kui::Window& window, kui::App& app);
void import_library_script(std::filesystem::path chosen, kui::WindowHandle window, kui::App& app);
// Nothing when the library no longer lists the path; else asks "Delete script?" in the window.
void delete_library_script(std::string path, kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
