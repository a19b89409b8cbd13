#include "kelvanor-desk/files_panel/channel_mapping_columns.hpp"

#include <algorithm>

namespace kelvanor::desk {

namespace {

// A select's text, its field room and the two paddings beside them, never below its least width.
float select_column(float text, float field_rems, float least_rems, float rem) {
    return std::max(least_rems * rem, text + field_rems * rem + 2.0F / 7 * rem + 1.0F / 7 * rem);
}

}  // namespace

ChannelMappingColumns channel_mapping_columns(const ChannelMappingTexts& texts, float rem) {
    ChannelMappingColumns columns{.rem = rem};
    columns.channel = select_column(texts.channel, texts.field_rems, 100.0F / 7, rem);
    if (texts.unit)
        columns.unit = select_column(*texts.unit, texts.field_rems, 66.0F / 7, rem);
    const float selects =
        texts.unit ? columns.channel + 4.0F / 7 * rem + columns.unit : columns.channel;
    columns.label = std::max(10.0F * rem, texts.label + 1.0F / 7 * rem);
    columns.total = std::max(410.0F / 7 * rem, columns.label + selects + 33.0F / 7 * rem);
    return columns;
}

}  // namespace kelvanor::desk
