/*
 * Shows the cloud browser in the kit's sheet and keeps Root's open flag in step with it.
 * toggle_cloud_browser opens or closes the sheet and then records the new state; the sheet's own
 * close handler records a close through the same set_open. Root::set_cloud_browser_open passes a
 * changed flag on to the cloud state and notifies. The kit holds the sheet and Root holds the
 * flag, so the browser counts as shown only when both say so.
 */
#include "kelvanor-desk/root/cloud_browser_sheet.hpp"

#include <algorithm>

#include "kelvanor-desk/orsolt_cloud/cloud_browser_panel.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_program.hpp"
#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"

namespace kelvanor::desk::root {
namespace {

void set_open(kui::Window& window, kui::App& app, bool open) {
    const auto view = root_of_window(window, app);
    if (!view)
        return;
    app.update(*view,
               [&](Root& root, kui::Context<Root>& cx) { root.set_cloud_browser_open(open, cx); });
}

// The strip above the kit's sheet: the panel is placed below it, so the offset counts from there.
float sheet_strip(const kui::Window& window, const kui::App& app) {
    const auto* theme = app.try_global<orsolt::ui::Theme>();
    return theme ? theme->sheet_top * window.rem_size() : 0.0F;
}

// The panel of the program's cloud state; an empty frame where the program runs without one.
kui::AnyElement cloud_browser_content(kui::Window& window, kui::App& app) {
    auto frame =
        kui::div().id(kui::SharedString(std::string(cloud_browser_element_id))).size_full();
    if (const auto cloud = orsolt_cloud_entity(app)) {
        return kui::into_any(std::move(frame).child(render_cloud_panel(*cloud, window, app)));
    }
    return kui::into_any(std::move(frame));
}

// Whether the window shows the browser: another sheet in the slot means it does not.
bool cloud_browser_shown(const kui::Entity<Root>& view, kui::Window& window, kui::App& app) {
    return app.read(view).cloud_browser_open() && orsolt::ui::Root::read(window, app).sheet_open();
}

}  // namespace

// Fits the sheet to the window, with caps and insets given in rem. At rem 14 a 1000 by 700 window
// gives about 936 wide (under the cap of 1180), 604 high and a top of 48. In a window smaller than
// the insets the subtraction goes negative, and the floor of rem / 14 keeps each value positive.
CloudSheetGeometry cloud_sheet_geometry(float content_width, float content_height, float rem) {
    const float least = rem / 14.0F;
    CloudSheetGeometry geometry;
    geometry.width = std::max(std::min(84.2857F * rem, content_width - 4.5714F * rem), least);
    geometry.height = std::max(std::min(57.1429F * rem, content_height - 6.8571F * rem), least);
    geometry.top = std::max((content_height - geometry.height) / 2.0F, least);
    return geometry;
}

orsolt::ui::Sheet cloud_browser_sheet(orsolt::ui::Sheet sheet, kui::Window& window, kui::App& app) {
    const kui::Size viewport = window.viewport_size();
    const CloudSheetGeometry geometry =
        cloud_sheet_geometry(viewport.width, viewport.height, window.rem_size());
    // Top 48 with a strip of 34 leaves a margin of 14; a strip deeper than the top gives 0, not a
    // negative margin.
    const float margin = std::max(geometry.top - sheet_strip(window, app), 0.0F);
    sheet.w(kui::px(geometry.width)).max_w(kui::px(geometry.width)).mt(kui::px(margin)).mx_auto();
    return std::move(sheet)
        .size(kui::px(geometry.height))
        .on_close(
            [](const kui::ClickEvent&, kui::Window& w, kui::App& a) { set_open(w, a, false); })
        .child(cloud_browser_content(window, app));
}

void toggle_cloud_browser(kui::Window& window, kui::App& app) {
    const auto view = root_of_window(window, app);
    if (!view)
        return;
    // Read before the sheet changes, and used for both steps. A flag left set with no sheet open
    // counts as closed, so the toggle opens the sheet again.
    const bool open = cloud_browser_shown(*view, window, app);
    orsolt::ui::Root::update(
        window, app,
        [open](orsolt::ui::Root& kit, kui::Window& w, kui::Context<orsolt::ui::Root>& cx) {
            if (open)
                kit.close_sheet(w, cx);
            else
                kit.open_sheet(cloud_browser_sheet, orsolt::ui::SheetPlacement::Top, w, cx);
        });
    set_open(window, app, !open);
}

void Root::set_cloud_browser_open(bool open, kui::Context<Root>& cx) {
    // A repeated value stops here, so a close recorded by both the toggle and the close handler
    // does not notify twice.
    if (cloud_browser_open_ == open)
        return;
    cloud_browser_open_ = open;
    if (const auto cloud = orsolt_cloud_entity(cx.app())) {
        cx.app().update(*cloud, [open](OrsoltCloud& state, kui::Context<OrsoltCloud>& ccx) {
            state.set_panel_open(open, ccx);
        });
    }
    cx.notify();
}

}  // namespace kelvanor::desk::root
