#pragma once
// The column widths of the channel mapping rows, from the widest texts each column shows at the
// window's rem size: every width in pixels, kept with the rem size it was measured at.

#include <optional>

namespace kelvanor::desk {

struct ChannelMappingColumns {
    float rem = 0.0F;
    float label = 0.0F;
    float channel = 0.0F;
    float unit = 0.0F;  // 0 when the file's units are not chosen
    float total = 0.0F;
};

// The widest texts in pixels; `unit` is absent when units are not chosen. `field_rems` is a
// select's own room beside its text (padding, action inset and icon tile), in rems.
struct ChannelMappingTexts {
    float label = 0.0F;
    float channel = 0.0F;
    std::optional<float> unit{};
    float field_rems = 0.0F;
};

ChannelMappingColumns channel_mapping_columns(const ChannelMappingTexts& texts, float rem);

}  // namespace kelvanor::desk
