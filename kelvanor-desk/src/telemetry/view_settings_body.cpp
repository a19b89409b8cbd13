/*
 * Builds the body of the view settings as a settings column and a preview with a split line
 * between them. render_view_settings_body places settings_area and the preview side by side or one
 * above the other, as geometry.layout says. Sizes arrive in design px and are multiplied by unit
 * on the way to the layout. The split line starts a drag that carries a SplitDrag, and a canvas
 * writes the body's bounds into the caller's placed, the frame a pointer position can be measured
 * against.
 */
#include "kelvanor-desk/telemetry/view_settings_body.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/scroll/scrollbar.hpp"
#include "ui-framework/canvas.hpp"
#include "ui-framework/into_element.hpp"

namespace kelvanor::desk {
namespace {

// The floating view of a split drag: nothing is drawn at the pointer.
struct SplitDragView {
    // A drag needs some view to return, so this one is an empty div.
    kui::AnyElement render(kui::Window&, kui::Context<SplitDragView>&) {
        return kui::into_any(kui::div());
    }
};

kui::Length design_px(float value, float unit) {
    return kui::px(value * unit);
}

// The cover over the preview: the preview shows the working copy, which takes from the
// pointer only what its kind lets through.
std::optional<kui::Div> preview_cover(PreviewPointer pointer,
                                      const PreviewCoverListeners& listeners) {
    // Without a cover the preview receives pointer events directly.
    if (pointer == PreviewPointer::passes)
        return std::nullopt;
    auto cover = kui::div();
    cover.id("view-settings-preview-cover").absolute().inset(kui::px(0));
    if (pointer == PreviewPointer::blocked) {
        // The listeners are optional, and they go on the cover itself because block_mouse keeps
        // the pointer from what lies beneath it.
        if (listeners)
            listeners(cover);
        return std::move(cover).block_mouse();
    }
    // Nothing under the cover takes a press (taken before the views below see it) or a move;
    // the wheel reaches the lists below.
    cover
        .capture_any_mouse_down(
            [](const kui::MouseDownEvent&, kui::Window& w, kui::App&) { w.stop_propagation(); })
        .on_mouse_move(
            [](const kui::MouseMoveEvent&, kui::Window& w, kui::App&) { w.stop_propagation(); });
    return cover;
}

// The box takes its size from the geometry even when there is no preview, so the layout around it
// does not move when one appears.
kui::Div preview_box(const ViewSettingsGeometry& geometry, float unit,
                     std::optional<SettingsPreview> preview) {
    auto box = kui::div();
    box.id("view-settings-preview")
        .relative_position()
        .flex_none()
        .w(design_px(geometry.preview_width, unit))
        .h(design_px(geometry.preview_height, unit));
    if (!preview)
        return box;
    box.child(kui::div().size_full().child(std::move(preview->view)));
    // The cover is added after the view so that it lies on top, and its zero inset fills this box
    // because the box is positioned relative.
    if (auto cover = preview_cover(preview->pointer, preview->cover_listeners))
        box.child(std::move(*cover));
    return box;
}

// The page and the scrollbar share one scroll handle, which keeps the bar in step with the page.
// The zero minimum sizes let the area become smaller than its content, so that long settings
// scroll instead of stretching the body.
kui::Div settings_area(kui::AnyElement settings, const kui::ScrollHandle& scroll) {
    orsolt::ui::Scrollbar bar(orsolt::ui::scrollbar_handle(scroll),
                              kui::ElementId("view-settings-scrollbar"));
    bar.axis(orsolt::ui::ScrollbarAxis::Vertical);
    auto area = kui::div();
    area.relative_position().flex_1().min_w(kui::px(0)).min_h(kui::px(0)).overflow_hidden();
    area.child(kui::div()
                   .id("view-settings-page")
                   .flex()
                   .flex_col()
                   .items_center()
                   .size_full()
                   .overflow_y_scroll()
                   .track_scroll(scroll)
                   .child(std::move(settings)));
    // The bar is a sibling of the scrolling page, not a child, so it does not scroll away with the
    // settings.
    area.child(std::move(bar));
    return area;
}

}  // namespace

// The visible line is one px thick at any unit, while the handle around it is 9 design px wide for
// easier grabbing. The handle is absolute and so takes no room from the preview. Line and handle
// share the group name, so the line changes colour when the pointer is anywhere on the handle.
kui::Div render_split_line(SettingsLayout layout, float unit) {
    const kui::Hsla border = orsolt::ui::design::design_color("border");
    const kui::Hsla hovered = orsolt::ui::design::design_color("primary");
    auto line = kui::div();
    line.id("view-settings-split-line").flex_none().bg(border);
    line.group_hover("view-settings-split",
                     [hovered](kui::StyleRefinement s) { return std::move(s.bg(hovered)); });
    auto handle = kui::div();
    handle.id("view-settings-split")
        .group("view-settings-split")
        .absolute()
        .flex()
        .items_center()
        .justify_center();
    // The handle sits on the preview's left edge here and on its top edge in the other case.
    // Starting at -4 with a size of 9, it covers -4 to 5 at unit 1, and the centred line falls on
    // 0 to 1.
    if (layout == SettingsLayout::beside) {
        line.w(kui::px(1)).h_full();
        handle.cursor(kui::CursorStyle::resize_column)
            .top(kui::px(0))
            .bottom(kui::px(0))
            .left(design_px(-4, unit))
            .w(design_px(9, unit));
    } else {
        line.h(kui::px(1)).w_full();
        handle.cursor(kui::CursorStyle::resize_row)
            .flex_col()
            .left(kui::px(0))
            .right(kui::px(0))
            .top(design_px(-4, unit))
            .h(design_px(9, unit));
    }
    handle.on_drag(SplitDrag{}, [](const SplitDrag&, kui::Point, kui::Window&, kui::App& app) {
        return kui::to_any_view(app.new_entity_with(SplitDragView{}));
    });
    handle.child(std::move(line));
    return handle;
}

kui::Div render_view_settings_body(const ViewSettingsGeometry& geometry, float unit,
                                   kui::AnyElement settings, const kui::ScrollHandle& scroll,
                                   std::shared_ptr<kui::Bounds> placed,
                                   std::optional<SettingsPreview> shown) {
    auto body = kui::div();
    body.id("view-settings-body").relative_position().flex().flex_1().min_h(kui::px(0)).w_full();
    // The probe holds placed by shared pointer, so the bounds can still be written after this
    // function has returned. It is absolute and fills the body, so it measures the body without
    // taking a place in the row or column.
    auto probe =
        kui::canvas([placed](kui::Bounds bounds, kui::Window&, kui::App&) { *placed = bounds; },
                    [](kui::Bounds, kui::Window&, kui::App&) {});
    probe.absolute().left(kui::px(0)).top(kui::px(0)).size_full();
    auto preview = kui::div();
    // The padding of 24 above and below makes up the 48 that view_settings_geometry takes off as
    // preview_padding: a preview area of 278 leaves a box 230 high. Relative positioning makes
    // this element the frame for the split handle's edges.
    preview.flex()
        .relative_position()
        .items_center()
        .justify_center()
        .py(kui::px(24 * unit))
        .child(preview_box(geometry, unit, std::move(shown)))
        .child(render_split_line(geometry.layout, unit));
    // The preview has the fixed height here and the settings above it take what remains.
    if (geometry.layout == SettingsLayout::below) {
        body.flex_col();
        body.child(settings_area(std::move(settings), scroll));
        body.child(
            std::move(preview).flex_none().w_full().h(design_px(geometry.preview_area, unit)));
    } else {
        // Here the settings have the fixed width and the preview takes what remains.
        body.flex_row();
        body.child(kui::div()
                       .flex()
                       .flex_none()
                       .h_full()
                       .w(design_px(geometry.settings_width, unit))
                       .child(settings_area(std::move(settings), scroll)));
        body.child(std::move(preview).flex_1().min_w(kui::px(0)).h_full());
    }
    body.child(std::move(probe));
    return body;
}

}  // namespace kelvanor::desk
