#pragma once
// What the desktop program does when an installer runs its hooks.
//
// The set-up routine, after an installation and after an update: creates the track library
// folder (errors ignored), registers the program's file types and kelvanor:// links for the
// current user, and refreshes the assistant plugin folders (Claude, then ChatGPT) whose
// launcher still starts this installation's MCP server; a refresh that fails is logged
// ("Could not refresh {client} assistant package after app update: {error}") and the next one
// still runs. The removal routine, before an uninstall, removes the registration. Neither
// fails visibly: a half-done registration is completed by the next installation or update.

#include <filesystem>
#include <span>
#include <string>

namespace kelvanor::application {

void run_set_up_routine(const std::filesystem::path& executable);
void run_removal_routine(const std::filesystem::path& executable);

// The program's first step: runs the hook the arguments name for the running program, and
// says whether one ran (the program then ends).
bool run_installer_hooks(std::span<const std::string> arguments);

}  // namespace kelvanor::application
