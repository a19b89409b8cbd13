// The gallery's selection controls: a row of check boxes, one of radio buttons and one of
// switches. The first control of each row is interactive (held in Gallery::checkbox_checked,
// radio_selected and switch_on); the others show the fixed looks beside it: off, and disabled
// in both states.

#include "gallery/gallery_samples.hpp"
#include "orsolt-ui/checkbox/checkbox.hpp"
#include "orsolt-ui/gallery/gallery.hpp"
#include "orsolt-ui/radio/radio.hpp"
#include "orsolt-ui/switch/switch.hpp"

#include "ui-framework/window.hpp"

namespace orsolt::ui {

namespace {

// The gap between the rows, as between the controls of a row.
constexpr float rows_gap_rems = 8.f / 14;

// Sets one of the gallery's values and redraws it.
auto set_gallery_flag(kui::WeakEntity<Gallery> gallery, bool Gallery::*flag) {
    // The handler runs long after this function has returned, so it keeps its own copies of the
    // weak handle and the member pointer. The result of the update is dropped, so the control is
    // not told whether the value was stored.
    return [gallery, flag](bool value, kui::Window&, kui::App& app) {
        (void)app.update(gallery, [&](Gallery& g, kui::Context<Gallery>& cx) {
            // The member pointer picks the field: with &Gallery::switch_on and true, this sets
            // g.switch_on to true.
            g.*flag = value;
            // The rows read the fields only while they are built, so without this call the control
            // could go on showing its old state.
            cx.notify();
        });
    };
}

// Only the first box has a click handler. It shows the gallery's value, and a click writes the new
// value back through the handler, to be read at the next render. The others are given fixed
// values, so nothing here changes them.
kui::Div checkbox_row(Gallery& g, const kui::WeakEntity<Gallery>& weak, kui::Window& window,
                      kui::App& app) {
    kui::Div row = gallery_row();
    row.child(Checkbox("check")
                  .label("Checkbox")
                  .checked(g.checkbox_checked)
                  .on_click(set_gallery_flag(weak, &Gallery::checkbox_checked))
                  .render(window, app))
        .child(Checkbox("check-off").label("Unchecked").render(window, app))
        .child(Checkbox("check-disabled")
                   .label("Disabled checked")
                   .checked(true)
                   .disabled(true)
                   .render(window, app))
        .child(Checkbox("check-disabled-off")
                   .label("Disabled unchecked")
                   .disabled(true)
                   .render(window, app));
    return row;
}

// The buttons are not tied into a group here: each has its own id, and a click on the first sets
// radio_selected without touching the others.
kui::Div radio_row(Gallery& g, const kui::WeakEntity<Gallery>& weak, kui::Window& window,
                   kui::App& app) {
    kui::Div row = gallery_row();
    row.child(Radio("radio", 0)
                  .label("Radio")
                  .checked(g.radio_selected)
                  .on_click(set_gallery_flag(weak, &Gallery::radio_selected))
                  .render(window, app))
        .child(Radio("radio-off", 0).label("Unselected").render(window, app))
        .child(Radio("radio-disabled", 0)
                   .label("Disabled selected")
                   .checked(true)
                   .disabled(true)
                   .render(window, app))
        .child(Radio("radio-disabled-off", 0)
                   .label("Disabled unselected")
                   .disabled(true)
                   .render(window, app));
    return row;
}

// This row has three switches, as the disabled one is shown only switched on.
kui::Div switch_row(Gallery& g, const kui::WeakEntity<Gallery>& weak, kui::Window& window,
                    kui::App& app) {
    kui::Div row = gallery_row();
    row.child(Switch("switch")
                  .label("Switch")
                  .checked(g.switch_on)
                  .on_click(set_gallery_flag(weak, &Gallery::switch_on))
                  .render(window, app))
        .child(Switch("switch-off").label("Off").render(window, app))
        .child(Switch("switch-disabled")
                   .label("Disabled")
                   .checked(true)
                   .disabled(true)
                   .render(window, app));
    return row;
}

// The returned renderer captures nothing and takes the gallery, window and context from its
// arguments, so each render sees the current values.
GallerySampleRenderer selection_sample(kui::Window&, kui::App&) {
    return [](Gallery& g, kui::Window& window, kui::Context<Gallery>& cx) {
        kui::App& app = cx.app();
        // The click handlers get a weak handle, so the elements that hold them do not also own the
        // gallery.
        const kui::WeakEntity<Gallery> weak = cx.weak_entity();
        auto rows = kui::div();
        rows.flex()
            .flex_col()
            .gap(kui::rems(rows_gap_rems))
            .child(checkbox_row(g, weak, window, app))
            .child(radio_row(g, weak, window, app))
            .child(switch_row(g, weak, window, app));
        return kui::into_any(std::move(rows));
    };
}

}  // namespace

// Passes the factory itself, not a renderer. Gallery::section has no samples of its own for
// selection controls and returns an empty element when none were added, so the section appears
// only because of this call.
void add_selection_gallery_samples(kui::App& app) {
    add_gallery_sample(app, GallerySection::selection_controls, selection_sample);
}

}  // namespace orsolt::ui
