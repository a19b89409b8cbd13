#pragma once
// The scripts window's New: a small dialog that asks for a file name, says what the starter
// template is for, and on Create writes the template into the script library under that name and
// opens the new script in the editor.

#include <string_view>

#include "ui-framework/app.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

enum class LibraryTab : std::uint8_t;

struct ScriptStarter {
    std::string_view title;
    std::string_view subtitle;
    std::string_view suggested_file_name;
    std::string_view hint;
    std::string_view script_template;
};

// The starter of the tab's kind of script.
const ScriptStarter& script_starter(LibraryTab tab);

void open_new_script_dialog(LibraryTab tab, kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
