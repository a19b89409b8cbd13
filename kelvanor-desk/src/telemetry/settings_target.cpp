/*
 * Answers the same few questions (identity, entity id, preview aspect ratio) for whichever kind of
 * view a settings panel is opened on. Each answer is chosen by visiting the target's variant, and
 * sizes that cannot give a usable ratio fall back to a shared default.
 */
#include "kelvanor-desk/telemetry/settings_target.hpp"

#include <cmath>

#include "kelvanor-desk/page/view_bounds.hpp"

namespace kelvanor::desk {

namespace {

// Merges the lambdas' call operators into one overload set, so std::visit picks by the held type.
// An alternative added to the variant without a lambda here fails to compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

}  // namespace

// A plot's identity is stored inside its entity, which is why the app is needed here but not for
// the entity id.
ViewIdentity SettingsTarget::identity(const kui::App& app) const {
    return std::visit(
        Overloaded{
            [&](const kui::Entity<SettingsPlotTarget>& plot) { return plot.read(app).id; },
            [](const WidgetTarget& widget) { return widget.id; },
            [](const std::shared_ptr<DynamicSettingsView>& view) { return view->identity(); }},
        target);
}

kui::EntityId SettingsTarget::entity_id() const {
    return std::visit(
        Overloaded{
            [](const kui::Entity<SettingsPlotTarget>& plot) { return plot.id(); },
            [](const WidgetTarget& widget) { return widget.entity_id; },
            [](const std::shared_ptr<DynamicSettingsView>& view) { return view->entity_id(); }},
        target);
}

float settings_aspect_ratio(std::optional<float> width, std::optional<float> height) {
    if (!width || !height)
        return default_settings_aspect_ratio;
    // A width of 800 and a height of 400 give 2. Zero by zero gives NaN, which the finite test
    // also rejects.
    float ratio = *width / *height;
    // Zero height gives an infinite ratio, zero width a zero one: neither can size a preview.
    if (!std::isfinite(ratio) || !(ratio > 0))
        return default_settings_aspect_ratio;
    return ratio;
}

float settings_aspect_ratio(const SettingsTarget& target, const kui::App& app) {
    return std::visit(
        Overloaded{
            [&](const kui::Entity<SettingsPlotTarget>& plot) {
                const std::optional<PlotBounds>& bounds = *plot.read(app).last_bounds;
                if (!bounds)
                    return default_settings_aspect_ratio;
                // Going through the overload above gives a plot with zero-sized bounds the default
                // too. The dynamic view's own ratio is passed on unchanged.
                return settings_aspect_ratio(bounds->width, bounds->height);
            },
            [&](const WidgetTarget& widget) {
                // The widget's place as its row last laid it out, scrolled away or not.
                const std::optional<kui::Bounds> bounds = ViewBounds::bounds(widget.entity_id);
                if (!bounds)
                    return default_settings_aspect_ratio;
                return settings_aspect_ratio(bounds->size.width, bounds->size.height);
            },
            [](const std::shared_ptr<DynamicSettingsView>& view) { return view->aspect_ratio(); }},
        target.target);
}

}  // namespace kelvanor::desk
