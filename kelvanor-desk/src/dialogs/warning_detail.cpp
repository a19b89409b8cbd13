/*
 * Builds a dialog's warning row: an alert icon in the design's warning colour, with the given text
 * beside it as a dialog description.
 */
#include "kelvanor-desk/dialogs/warning_detail.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/dialog/dialog_parts.hpp"
#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {

// Children line up at the top of the row, so the icon stays level with the first line when a long
// detail wraps over several.
kui::AnyElement warning_detail(const std::string& detail) {
    return kui::into_any(
        kui::div()
            .flex()
            .flex_row()
            .items_start()
            .gap(kui::rems(0.5F))
            .child(orsolt::ui::Icon(kui::SharedString(orsolt::ui::IconName::path(
                                        orsolt::ui::IconName::triangle_alert)))
                       .with_color(orsolt::ui::design::design_color("warning")))
            .child(orsolt::ui::DialogDescription().child(kui::text(kui::SharedString(detail)))));
}

}  // namespace kelvanor::desk
