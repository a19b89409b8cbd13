#pragma once
// The plot or widget of a telemetry page whose settings are opened, with the app-wide marks that
// the settings dialog reads and writes: which view's settings are open, and the views' last drawn
// bounds.

#include "ui-framework/app.hpp"
#include "ui-framework/entity.hpp"
#include "ui-framework/geometry.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace kelvanor::desk {

using ViewIdentity = std::array<std::uint8_t, 16>;

struct PlotBounds {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

// What the settings dialog reads of a plot: its identifier and the bounds it was last drawn in.
struct SettingsPlotTarget {
    ViewIdentity id{};
    std::shared_ptr<std::optional<PlotBounds>> last_bounds =
        std::make_shared<std::optional<PlotBounds>>();
};

// A widget of one of the page's widget kinds, by its entity and its identifier.
struct WidgetTarget {
    kui::EntityId entity_id = 0;
    ViewIdentity id{};
    // Told when the widget's settings have closed.
    std::function<void(kui::App&)> settings_closed;
};

// A view that answers for itself.
class DynamicSettingsView {
  public:
    virtual ~DynamicSettingsView() = default;
    virtual ViewIdentity identity() const = 0;
    virtual kui::EntityId entity_id() const = 0;
    virtual float aspect_ratio() const = 0;
    virtual void settings_closed(kui::App& app) = 0;
};

struct SettingsTarget {
    std::variant<kui::Entity<SettingsPlotTarget>, WidgetTarget,
                 std::shared_ptr<DynamicSettingsView>>
        target;

    ViewIdentity identity(const kui::App& app) const;
    kui::EntityId entity_id() const;
};

// App-wide: the view whose settings are open, if any.
struct OpenSettings {
    std::optional<ViewIdentity> view;
};

inline constexpr float default_settings_aspect_ratio = 2.0f;

// Width over height, when that is a positive finite number; else the default ratio.
float settings_aspect_ratio(std::optional<float> width, std::optional<float> height);
// The ratio the settings of `target` open with.
float settings_aspect_ratio(const SettingsTarget& target, const kui::App& app);

}  // namespace kelvanor::desk
