#pragma once
// The settings of one plot or widget while they are open: the target, the values its opener
// passed through, and the preview's aspect ratio. Closing runs once: it clears the open-settings
// mark when it still names this target, hands a split the user dragged on to the next panel
// (and keeps it under "view-settings-split"), and tells the target that its settings closed.

#include "kelvanor-desk/telemetry/settings_target.hpp"
#include "kelvanor-desk/telemetry/view_settings_body.hpp"
#include "kelvanor-desk/telemetry/view_settings_split.hpp"

#include "ui-framework/context.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/view.hpp"

#include <any>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kelvanor::desk {

// Four values that the view-settings entry points hand through unchanged; their meaning is the
// settings view's.
using ViewSettingsArguments = std::array<std::any, 4>;

// What the panel shows of its working copy: the title of its header (read at every frame, so
// that an edit of the title shows at once), the settings editor, the live preview drawn into the
// preview box with the listeners its cover carries, and the step that writes the working copy
// back to the target (run once, when the panel finishes with commit).
struct ViewSettingsContent {
    std::function<std::string(const kui::App&)> title;
    kui::AnyView editor;
    std::function<kui::AnyElement(kui::Window&, kui::App&)> preview;
    std::function<void(kui::Window&, kui::App&)> commit;
    PreviewPointer preview_pointer = PreviewPointer::blocked;
    std::function<void(kui::Div& cover, kui::App&)> preview_cover_listeners = {};
};

class ViewSettings {
  public:
    ViewSettings(SettingsTarget target, ViewSettingsArguments arguments, float aspect_ratio,
                 SplitSizes split_sizes = {});

    const SettingsTarget& target() const { return target_; }
    const ViewSettingsArguments& arguments() const { return arguments_; }
    float aspect_ratio() const { return aspect_ratio_; }
    bool closing() const { return closing_; }
    const SplitSizes& split_sizes() const { return split_sizes_; }
    bool split_dragged() const { return split_dragged_; }
    // A drag move of the split line over the body (window px); the panel renders again.
    void on_split_drag(kui::Size viewport, float unit, kui::Bounds body, kui::Point pointer,
                       kui::Context<ViewSettings>& cx);
    // Runs when the dialog closes the settings.
    void set_dialog_close_continuation(std::function<void(kui::Window&, kui::App&)> next) {
        dialog_close_continuation_ = std::move(next);
    }

    static void close(const kui::Entity<ViewSettings>& settings, bool closed_by_dialog,
                      kui::Window& window, kui::App& app);
    // Done (`commit`) or Cancel: finishes the panel and closes its dialog. A dismissal of the
    // dialog finishes it with commit.
    static void finish(const kui::Entity<ViewSettings>& settings, bool commit, kui::Window& window,
                       kui::App& app);
    // A panel released without its own close path (its dialog went another way) still ends the
    // editing, once the current update is over: the target is no longer the open settings' view
    // and is told that editing ended. A panel closed before does nothing here.
    void released(kui::App& app) const;
    void set_content(ViewSettingsContent content) { content_ = std::move(content); }
    const std::optional<ViewSettingsContent>& content() const { return content_; }

    kui::AnyElement render(kui::Window& window, kui::Context<ViewSettings>& cx);

  private:
    SettingsTarget target_;
    ViewSettingsArguments arguments_;
    float aspect_ratio_ = default_settings_aspect_ratio;
    kui::ScrollHandle scroll_;
    bool closing_ = false;
    SplitSizes split_sizes_;
    bool split_dragged_ = false;
    // Where the body was last laid out, for the drags of its split line.
    std::shared_ptr<kui::Bounds> body_bounds_ = std::make_shared<kui::Bounds>();
    std::function<void(kui::Window&, kui::App&)> dialog_close_continuation_;
    std::optional<ViewSettingsContent> content_;
    bool commit_on_close_ = true;
};

// What a new panel starts from: the split dragged last in this run, else the one kept from an
// earlier run, else the defaults.
SplitSizes initial_split_sizes(const kui::App& app);

}  // namespace kelvanor::desk
