/*
 * Computes how the settings page is divided between settings and preview, and turns a pointer
 * position into a new split. view_settings_geometry and drag_split use the same page size, layout
 * test and limits, so a dragged size stays within what the geometry accepts for the same inputs.
 * Sizes are in design px, which lets a stored split hold when unit changes. The beside and below
 * sizes are kept apart, so dragging in one layout leaves the other's size alone.
 */
#include "kelvanor-desk/telemetry/view_settings_split.hpp"

#include <algorithm>
#include <cmath>

#include "kelvanor-application/records/record_codec.hpp"
#include "telemetry-lib/util/json_value.hpp"

namespace kelvanor::desk {
namespace {

// Design px of the panel's fixed parts.
constexpr float header_height = 48;
constexpr float footer_height = 56;
constexpr float preview_padding = 48;
constexpr float default_settings_width = 520;
constexpr float least_settings_width = 488;
constexpr float least_preview_width = 240;
constexpr float least_preview_area = 128;
constexpr float least_settings_height = 200;
constexpr float divider = 1;

// `value` held to [low, high], where a value that is not a number takes `high` and `low` wins
// over a smaller `high`.
float clamp_size(float value, float low, float high) {
    // std::clamp must not be called with low above high, which a small window can cause here. With
    // a value of 600, a low of 488 and a high of 400, this gives 488.
    if (std::isnan(value))
        value = high;
    return std::max(low, std::min(high, value));
}

// The viewport is in window px and the result in design px: 1500 at unit 1.25 leaves 1460 after
// the margins, which is 1168. The result is at least 1.
float page_width(kui::Size viewport, float unit) {
    return std::max(unit, std::min(1200 * unit, viewport.width - 32 * unit)) / unit;
}

float page_height(kui::Size viewport, float unit) {
    return std::max(unit, viewport.height - 32 * unit) / unit;
}

// Beside needs room for the default settings column and the narrowest preview, and a target
// no more than twice as wide as high.
bool fits_beside(float page_width, float aspect_ratio) {
    // The widths add up to 809, the narrowest page that fits both. A ratio that is NaN fails the
    // comparison and so leads to the below layout.
    return aspect_ratio <= 2 &&
           page_width - default_settings_width - divider - preview_padding >= least_preview_width;
}

}  // namespace

// A size is written in its shortest form, which reads back as the same float.
Json serialize_split_sizes(const SplitSizes& sizes) {
    Json json = Json::object();
    // A size that is not set is written as null, so both keys are present in the object.
    json["beside"] = sizes.beside ? telemetry::json::f32_text_number(*sizes.beside) : Json(nullptr);
    json["below"] = sizes.below ? telemetry::json::f32_text_number(*sizes.below) : Json(nullptr);
    return json;
}

std::expected<SplitSizes, std::string> PersistedForm<SplitSizes>::decode(const Json& value) {
    return application::read_value<application::Record<SplitSizes>>(Json(value));
}

ViewSettingsGeometry view_settings_geometry(kui::Size viewport, float unit, float aspect_ratio,
                                            const SplitSizes& split) {
    ViewSettingsGeometry geometry;
    geometry.page_width = page_width(viewport, unit);
    geometry.page_height = page_height(viewport, unit);
    // A page 768 high leaves a body of 664 after header and footer.
    geometry.body_height = std::max(0.0F, geometry.page_height - header_height - footer_height);
    const float body = geometry.body_height;
    if (!fits_beside(geometry.page_width, aspect_ratio)) {
        geometry.layout = SettingsLayout::below;
        geometry.preview_width = std::max(0.0F, geometry.page_width - preview_padding);
        float area = 0;
        if (split.below) {
            area = *split.below;
        } else {
            // Without a stored size the preview area gets 45% of the body, padding included, or
            // less if the target is flatter. With a body of 664, a preview width of 920 and a
            // ratio of 4, the share is 250.8 and the fitted height 230, so the area is 278.
            const float share = 0.45F * body - preview_padding;
            const float fitted = geometry.preview_width / aspect_ratio;
            area = std::max(0.0F, std::isnan(fitted) ? share : std::min(share, fitted)) +
                   preview_padding;
        }
        // The settings keep 200 unless the preview's own minimum of 128 needs the room: a body of
        // 300 gives the preview 128 and the settings 172.
        geometry.preview_area = clamp_size(area, least_preview_area, body - least_settings_height);
        geometry.preview_height = std::max(0.0F, geometry.preview_area - preview_padding);
        return geometry;
    }
    geometry.layout = SettingsLayout::beside;
    // On a page 968 wide the settings may grow to 679, and the default of 520 leaves 399 for the
    // preview.
    geometry.settings_width =
        clamp_size(split.beside.value_or(default_settings_width), least_settings_width,
                   geometry.page_width - divider - preview_padding - least_preview_width);
    geometry.preview_width =
        std::max(0.0F, geometry.page_width - geometry.settings_width - divider - preview_padding);
    geometry.preview_height = std::max(0.0F, body - preview_padding);
    return geometry;
}

SplitSizes drag_split(SplitSizes split, kui::Size viewport, float unit, float aspect_ratio,
                      kui::Bounds body, kui::Point pointer) {
    const float width = page_width(viewport, unit);
    // This is the test the geometry makes, so the drag changes the size that belongs to the layout
    // on screen.
    if (fits_beside(width, aspect_ratio)) {
        split.beside = clamp_size((pointer.x - body.left()) / unit, least_settings_width,
                                  width - divider - preview_padding - least_preview_width);
    } else {
        const float height = page_height(viewport, unit);
        // The preview lies at the bottom, so its area is measured up from the body's lower edge: a
        // bottom of 700 and a pointer at 400 give 240 at unit 1.25.
        split.below = clamp_size((body.bottom() - pointer.y) / unit, least_preview_area,
                                 height - header_height - footer_height - least_settings_height);
    }
    return split;
}

}  // namespace kelvanor::desk
