#include "settings/account_row.hpp"

#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_program.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_sign_in_view.hpp"
#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"

namespace kelvanor::desk {
namespace {

void sign_out(kui::App& app) {
    if (const auto cloud = orsolt_cloud_entity(app)) {
        app.update(*cloud,
                   [](OrsoltCloud& state, kui::Context<OrsoltCloud>& cx) { state.sign_out(cx); });
    }
}

}  // namespace

bool account_row_shown(const kui::App& app) {
    return orsolt_cloud_entity(app).has_value();
}

RowControl account_control(const kui::App& app) {
    const OrsoltCloud& cloud = orsolt_cloud_entity(app)->read(app);
    // Signed in, the row is the one place where the person can sign out (the cloud browser
    // leaves signing in and out to the Settings): without it a session could never be ended.
    // Without the cloud's runtime the cloud state ignores a sign-in or a sign-out.
    if (cloud.account) {
        return {
            render_dialog_button(DialogButton{.id = std::string(sign_out_button_id),
                                              .label = "Sign out",
                                              .style = ButtonKind::secondary,
                                              .on_click = [](const kui::ClickEvent&, kui::Window&,
                                                             kui::App& a) { sign_out(a); }}),
            std::nullopt};
    }
    // The sign-in opens over the Settings.
    return {render_dialog_button(
                DialogButton{.id = std::string(sign_in_button_id),
                             .label = "Sign in",
                             .style = ButtonKind::primary,
                             .on_click = [](const kui::ClickEvent&, kui::Window& w,
                                            kui::App& a) { open_cloud_sign_in(w, a); }}),
            std::nullopt};
}

}  // namespace kelvanor::desk
