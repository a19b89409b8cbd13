#pragma once
// The look of a row drop target while a payload it takes is over it: the highlight background,
// and a 2-pixel accent line along the edge where the row would land.

#include "ui-framework/div.hpp"

namespace kelvanor::desk {

enum class DropEdge { none, top, bottom, left, right };

kui::StyleModifier drop_indicator(DropEdge edge);

}  // namespace kelvanor::desk
