#include "orsolt-ui/icon/icon_name.hpp"

#include <array>

namespace orsolt::ui {
namespace {

// Indexed by the enumerator's value.
constexpr std::array<const char*, IconName::count> icon_paths = {
    "icons/arrow-down.svg",
    "icons/arrow-left.svg",
    "icons/arrow-right.svg",
    "icons/arrow-up.svg",
    "icons/asterisk.svg",
    "icons/calendar.svg",
    "icons/case-sensitive.svg",
    "icons/check.svg",
    "icons/figma-chevron-down.svg",
    "icons/figma-chevron-left.svg",
    "icons/figma-chevron-right.svg",
    "icons/circle-check.svg",
    "icons/circle-x.svg",
    "icons/figma-close.svg",
    "icons/copy.svg",
    "icons/figma-ellipsis.svg",
    "icons/external-link.svg",
    "icons/eye.svg",
    "icons/eye-off.svg",
    "icons/github.svg",
    "icons/inbox.svg",
    "icons/info.svg",
    "icons/inspector.svg",
    "icons/loader.svg",
    "icons/figma-map.svg",
    "icons/figma-maximize.svg",
    "icons/minimize-inward.svg",
    "icons/minus.svg",
    "icons/panel-left-close.svg",
    "icons/panel-left-open.svg",
    "icons/panel-right-close.svg",
    "icons/panel-right-open.svg",
    "icons/figma-plus.svg",
    "icons/pop-out.svg",
    "icons/redo-2.svg",
    "icons/replace.svg",
    "icons/rotate-cw.svg",
    "icons/save.svg",
    "icons/figma-search.svg",
    "icons/figma-settings.svg",
    "icons/square.svg",
    "icons/triangle-alert.svg",
    "icons/undo-2.svg",
    "icons/user.svg",
    "icons/window-close.svg",
    "icons/window-maximize.svg",
    "icons/window-minimize.svg",
    "icons/window-restore.svg",
    "icons/wrap-text.svg",
    "icons/figma-zoom-in.svg",
    "icons/figma-zoom-out.svg",
};

}  // namespace

kui::SharedString IconName::path(Value icon) {
    // Made once, so every caller shares the same text.
    static const std::array<kui::SharedString, count> shared = [] {
        std::array<kui::SharedString, count> texts;
        for (std::size_t i = 0; i < count; ++i)
            texts[i] = kui::SharedString(icon_paths[i]);
        return texts;
    }();
    return shared[icon];
}

}  // namespace orsolt::ui
