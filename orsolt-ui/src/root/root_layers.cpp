// The three layers a window's view appends as its last children: the sheet, the dialog stack and
// the notifications. Each finds the window's Root itself and draws nothing in a window without one.

#include "orsolt-ui/root/notification_layer.hpp"
#include "orsolt-ui/root/root.hpp"

#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/window.hpp"

#include <algorithm>

namespace orsolt::ui {

namespace {

std::optional<kui::Entity<Root>> find_root(kui::Window& window) {
    return window.root().downcast<Root>();
}

// How far the sheet's panel reaches past the margin the layer keeps on the sheet's side: a top
// panel drawn below the title-bar strip, or moved by its own margin, ends lower than its size.
kui::Pixels overhang(const SheetBeside& sheet, const std::optional<kui::Bounds>& drawn,
                     kui::Window& window) {
    if (!drawn)
        return 0;
    const kui::Pixels height = window.viewport_size().height;
    const kui::Pixels size = sheet.size.resolve(window.rem_size(), height);
    switch (sheet.placement) {
        case SheetPlacement::Top:
            return std::max(drawn->bottom() - size, kui::Pixels{0});
        case SheetPlacement::Bottom:
            return std::max(height - size - drawn->top(), kui::Pixels{0});
        case SheetPlacement::Left:
        case SheetPlacement::Right:
            break;
    }
    return 0;
}

// The list in its layer, never out of the window nor over the sheet: the layer keeps to the room
// the window leaves it, and cuts the cards at the sheet's drawn panel, which a margin of its own
// may move past the sheet's size. The list's own margin on that side counts towards the panel's
// overhang, so its nearest card stands at the panel's edge or that margin past the sheet's size.
kui::Div bounded_list(kui::Div layer, std::optional<SheetBeside> sheet,
                      const std::optional<kui::Bounds>& drawn,
                      const kui::Entity<NotificationList>& list, kui::Window& window,
                      kui::App& app) {
    const kui::Pixels height = window.viewport_size().height;
    kui::Pixels room = height;
    auto cut = kui::div();
    auto place = kui::div();
    if (sheet &&
        (sheet->placement == SheetPlacement::Top || sheet->placement == SheetPlacement::Bottom)) {
        const bool top = sheet->placement == SheetPlacement::Top;
        const Theme* theme = app.try_global<Theme>();
        const kui::Pixels own =
            theme ? (top ? theme->notification.margin_top : theme->notification.margin_bottom) *
                        window.rem_size()
                  : 0;
        room = std::max(height - sheet->size.resolve(window.rem_size(), height), kui::Pixels{0});
        const kui::Pixels clear = std::clamp(overhang(*sheet, drawn, window), kui::Pixels{0}, room);
        const kui::Pixels pull = std::min(own, clear);
        room -= clear;
        if (top) {
            layer.pt(kui::px(clear));
            place.mt(kui::px(-pull));
        } else {
            layer.pb(kui::px(clear));
            place.mb(kui::px(-pull));
        }
    }
    place.flex().flex_col().flex_shrink_0().child(list);
    cut.max_h(kui::px(room)).overflow_hidden().flex().flex_col().child(std::move(place));
    return std::move(layer.flex().flex_col().child(std::move(cut)));
}

}  // namespace

// The sheet layer reports the drawn sheet's size to the Root, for the notification layer's
// margin; the report needs no new frame.
struct RootSheetSize {
    static void write(const kui::WeakEntity<Root>& root, kui::DefiniteLength size, kui::App& app) {
        (void)app.update(root, [&](Root& r, kui::Context<Root>&) { r.sheet_size_ = size; });
    }
};

// A moved panel draws the window again, so the cards follow it on the next frame.
void Root::note_sheet_bounds(kui::Bounds bounds, kui::Window& window, kui::App& app) {
    auto root = find_root(window);
    if (!root)
        return;
    bool moved = false;
    (void)app.update(*root, [&](Root& r, kui::Context<Root>&) {
        moved = r.sheet_bounds_ != bounds;
        r.sheet_bounds_ = bounds;
    });
    if (moved)
        window.refresh();
}

std::vector<Dialog> Root::build_dialogs(kui::Window& window, kui::App& app) {
    auto root = find_root(window);
    if (!root)
        return {};
    std::vector<ActiveDialog> entries = app.read(*root).dialogs_;  // the copies share builders
    std::vector<Dialog> built;
    std::optional<std::size_t> overlay_at;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Dialog d = (*entries[i].builder)(Dialog::make(), window, app);
        d.focus_handle = entries[i].focus_handle;
        d.layer_index = i;
        if (d.overlay_value)
            overlay_at = i;
        built.push_back(std::move(d));
    }
    // Only the top-most dialog with an overlay paints it: stacked dialogs darken the window once.
    if (overlay_at)
        built[*overlay_at].overlay_visible = true;
    return built;
}

