#pragma once
// The settings of one plot or widget while they are open: the target, the values its opener
// passed through, and the preview's aspect ratio. Closing runs once: it clears the open-settings
// mark when it still names this target and tells the target that its settings closed.

#include "kelvanor-desk/telemetry/settings_target.hpp"

#include "ui-framework/context.hpp"
#include "ui-framework/element.hpp"

#include <any>
#include <array>
#include <functional>

namespace kelvanor::desk {

// Four values that the view-settings entry points hand through unchanged; their meaning is the
// settings view's.
using ViewSettingsArguments = std::array<std::any, 4>;

class ViewSettings {
  public:
    ViewSettings(SettingsTarget target, ViewSettingsArguments arguments, float aspect_ratio);

    const SettingsTarget& target() const { return target_; }
    const ViewSettingsArguments& arguments() const { return arguments_; }
    float aspect_ratio() const { return aspect_ratio_; }
    bool closing() const { return closing_; }
    // Runs when the dialog closes the settings.
    void set_dialog_close_continuation(std::function<void(kui::Window&, kui::App&)> next) {
        dialog_close_continuation_ = std::move(next);
    }

    static void close(const kui::Entity<ViewSettings>& settings, bool closed_by_dialog,
                      kui::Window& window, kui::App& app);

    kui::AnyElement render(kui::Window& window, kui::Context<ViewSettings>& cx);

  private:
    SettingsTarget target_;
    ViewSettingsArguments arguments_;
    float aspect_ratio_ = default_settings_aspect_ratio;
    bool closing_ = false;
    std::function<void(kui::Window&, kui::App&)> dialog_close_continuation_;
};

}  // namespace kelvanor::desk
