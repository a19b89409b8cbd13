/*
 * Runs the settings panel of one view, from its first split sizes to the clean-up when it goes
 * away. Rendering lays out the editor, an optional preview and the footer, while dragging the
 * divider changes the split in memory. The buttons go through finish, which records whether to
 * commit and then calls close; close does its work once per panel. A panel released without being
 * closed gets a smaller, deferred clean-up.
 */
#include "kelvanor-desk/telemetry/view_settings.hpp"

#include <algorithm>

#include "kelvanor-desk-model/persistence/persistent_storage.hpp"
#include "kelvanor-desk/telemetry/view_settings_body.hpp"
#include "ui-framework/drag.hpp"

#include "kelvanor-desk/components/settings_form/settings_headers.hpp"
#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/root/root.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {

namespace {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

// Plots are told nothing. A widget's callback is optional, so it is tested before the call.
void tell_target_closed(const SettingsTarget& target, kui::App& app) {
    std::visit(Overloaded{[](const kui::Entity<SettingsPlotTarget>&) {},
                          [&](const WidgetTarget& widget) {
                              if (widget.settings_closed)
                                  widget.settings_closed(app);
                          },
                          [&](const std::shared_ptr<DynamicSettingsView>& view) {
                              view->settings_closed(app);
                          }},
               target.target);
}

// The split the user dragged becomes the next panel's and is kept for the next run.
void remember_split(const SplitSizes& sizes, kui::App& app) {
    // The global is what initial_split_sizes looks at first, so the split carries over to later
    // panels of this run even without persistent storage.
    app.set_global(sizes);
    if (app.has_global<PersistentStorage>())
        app.global_mut<PersistentStorage>().write_value(view_settings_split_key, sizes);
}

constexpr float content_width_px = 820;
constexpr float content_padding_px = 24;

using SettingsRef = kui::WeakEntity<ViewSettings>;

// The handler holds the panel weakly, so a button does not keep it alive and a click after its
// release does nothing.
kui::ClickHandler finishing(const SettingsRef& settings, bool commit) {
    return [settings, commit](const kui::ClickEvent&, kui::Window& w, kui::App& app) {
        if (auto held = settings.upgrade())
            ViewSettings::finish(*held, commit, w, app);
    };
}

kui::Div settings_footer(const SettingsRef& settings) {
    auto footer = settings_form::dialog_footer_bar();
    footer.child(render_dialog_button({.id = "view-settings-cancel",
                                       .label = "Cancel",
                                       .style = ButtonKind::secondary,
                                       .on_click = finishing(settings, false)}));
    footer.child(render_dialog_button({.id = "view-settings-done",
                                       .label = "Done",
                                       .style = ButtonKind::primary,
                                       .on_click = finishing(settings, true)}));
    return footer;
}

}  // namespace

// The split set in this run wins over the one loaded at launch. A stored value that does not
// decode is ignored and the default sizes are used.
SplitSizes initial_split_sizes(const kui::App& app) {
    if (const auto* remembered = app.try_global<SplitSizes>())
        return *remembered;
    if (const auto* storage = app.try_global<PersistentStorage>())
        if (const Json* kept = storage->launch_value(view_settings_split_key))
            if (auto decoded = PersistedForm<SplitSizes>::decode(*kept))
                return *decoded;
    return {};
}

ViewSettings::ViewSettings(SettingsTarget target, ViewSettingsArguments arguments,
                           float aspect_ratio, SplitSizes split_sizes)
    : target_(std::move(target)),
      arguments_(std::move(arguments)),
      aspect_ratio_(aspect_ratio),
      split_sizes_(split_sizes) {}

void ViewSettings::on_split_drag(kui::Size viewport, float unit, kui::Bounds body,
                                 kui::Point pointer, kui::Context<ViewSettings>& cx) {
    // Each move starts from the split left by the previous one. Nothing is stored here; the flag
    // makes close do that once, not on every mouse move.
    split_sizes_ = drag_split(split_sizes_, viewport, unit, aspect_ratio_, body, pointer);
    split_dragged_ = true;
    cx.notify();
}

void ViewSettings::close(const kui::Entity<ViewSettings>& settings, bool closed_by_dialog,
                         kui::Window& window, kui::App& app) {
    // The flag is tested and set in one update, so a second call, for instance from the dialog as
    // it goes away, returns before anything is committed or reported twice.
    bool first = app.update(settings, [](ViewSettings& self, kui::Context<ViewSettings>&) {
        bool was_closing = self.closing_;
        self.closing_ = true;
        return !was_closing;
    });
    if (!first)
        return;
    const ViewSettings& self = settings.read(app);
    ViewIdentity identity = self.target_.identity(app);
    // Settings for another view may be the open ones by now. If this panel belongs to view A and
    // the global already names B, B's entry stays and A is not notified.
    if (OpenSettings* open =
            app.has_global<OpenSettings>() ? &app.global_mut<OpenSettings>() : nullptr;
        open && open->view == identity) {
        open->view.reset();
        app.notify(self.target_.entity_id());
    }
    // An untouched split is not written, so merely opening and closing a panel leaves the
    // remembered one as it was.
    if (self.split_dragged_)
        remember_split(self.split_sizes_, app);
    if (self.commit_on_close_ && self.content_ && self.content_->commit)
        self.content_->commit(window, app);
    // Runs only when the dialog started the close; finish passes false and closes the dialog
    // itself.
    if (closed_by_dialog && self.dialog_close_continuation_)
        self.dialog_close_continuation_(window, app);
    // Comes last, so the target hears of the closing after any commit has run.
    tell_target_closed(self.target_, app);
}

