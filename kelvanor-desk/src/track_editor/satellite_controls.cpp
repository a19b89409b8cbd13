/*
 * Builds the satellite toggle button and the attribution line laid over the map. The words of the
 * line are chosen first, from the layer's state and the visible flag, and a separate step places
 * and styles them, so the choice needs no window. The layer is read here and not changed.
 */
#include "kelvanor-desk/track_editor/satellite_controls.hpp"

#include "kelvanor-desk/track_editor/satellite_layer.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_view.hpp"

#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/design/token_lookups.hpp"

#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

namespace design = orsolt::ui::design;
namespace kit = orsolt::ui;

namespace {

constexpr float toggle_backing_opacity = 0.7F;
constexpr float failure_backing_opacity = 0.78F;

float imagery_px(float value, const kui::Window& window) {
    // Sizes are written for a rem of 14 and scaled to the window's: 11 at a rem of 21 gives 16.5.
    return value / 14.0F * window.rem_size();
}

}  // namespace

std::optional<SatelliteAttribution> satellite_attribution(const SatelliteLayer* layer,
                                                          bool visible) {
    if (!visible || layer == nullptr)
        return std::nullopt;
    // Imagery outranks an error: while tiles are on screen their attribution is shown, and a
    // failure is reported when there is nothing drawn to credit.
    if (layer->has_imagery()) {
        const auto& copyright = layer->copyright();
        const bool named =
            copyright && copyright->find_first_not_of(" \t\r\n") != std::string::npos;
        return SatelliteAttribution{
            .text = named ? *copyright : std::string(widgets::default_imagery_attribution)};
    }
    if (const auto& error = layer->last_error())
        return SatelliteAttribution{.text = *error, .failure = true};
    return std::nullopt;
}

kui::Div render_satellite_toggle(const char* id, bool visible, kui::ClickHandler on_click,
                                 kui::Window& window, kui::App& app) {
    const char* label = visible ? "Hide Satellite Map" : "Show Satellite Map";
    kui::Div button =
        kit::Button(id).label(label).on_click(std::move(on_click)).render(window, app);
    auto backing = kui::div();
    backing.id("satellite-toggle")
        .flex_none()
        .rounded(kui::rems(design::design_geometry("radius")))
        .bg(design::design_color("panel").opacity(toggle_backing_opacity))
        .child(std::move(button));
    return backing;
}

std::optional<kui::Div> render_satellite_attribution(const SatelliteLayer* layer, bool visible,
                                                     bool compass_shown, kui::Window& window) {
    const auto said = satellite_attribution(layer, visible);
    if (!said)
        return std::nullopt;
    auto line = kui::div();
    // With the compass shown the line sits 40 units from the right edge instead of 8.
    line.absolute()
        .right(kui::px(imagery_px(compass_shown ? 8.0F + 32.0F : 8.0F, window)))
        .bottom(kui::px(imagery_px(4.0F, window)))
        .text_size(kui::px(imagery_px(11.0F, window)))
        .text_color(design::design_color("support"));
    // A failure gets padding and a translucent panel behind it; a plain credit is drawn straight
    // on the map.
    if (said->failure)
        line.px(kui::px(imagery_px(5.0F, window)))
            .py(kui::px(imagery_px(2.0F, window)))
            .rounded(kui::px(imagery_px(4.0F, window)))
            .bg(design::design_color("panel").opacity(failure_backing_opacity));
    line.child(kui::text(kui::SharedString(said->text)));
    return line;
}

}  // namespace kelvanor::desk
