#include "kelvanor-desk/telemetry/view_settings.hpp"

#include "kelvanor-desk/state/persistent_storage.hpp"
#include "kelvanor-desk/telemetry/view_settings_body.hpp"
#include "ui-framework/drag.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"

namespace kelvanor::desk {

namespace {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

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
    app.set_global(sizes);
    if (app.has_global<PersistentStorage>())
        app.global_mut<PersistentStorage>().write_value(view_settings_split_key, sizes);
}

}  // namespace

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
    split_sizes_ = drag_split(split_sizes_, viewport, unit, aspect_ratio_, body, pointer);
    split_dragged_ = true;
    cx.notify();
}

void ViewSettings::close(const kui::Entity<ViewSettings>& settings, bool closed_by_dialog,
                         kui::Window& window, kui::App& app) {
    bool first = app.update(settings, [](ViewSettings& self, kui::Context<ViewSettings>&) {
        bool was_closing = self.closing_;
        self.closing_ = true;
        return !was_closing;
    });
    if (!first)
        return;
    const ViewSettings& self = settings.read(app);
    ViewIdentity identity = self.target_.identity(app);
    if (OpenSettings* open =
            app.has_global<OpenSettings>() ? &app.global_mut<OpenSettings>() : nullptr;
        open && open->view == identity) {
        open->view.reset();
        app.notify(self.target_.entity_id());
    }
    if (self.split_dragged_)
        remember_split(self.split_sizes_, app);
    if (closed_by_dialog && self.dialog_close_continuation_)
        self.dialog_close_continuation_(window, app);
    tell_target_closed(self.target_, app);
}

kui::AnyElement ViewSettings::render(kui::Window& window, kui::Context<ViewSettings>& cx) {
    const float unit = window.rem_size() / 14;
    const kui::Size viewport = window.viewport_size();
    const ViewSettingsGeometry geometry =
        view_settings_geometry(viewport, unit, aspect_ratio_, split_sizes_);
    auto body = render_view_settings_body(geometry, unit, kui::into_any(kui::div()), body_bounds_);
    body.on_mouse_move([weak = cx.weak_entity(), viewport, unit, placed = body_bounds_](
                           const kui::MouseMoveEvent& event, kui::Window& w, kui::App& app) {
        const kui::ActiveDrag* drag = w.active_drag();
        if (drag == nullptr || drag->payload_type != typeid(SplitDrag))
            return;
        (void)app.update(weak, [&](ViewSettings& self, kui::Context<ViewSettings>& c) {
            self.on_split_drag(viewport, unit, *placed, event.position, c);
        });
    });
    return kui::into_any(
        kui::div().id("view-settings").flex().flex_col().size_full().child(std::move(body)));
}

}  // namespace kelvanor::desk
