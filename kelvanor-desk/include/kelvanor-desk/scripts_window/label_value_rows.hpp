#pragma once
// Rows of label and value pairs, as the script preview lists the figures of a result: the label
// at the left edge in the given colour, the value at the right edge in the surrounding colour,
// at least 12 px apart. The caller stacks the rows in a container of its own.

#include "ui-framework/color.hpp"
#include "ui-framework/element.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvanor::desk {

using LabelValuePair = std::pair<std::string_view, std::string>;

std::vector<kui::AnyElement> render_label_value_rows(const std::vector<LabelValuePair>& pairs,
                                                     const kui::Hsla& label_color);

}  // namespace kelvanor::desk