std::optional<kui::AnyElement> Root::render_dialog_layer(kui::Window& window, kui::App& app) {
    if (!find_root(window))
        return std::nullopt;
    std::vector<Dialog> built = build_dialogs(window, app);
    if (built.empty())
        return std::nullopt;
    auto layer = kui::div();
    for (Dialog& d : built)
        layer.child(std::move(d));
    return kui::into_any(std::move(layer));
}

std::optional<kui::AnyElement> Root::render_sheet_layer(kui::Window& window, kui::App& app) {
    auto root = find_root(window);
    if (!root)
        return std::nullopt;
    const Root& r = app.read(*root);
    if (!r.sheet_)
        return std::nullopt;
    ActiveSheet slot = *r.sheet_;
    Sheet sheet = (*slot.builder)(Sheet::make(), window, app);
    sheet.focus_handle = slot.focus_handle;
    sheet.placement_value = slot.placement;
    kui::DefiniteLength size = sheet.size_value;
    kui::WeakEntity<Root> weak = root->downgrade();
    auto layer = kui::div();
    layer.relative_position()
        .child(std::move(sheet))
        .child(kui::canvas([weak, size](kui::Bounds, kui::Window&,
                                        kui::App& a) { RootSheetSize::write(weak, size, a); },
                           [](kui::Bounds, kui::Window&, kui::App&) {})
                   .absolute()
                   .size_full());
    return kui::into_any(std::move(layer));
}

void Root::append_layers(kui::Div& view, kui::Window& window, kui::App& app) {
    if (auto layer = render_sheet_layer(window, app))
        view.child(std::move(*layer));
    if (auto layer = render_dialog_layer(window, app))
        view.child(std::move(*layer));
    if (auto layer = render_notification_layer(window, app))
        view.child(std::move(*layer));
}

std::optional<kui::AnyElement> Root::render_notification_layer(kui::Window& window, kui::App& app) {
    auto root = find_root(window);
    if (!root)
        return std::nullopt;
    const Root& r = app.read(*root);
    const Theme* theme = app.try_global<Theme>();
    NotificationPlacement corner =
        theme ? theme->notification.placement : NotificationPlacement::top_right;
    std::optional<SheetBeside> beside;
    if (r.sheet_ && r.sheet_size_)
        beside = SheetBeside{r.sheet_->placement, *r.sheet_size_};
    kui::Div layer = notification_layer_frame(corner, beside);
    std::optional<kui::Bounds> drawn = r.sheet_bounds_;
    kui::Entity<NotificationList> list = r.notification_list();
    return kui::into_any(bounded_list(std::move(layer), beside, drawn, list, window, app));
}

std::optional<kui::Entity<TooltipOverlay>> Root::tooltip_overlay(kui::Window& window,
                                                                 kui::App& app) {
    auto root = find_root(window);
    if (!root)
        return std::nullopt;
    return app.read(*root).tooltip_overlay_;
}

kui::Div notification_layer_frame(NotificationPlacement corner, std::optional<SheetBeside> sheet) {
    auto layer = kui::div();
    layer.absolute();
    kui::Length zero = kui::px(0);
    switch (corner) {
        case NotificationPlacement::top_left:
            layer.top(zero).left(zero);
            break;
        case NotificationPlacement::top_right:
            layer.top(zero).right(zero);
            break;
        case NotificationPlacement::bottom_left:
            layer.bottom(zero).left(zero);
            break;
        case NotificationPlacement::bottom_right:
            layer.right(zero).bottom(zero);
            break;
        case NotificationPlacement::top_center:
            layer.top(zero).mx_auto();
            break;
        case NotificationPlacement::bottom_center:
            layer.bottom(zero).mx_auto();
            break;
    }
    // The cards never lie under an open sheet.
    if (sheet) {
        kui::Length margin = sheet->size;
        switch (sheet->placement) {
            case SheetPlacement::Top:
                layer.mt(margin);
                break;
            case SheetPlacement::Bottom:
                layer.mb(margin);
                break;
            case SheetPlacement::Left:
                layer.ml(margin);
                break;
            case SheetPlacement::Right:
                layer.mr(margin);
                break;
        }
    }
    return layer;
}

}  // namespace orsolt::ui
