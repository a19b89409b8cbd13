// The title bar of the lap details table: its title, then its settings and close buttons.

#include "kelvanor-desk/lap_details/lap_details_title_bar.hpp"

#include "kelvanor-desk/lap_details/lap_details_settings_window.hpp"
#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

using orsolt::ui::IconName;
namespace {

namespace kit = orsolt::ui;
namespace design = orsolt::ui::design;

// Width and height come from the same "icon_tile" token, so the button is square. It is rendered
// here, which is why window and app are needed, and the bar can take the result as a plain child.
kui::AnyElement title_button(const char* id, kui::SharedString icon, const char* tooltip,
                             kui::ClickHandler on_click, kui::Window& window, kui::App& app) {
    const auto tile = kui::rems(design::design_geometry("icon_tile"));
    kui::StyleRefinement size;
    size.size_value.width = kui::Length(tile);
    size.size_value.height = kui::Length(tile);
    return kui::into_any(kit::Button(id)
                             .icon(kui::SharedString(icon))
                             .tooltip(tooltip)
                             .style(std::move(size))
                             .on_click(std::move(on_click))
                             .render(window, app));
}

}  // namespace

// The click handlers hold weak handles, so the bar does not keep the table or the files panel
// alive. scroll_x_px is copied when the bar is built, so a click passes on the offset of that
// build, not a later one.
kui::Div lap_details_title_bar(kui::WeakEntity<LapDetailsTable> table,
                               kui::WeakEntity<FilesPanel> panel, float scroll_x_px,
                               kui::Window& window, kui::App& app) {
    const auto padding = kui::rems(design::design_geometry("dialog_padding"));
    // Kept as plain numbers because the bar's height is summed before it becomes rems: a tile of 2
    // with a padding of 1 gives 2 + 2 * 1 = 4, the button with its padding above and below.
    const float tile = design::design_geometry("icon_tile");
    const float padding_rems = design::design_geometry("dialog_padding");
    auto title = kui::div();
    design::apply_type_spec(std::move(title), design::TypeRole::H2);
    // Growing takes up the spare width and so pushes both buttons to the right end.
    title.flex_grow().child(kui::text(lap_details_title));
    auto bar = kui::div();
    bar.flex()
        .flex_row()
        .flex_none()
        .items_center()
        .w_full()
        .h(kui::rems(tile + 2 * padding_rems))
        .px(padding)
        .gap(kui::rems(design::design_geometry("action_gap")))
        .child(std::move(title))
        .child(title_button(
            "lap-details-settings", IconName::path(IconName::figma_settings),
            lap_details_settings_tooltip,
            [panel, scroll = scroll_x_px](const kui::ClickEvent&, kui::Window&, kui::App& a) {
                // After the click, so the new window opens from a settled frame.
                a.defer([panel, scroll](kui::App& da) {
                    (void)open_lap_details_window(panel, scroll, da);
                });
            },
            window, app))
        .child(title_button(
            "lap-details-close", IconName::path(IconName::figma_close), lap_details_close_tooltip,
            [table](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                // The table may be gone by the time of the click; then there is nothing to close
                // and the click does nothing.
                if (auto shown = table.upgrade())
                    close_lap_details(*shown, w, a);
            },
            window, app));
    return bar;
}

}  // namespace kelvanor::desk
