/*
 * Draws a page and its side column next to each other in one window: the column is rendered
 * through an update of the page entity, then both go into a flex row that ends with the root's
 * layers.
 */
#include "page/column_host.hpp"

#include "kelvanor-desk/page/page_gate.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/root/root.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::testing {

namespace design = orsolt::ui::design;

namespace {

kui::AnyElement video_stand_in() {
    auto panel = kui::div();
    panel.size_full()
        .bg(design::design_color("panel"))
        .text_color(design::design_color("muted"))
        .flex()
        .items_center()
        .justify_center()
        .child(kui::text("Video"));
    return kui::into_any(std::move(panel));
}

}  // namespace

kui::AnyElement ColumnHost::render(kui::Window& window, kui::Context<ColumnHost>& cx) {
    // The host shows its page as the root view does, so the page's traces refresh.
    (void)page_gate_set_active(page.id());
    // render_column needs the page's own context, so it runs inside an update, which hands the
    // finished element out before the page is placed as a child.
    auto drawn = cx.app().update(page, [&](TelemetryPage& p, kui::Context<TelemetryPage>& pcx) {
        std::optional<kui::AnyElement> video;
        if (videos)
            video = video_stand_in();
        return p.render_column(std::move(video), std::nullopt, window, pcx);
    });
    auto main = kui::div();
    // A zero minimum width lets the page shrink below its content's width; the column does not
    // shrink, so it keeps its 300 px by default.
    main.flex_grow().min_w(kui::px(0)).h_full().child(page);
    auto side = kui::div();
    side.flex_shrink_0().h_full().w(kui::px(column_width)).child(std::move(drawn));
    auto view = kui::div();
    view.relative_position()
        .size_full()
        .flex()
        .flex_row()
        .bg(design::design_color("app"))
        .text_color(design::design_color("foreground"))
        .child(std::move(main))
        .child(std::move(side));
    orsolt::ui::Root::append_layers(view, window, cx.app());
    return kui::into_any(std::move(view));
}

}  // namespace kelvanor::desk::testing
