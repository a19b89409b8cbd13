// The gallery's selection controls: check boxes, switches and radio buttons, each as an
// interactive sample (held in Gallery::checkbox_checked, switch_on and radio_selected), a fixed
// unchecked one and a disabled one.

#include "gallery/gallery_samples.hpp"
#include "orsolt-ui/checkbox/checkbox.hpp"
#include "orsolt-ui/gallery/gallery.hpp"
#include "orsolt-ui/radio/radio.hpp"
#include "orsolt-ui/switch/switch.hpp"

#include "ui-framework/window.hpp"

namespace orsolt::ui {

namespace {

// Sets one of the gallery's values and redraws it.
auto set_gallery_flag(kui::WeakEntity<Gallery> gallery, bool Gallery::*flag) {
    return [gallery, flag](bool value, kui::Window&, kui::App& app) {
        (void)app.update(gallery, [&](Gallery& g, kui::Context<Gallery>& cx) {
            g.*flag = value;
            cx.notify();
        });
    };
}

kui::Div control_column() {
    auto column = kui::div();
    column.flex().flex_col().gap(kui::px(4)).w(kui::px(180));
    return column;
}

GallerySampleRenderer selection_sample(kui::Window&, kui::App&) {
    return [](Gallery& g, kui::Window& window, kui::Context<Gallery>& cx) {
        kui::App& app = cx.app();
        const kui::WeakEntity<Gallery> weak = cx.weak_entity();

        kui::Div boxes = control_column();
        boxes
            .child(Checkbox("gallery-checkbox")
                       .label("Show sector times")
                       .checked(g.checkbox_checked)
                       .on_click(set_gallery_flag(weak, &Gallery::checkbox_checked))
                       .render(window, app))
            .child(Checkbox("gallery-checkbox-off").label("Show gaps").render(window, app))
            .child(Checkbox("gallery-checkbox-disabled")
                       .label("Locked")
                       .checked(true)
                       .disabled(true)
                       .render(window, app));

        kui::Div switches = control_column();
        switches
            .child(Switch("gallery-switch")
                       .label("Live timing")
                       .checked(g.switch_on)
                       .on_click(set_gallery_flag(weak, &Gallery::switch_on))
                       .render(window, app))
            .child(Switch("gallery-switch-off").label("Auto zoom").render(window, app))
            .child(Switch("gallery-switch-disabled")
                       .label("Cloud sync")
                       .disabled(true)
                       .render(window, app));

        kui::Div radios = control_column();
        radios
            .child(Radio("gallery-radio", 0)
                       .label("Best lap")
                       .checked(g.radio_selected)
                       .on_click(set_gallery_flag(weak, &Gallery::radio_selected))
                       .render(window, app))
            .child(Radio("gallery-radio", 1).label("Last lap").render(window, app))
            .child(Radio("gallery-radio", 2).label("Fixed").disabled(true).render(window, app));

        kui::Div row = gallery_row();
        row.child(gallery_sample("Checkbox", kui::into_any(std::move(boxes))))
            .child(gallery_sample("Switch", kui::into_any(std::move(switches))))
            .child(gallery_sample("Radio", kui::into_any(std::move(radios))));
        return kui::into_any(std::move(row));
    };
}

}  // namespace

void add_selection_gallery_samples(kui::App& app) {
    add_gallery_sample(app, GallerySection::selection_controls, selection_sample);
}

}  // namespace orsolt::ui
