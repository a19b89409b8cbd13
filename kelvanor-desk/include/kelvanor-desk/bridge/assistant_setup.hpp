#pragma once
// The settings view's Install and Remove of the Kelvanor plugin (the MCP server and the skills)
// in an assistant client: one setup per assistant family at a time, its steps on the background
// executor, each outcome a notification in the window that asked. The client program that will
// run is shown before it does.

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "kelvanor-desk/bridge/assistant_setup_steps.hpp"
#include "orsolt-ui/menu/popup_menu.hpp"
#include "orsolt-ui/notification/notification.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

enum class AssistantFamily { claude, chatgpt };

// "claude" or "chatgpt".
std::string_view assistant_setup_key(AssistantFamily family);
CliClient assistant_cli_client(AssistantFamily family);

// The setup keys whose setup is running; the settings view reads it.
struct AssistantSetupUi {
    std::set<std::string, std::less<>> running;
};

// The installation a setup registers. Without this global it is the running program and its
// folder; an app that is not the desktop program itself (a test) names the built programs.
struct AssistantSetupInstallation {
    std::filesystem::path folder;
    std::filesystem::path application;
};

// The notifications of one client's setup share one id, so a later one replaces the earlier.
struct AssistantSetupNotification {};

inline constexpr std::string_view setup_failure_fallback =
    "Try again from AI assistants in Settings.";
inline constexpr std::size_t setup_failure_body_limit = 240;

bool assistant_setup_running(const kui::App& app, AssistantFamily family);

// Returns at once; a second request while the family's setup runs changes nothing. Claude
// Desktop has no installation on this platform, so only the command-line client is set up.
void start_assistant_setup(AssistantFamily family, bool remove, kui::Window& window, kui::App& app);

// ---- the settings row of one assistant ----
// Its "install-{key}" button reads "Working…" while the family's setup runs, else "Install", and
// opens a menu whose "Repair or update" installs (again) and whose "Remove" removes.
inline constexpr std::string_view assistant_install_label = "Install";
inline constexpr std::string_view assistant_working_label = "Working\u2026";
inline constexpr std::string_view assistant_repair_label = "Repair or update";
inline constexpr std::string_view assistant_remove_label = "Remove";

std::string assistant_install_button_id(AssistantFamily family);
std::string_view assistant_install_button_label(const kui::App& app, AssistantFamily family);
// The click that starts the family's install, or its removal.
kui::ClickHandler assistant_setup_click(AssistantFamily family, bool remove);
// Fills the install button's menu with its two entries, disabled while the family's setup runs.
orsolt::ui::PopupMenu assistant_setup_menu(AssistantFamily family, orsolt::ui::PopupMenu menu,
                                           const kui::App& app);

// The first line of the message that is not blank, at most 240 characters; the fallback text
// when there is none.
std::string setup_failure_body(std::string_view message);

orsolt::ui::Notification setup_outcome_notification(const SetupOutcome& outcome,
                                                    std::string_view name, AssistantFamily family,
                                                    bool remove);

}  // namespace kelvanor::desk