// Handles a panel dropped without close having run. It neither commits nor remembers the split.
void ViewSettings::released(kui::App& app) const {
    if (closing_)
        return;
    // The task owns a copy of the target because the panel may no longer exist when it runs.
    app.defer([target = target_](kui::App& a) {
        const ViewIdentity identity = target.identity(a);
        if (OpenSettings* open =
                a.has_global<OpenSettings>() ? &a.global_mut<OpenSettings>() : nullptr;
            open && open->view == identity) {
            open->view.reset();
            a.notify(target.entity_id());
        }
        tell_target_closed(target, a);
    });
}

void ViewSettings::finish(const kui::Entity<ViewSettings>& settings, bool commit,
                          kui::Window& window, kui::App& app) {
    // Without this return, a second click could go on to close whichever dialog is then on top.
    if (settings.read(app).closing_)
        return;
    // Must come before close, which reads the choice.
    app.update(settings, [commit](ViewSettings& self, kui::Context<ViewSettings>&) {
        self.commit_on_close_ = commit;
    });
    close(settings, false, window, app);
    orsolt::ui::close_top_dialog(window, app);
}

kui::AnyElement ViewSettings::render(kui::Window& window, kui::Context<ViewSettings>& cx) {
    // Lengths scale with the root font size: at 14 the unit is 1, at 21 it is 1.5 and the 820
    // content width becomes 1230 pixels.
    const float unit = window.rem_size() / 14;
    const kui::Size viewport = window.viewport_size();
    const ViewSettingsGeometry geometry =
        view_settings_geometry(viewport, unit, aspect_ratio_, split_sizes_);
    kui::AnyElement editor = content_ ? kui::into_any(kui::div()
                                                          .flex()
                                                          .flex_col()
                                                          .w_full()
                                                          .max_w(kui::px(content_width_px * unit))
                                                          .p(kui::px(content_padding_px * unit))
                                                          .child(content_->editor))
                                      : kui::into_any(kui::div());
    std::optional<SettingsPreview> preview;
    if (content_ && content_->preview) {
        preview = SettingsPreview{.view = content_->preview(window, cx.app()),
                                  .pointer = content_->preview_pointer,
                                  .cover_listeners = {}};
        if (const auto& listeners = content_->preview_cover_listeners)
            preview->cover_listeners = [&listeners, &app = cx.app()](kui::Div& cover) {
                listeners(cover, app);
            };
    }
    auto body = render_view_settings_body(geometry, unit, std::move(editor), scroll_, body_bounds_,
                                          std::move(preview));
    // Viewport and unit are those of this render, while the body's bounds are read through the
    // pointer when the mouse moves.
    body.on_mouse_move([weak = cx.weak_entity(), viewport, unit, placed = body_bounds_](
                           const kui::MouseMoveEvent& event, kui::Window& w, kui::App& app) {
        // Other kinds of drag may pass over the body; only the divider's payload may change the
        // split.
        const kui::ActiveDrag* drag = w.active_drag();
        if (drag == nullptr || drag->payload_type != typeid(SplitDrag))
            return;
        (void)app.update(weak, [&](ViewSettings& self, kui::Context<ViewSettings>& c) {
            self.on_split_drag(viewport, unit, *placed, event.position, c);
        });
    });
    // The dialog scrolls what it holds, so the panel takes the sheet's height itself (less its
    // border); the settings area scrolls within it.
    constexpr float sheet_border_px = 2;
    // A page height of 600 at unit 1.5 gives 900, less 2 for the border, so 898. The lower limit
    // keeps a tiny window from producing a negative height.
    auto panel = kui::div();
    panel.id("view-settings")
        .flex()
        .flex_col()
        .w_full()
        .h(kui::px(std::max(0.0F, geometry.page_height * unit - sheet_border_px)))
        .text_color(orsolt::ui::design::design_color("foreground"));
    // The header's handler commits like Done, which leaves Cancel as the one button that discards.
    // Without content the panel has neither header nor footer.
    if (content_)
        panel.child(settings_form::settings_breadcrumb_header(
            kui::SharedString(content_->title(cx.app())), finishing(cx.weak_entity(), true), window,
            cx.app()));
    panel.child(std::move(body));
    if (content_)
        panel.child(settings_footer(cx.weak_entity()));
    return kui::into_any(std::move(panel));
}

}  // namespace kelvanor::desk
