#pragma once
// The room between the parts of a text input (its prefix, text and suffix, and the buttons of
// its suffix): sevenths of the root size that grow with the control's size.

#include "orsolt-ui/styled/size_step.hpp"

#include "ui-framework/length.hpp"

namespace orsolt::ui {

// 2/7 rem for a small input, 4/7 for a large one and 3/7 for every other size (4, 8 and 6 px
// at the 14 px root).
inline kui::DefiniteLength input_gap(SizeStep size) {
    const float sevenths = size.kind == SizeStep::Kind::small   ? 2.f
                           : size.kind == SizeStep::Kind::large ? 4.f
                                                                : 3.f;
    return kui::rems(sevenths / 7);
}

}  // namespace orsolt::ui
