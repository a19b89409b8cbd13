/*
 * Opens the settings of one view in a form dialog that nearly fills the window.
 * open_view_settings_dialog records the view in the OpenSettings global, creates the ViewSettings
 * entity and passes open_form_dialog a builder for the form. The capture with that entity is
 * copied into the builder and the content callback, and the close callback holds the same entity,
 * so they all act on one set of settings. The dialog's size is worked out when the builder is
 * called, from the window's rem size and viewport at that moment.
 */
#include "kelvanor-desk/telemetry/view_settings_dialog.hpp"

#include "ui-framework/into_element.hpp"
#include "ui-framework/window.hpp"

#include <bit>
#include <cstdint>

namespace kelvanor::desk {

namespace {

// page_width in view_settings_split.cpp uses the same 1200 and twice the margin of 16. Change them
// together, or the split is computed for a page of another size than the dialog.
constexpr float max_width_units = 1200;
constexpr float margin_units = 16;
constexpr float design_rem_px = 14;

// IEEE 754 totalOrder on floats: -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN.
std::int32_t total_order_key(float value) {
    auto bits = std::bit_cast<std::int32_t>(value);
    // Flipping the lower 31 bits of a negative float reverses the order of its magnitudes, so -2
    // gets a lower key than -1. The key of -0 becomes -1, just below the 0 of +0.
    return bits < 0 ? static_cast<std::int32_t>(bits ^ 0x7fffffff) : bits;
}
// Unlike std::max, the result does not depend on argument order when one side is NaN, since NaN
// has a place in the order too.
float total_max(float a, float b) {
    return total_order_key(a) < total_order_key(b) ? b : a;
}
float total_min(float a, float b) {
    return total_order_key(b) < total_order_key(a) ? b : a;
}

}  // namespace

// With a rem of 14 px the scale is 1, so a 1000 by 700 viewport gives 968 by 668 with a margin of
// 16, and a 1600 wide one stops at 1200. The lower bound of one scaled unit keeps a tiny viewport
// from giving a negative size.
ViewSettingsDialogSize view_settings_dialog_size(float rem_px, kui::Size viewport) {
    float s = rem_px / design_rem_px;
    float margin = margin_units * s;
    float width = total_max(s, total_min(max_width_units * s, viewport.width - 2 * margin));
    float height = total_max(s, viewport.height - 2 * margin);
    return {.width_px = width, .height_px = height, .margin_px = margin};
}

void open_view_settings_dialog(SettingsTarget target, ViewSettingsArguments arguments,
                               kui::Window& window, kui::App& app,
                               std::optional<ViewSettingsContent> content) {
    // The identity, the entity id and the aspect ratio are all read before target is moved into
    // ViewSettings below.
    ViewIdentity identity = target.identity(app);
    if (!app.has_global<OpenSettings>())
        app.set_global(OpenSettings{});
    // The global is set before the notification, so whoever reacts to it finds this view already
    // marked as open.
    app.global_mut<OpenSettings>().view = identity;
    app.notify(target.entity_id());

    float ratio = settings_aspect_ratio(target, app);
    ViewSettingsDialogCapture capture{app.new_entity_with(
        ViewSettings(std::move(target), std::move(arguments), ratio, initial_split_sizes(app)))};
    app.update(capture.settings, [&](ViewSettings& s, kui::Context<ViewSettings>& cx) {
        if (content)
            s.set_content(std::move(*content));
        cx.on_release([](ViewSettings& released, kui::App& a) { released.released(a); });
    });
    open_form_dialog(
        [capture](kui::Window& w, kui::App& a) { return view_settings_dialog_form(capture, w, a); },
        window, app);
}

DialogForm view_settings_dialog_form(const ViewSettingsDialogCapture& capture, kui::Window& window,
                                     kui::App&) {
    ViewSettingsDialogSize size =
        view_settings_dialog_size(window.rem_size(), window.viewport_size());
    DialogForm form;
    form.height = kui::px(size.height_px);
    form.clip_overflow = true;
    form.flush = true;
    form.width = kui::px(size.width_px);
    form.max_width_px = size.width_px;
    form.top_margin_px = size.margin_px;
    form.close_button = false;
    form.close_on_backdrop_click = true;
    // Confirming never closes the settings; closing the dialog closes them.
    form.on_confirm([](const kui::ClickEvent&, kui::Window&, kui::App&) { return false; });
    // The callback holds the entity itself, so the settings are still there to be closed when the
    // dialog goes away.
    form.buttons.close = std::make_shared<const DialogCloseCallback>(
        [settings = capture.settings](kui::Window& w, kui::App& app) {
            ViewSettings::close(settings, true, w, app);
        });
    form.content = [capture](orsolt::ui::DialogContent container, kui::Window&, kui::App&) {
        return view_settings_dialog_content(capture, std::move(container));
    };
    return form;
}

orsolt::ui::DialogContent view_settings_dialog_content(const ViewSettingsDialogCapture& capture,
                                                       orsolt::ui::DialogContent container) {
    // The content fills the container, so the size set on the form decides the size of the
    // settings.
    return std::move(container)
        .w(kui::relative(1))
        .h(kui::relative(1))
        .child(kui::to_any_view(capture.settings));
}

}  // namespace kelvanor::desk
