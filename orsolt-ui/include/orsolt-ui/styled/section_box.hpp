#pragma once
// Boxed sections of settings panels and editors: a bordered container on the visualization
// panel colour, headed by a short title.

#include "ui-framework/app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/shared_string.hpp"

namespace orsolt::ui {

// A full-width vertical stack, padded 8 px, with a 1 px border in the theme's border colour;
// the caller adds the children.
kui::Div section_box(const kui::App& app);

// The section's heading: role L1 at weight 500, in the active set's `foreground`.
kui::Div section_title(kui::SharedString text);

inline constexpr int section_title_weight = 500;

}  // namespace orsolt::ui
