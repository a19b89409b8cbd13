#include "kelvanor-desk/telemetry/view_settings.hpp"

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

}  // namespace

ViewSettings::ViewSettings(SettingsTarget target, ViewSettingsArguments arguments,
                           float aspect_ratio)
    : target_(std::move(target)), arguments_(std::move(arguments)), aspect_ratio_(aspect_ratio) {}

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
    if (closed_by_dialog && self.dialog_close_continuation_)
        self.dialog_close_continuation_(window, app);
    tell_target_closed(self.target_, app);
}

kui::AnyElement ViewSettings::render(kui::Window&, kui::Context<ViewSettings>&) {
    return kui::into_any(kui::div().flex().flex_col().size_full());
}

}  // namespace kelvanor::desk
