#pragma once
// How the view settings panel divides its body between the settings and the preview of its
// target: below (the preview under the settings) on narrow windows or wide targets, beside
// otherwise, with the split the user dragged. A dragged split carries over to the next panel
// and is kept under "view-settings-split"; a stored size is clamped where it is used, so a size
// stored for a larger window never breaks the layout.
//
// Lengths are design px (a root size of 14); `unit` is the window's rem size / 14.

#include <optional>
#include <string_view>

#include "kelvanor-application/records/layout/split_sizes.hpp"
#include "kelvanor-desk-model/persistence/persisted_form.hpp"
#include "ui-framework/geometry.hpp"

namespace kelvanor::desk {

// `beside`: width of the settings column beside the preview; `below`: height of the preview
// area under the settings.
using SplitSizes = application::records::layout::SplitSizes;

inline constexpr std::string_view view_settings_split_key = "view-settings-split";

// {"beside": number or null, "below": number or null}, both keys always written.
Json serialize_split_sizes(const SplitSizes& sizes);

template <>
struct PersistedForm<SplitSizes> {
    // Read by its record: a missing key or null is none, other keys are passed over, and the
    // two sizes may come as an array in their order.
    static std::expected<SplitSizes, std::string> decode(const Json& value);
    static Json encode(const SplitSizes& value) { return serialize_split_sizes(value); }
};

enum class SettingsLayout { below, beside };

struct ViewSettingsGeometry {
    SettingsLayout layout = SettingsLayout::below;
    float page_width = 0;
    float page_height = 0;
    float body_height = 0;
    float settings_width = 0;  // beside only
    float preview_area = 0;    // below only: the preview row's height
    float preview_width = 0;
    float preview_height = 0;
};

// The panel for a window viewport of `viewport` window px.
ViewSettingsGeometry view_settings_geometry(kui::Size viewport, float unit, float aspect_ratio,
                                            const SplitSizes& split);

// The split after a drag move of the split line to `pointer` over the body (window px).
SplitSizes drag_split(SplitSizes split, kui::Size viewport, float unit, float aspect_ratio,
                      kui::Bounds body, kui::Point pointer);

}  // namespace kelvanor::desk
