/*
 * Builds the controls for one assistant's settings row: an install button, the assistant's mark
 * and a manage button. Both buttons are wrapped by `with_setup_menu` and open the same menu, whose
 * items start the setup; neither button starts it directly. The label and the menu both follow the
 * family's running state.
 */
#include "kelvanor-desk/bridge/assistant_setup_row.hpp"

#include <fmt/format.h>

#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "orsolt-ui/menu/dropdown_menu.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"

namespace kelvanor::desk {

using orsolt::ui::IconName;
namespace {

namespace ui = orsolt::ui;
namespace design = orsolt::ui::design;

std::string_view assistant_mark(AssistantFamily family) {
    return family == AssistantFamily::claude ? "images/assistants/claude.svg"
                                             : "images/assistants/chatgpt.svg";
}

ui::DropdownMenuPopover with_setup_menu(ui::Button trigger, AssistantFamily family) {
    // The builder captures only the family and takes the app as an argument, so the running state
    // is read when the menu is built, not when the row is.
    return std::move(trigger).dropdown_menu(
        kui::Corner::top_left, [family](ui::PopupMenu menu, kui::Window&, kui::App& app) {
            return assistant_setup_menu(family, std::move(menu), app);
        });
}

}  // namespace

std::string_view assistant_display_name(AssistantFamily family) {
    return family == AssistantFamily::claude ? "Claude" : "ChatGPT";
}

kui::AnyElement assistant_setup_row_control(AssistantFamily family, const kui::App& app,
                                            std::optional<kui::Hsla> icon_color) {
    // The label is read once per build, so the row must be rebuilt for a change of running state
    // to show.
    const std::string_view label = assistant_install_button_label(app, family);
    auto install = ui::Button(assistant_install_button_id(family))
                       .label(std::string(label))
                       .variant({design::ButtonKind::secondary, {}});
    // Without a colour from the caller the mark takes the design's foreground colour.
    auto mark = ui::Icon(kui::SharedString(std::string(assistant_mark(family))))
                    .with_color(icon_color.value_or(design::design_color("foreground")));
    auto manage = ui::Button(fmt::format("manage-{}", assistant_setup_key(family)))
                      .icon(IconName::path(IconName::figma_settings))
                      .tooltip(fmt::format("Manage {} integration", assistant_display_name(family)))
                      .variant({design::ButtonKind::transparent_icon, {}});
    auto row = kui::div();
    row.flex()
        .flex_row()
        .items_center()
        .gap(kui::rems(0.5F))
        .child(kui::into_any(with_setup_menu(std::move(install), family)))
        .child(kui::into_any(std::move(mark)))
        .child(kui::into_any(with_setup_menu(std::move(manage), family)));
    return kui::into_any(std::move(row));
}

}  // namespace kelvanor::desk
