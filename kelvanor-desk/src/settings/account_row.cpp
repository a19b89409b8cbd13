#include "settings/account_row.hpp"

#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_program.hpp"
#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"
#include "kelvanor-desk/root/cloud_browser_sheet.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;

kui::AnyElement account_name(std::string name) {
    auto line = kui::div();
    line.id(kui::SharedString(std::string(account_name_id)));
    design::apply_type_spec(std::move(line), design::TypeRole::T2);
    line.text_color(design::design_color("foreground"))
        .child(kui::text(kui::SharedString(std::move(name))));
    return kui::into_any(std::move(line));
}

// The sign-in shows in the cloud browser's sheet, which lies below the dialogs: the Settings
// close first, so that the code to approve is in sight.
void start_sign_in(kui::Window& window, kui::App& app) {
    close_settings_window(window, app);
    root::open_cloud_sign_in(window, app);
}

}  // namespace

bool account_row_shown(const kui::App& app) {
    return orsolt_cloud_entity(app).has_value();
}

RowControl account_control(const kui::App& app) {
    const OrsoltCloud& cloud = orsolt_cloud_entity(app)->read(app);
    if (cloud.account)
        return {account_name(cloud.account->user.display_name), std::nullopt};
    return {
        render_dialog_button(DialogButton{.id = std::string(sign_in_button_id),
                                          .label = "Sign in",
                                          .style = ButtonKind::primary,
                                          .disabled = !cloud.host,
                                          .on_click = [](const kui::ClickEvent&, kui::Window& w,
                                                         kui::App& a) { start_sign_in(w, a); }}),
        std::nullopt};
}

}  // namespace kelvanor::desk
