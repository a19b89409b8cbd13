/*
 * Builds a small icon button that opens a web address through the app when clicked, with the id,
 * address and tooltip all supplied by the caller.
 */
#include "kelvanor-desk/orsolt_cloud/external_link_button.hpp"

#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/design/token_lookups.hpp"

#include "orsolt-ui/icon/icon_name.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/into_element.hpp"

namespace kelvanor::desk {

using orsolt::ui::IconName;

kui::AnyElement render_external_link_button(std::string id, std::string web_address,
                                            std::string tooltip) {
    namespace design = orsolt::ui::design;
    // The click comes after this function has returned, so the handler keeps its own string for
    // the address; a reference to the parameter would dangle by then.
    return kui::into_any(orsolt::ui::Button(std::move(id))
                             .icon(IconName::path(IconName::external_link))
                             .variant({design::ButtonKind::transparent_icon, {}})
                             .size(orsolt::ui::SizeStep::small())
                             .tooltip(std::move(tooltip))
                             .on_click([address = std::move(web_address)](
                                           const kui::ClickEvent&, kui::Window&, kui::App& app) {
                                 // The browser reports nothing back; a failure to start it is the
                                 // platform's.
                                 (void)app.open_url(address);
                             }));
}

}  // namespace kelvanor::desk
