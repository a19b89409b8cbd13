#pragma once
// The kit's turning loader: an icon drawn at the spinner's size and colour, one full turn every
// 0.8 s, each turn eased in and out (slow at its start and end, fastest halfway).

#include "orsolt-ui/icon/icon.hpp"

#include "orsolt-ui/icon/icon_name.hpp"
#include "ui-framework/animation.hpp"
#include "ui-framework/element.hpp"

#include <chrono>
#include <optional>

namespace orsolt::ui {

inline constexpr std::chrono::milliseconds spinner_turn{800};
inline constexpr IconName::Value spinner_default_icon = IconName::loader;

struct Spinner {
    Icon icon{IconName::path(spinner_default_icon)};
    SizeStep size = SizeStep::medium();
    std::optional<kui::Hsla> color;
    kui::Duration speed = spinner_turn;  // one full turn
    kui::Easing easing = kui::ease_in_out;

    // The icon's own size gives way to the spinner's; its colour only to a colour of the spinner.
    kui::AnyElement render(kui::Window& window, kui::App& app) &&;
};

}  // namespace orsolt::ui
