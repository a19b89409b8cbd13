#pragma once
// The control of one assistant's row in Settings: the "install-{key}" button ("Install", or
// "Working…" while the family's setup runs) opens the menu of "Repair or update" and "Remove",
// the assistant's mark beside it, and the "manage-{key}" button ("Manage {name} integration")
// opens the same menu. What the setup does is assistant_setup.hpp's.

#include <optional>

#include "kelvanor-desk/bridge/assistant_setup.hpp"
#include "ui-framework/color.hpp"
#include "ui-framework/element.hpp"

namespace kelvanor::desk {

// "Claude" or "ChatGPT", as the rows name the assistants.
std::string_view assistant_display_name(AssistantFamily family);

kui::AnyElement assistant_setup_row_control(AssistantFamily family, const kui::App& app,
                                            std::optional<kui::Hsla> icon_color = std::nullopt);

}  // namespace kelvanor::desk
