#pragma once
// The program's fixed table of 29 named keyboard shortcuts: each runs one action, has default
// chords for the two platform families, an optional key context predicate in which it is
// active, a description and search words for the shortcut editor. The row order is the order
// in which bindings are made and conflicts are searched.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui-framework/action.hpp"
#include "ui-framework/key_binding.hpp"

namespace kelvanor::desk {

// The program on Linux and Windows works with `other`; the `mac` chords are kept and persisted
// unchanged.
enum class ShortcutPlatform : std::uint8_t { mac, other };

enum class ShortcutGroup : std::uint8_t {
    General,
    Laps,
    PlotsAndViews,
    MouseInPlots,
    Video,
    Pages,
    MathEditor,
    Application
};

enum class ShortcutId : std::uint8_t {
    GeneralLoadData,
    GeneralUndo,
    GeneralRedo,
    GeneralSettings,
    LapsHighlightPrevious,
    LapsHighlightNext,
    LapsPreviousOfOuting,
    LapsNextOfOuting,
    LapsShiftLeft,
    LapsShiftRight,
    ViewsAddPlot,
    ViewsExpand,
    ViewsRestore,
    VideoPreviousFrame,
    VideoNextFrame,
    VideoPlayPause,
    VideoMute,
    PagesAdd,
    PagesRemove,
    PagesCancelRename,
    MathEditorSave,
    MathEditorRunPreview,
    MathEditorCancelPreview,
    MathEditorFind,
    ApplicationHide,
    ApplicationHideOthers,
    ApplicationMinimizeWindow,
    ApplicationFullScreen,
    ApplicationQuit,
};
inline constexpr std::size_t shortcut_count = 29;

struct ShortcutDefinition {
    ShortcutId id;
    ShortcutGroup group;
    std::vector<std::string> mac_defaults;
    std::vector<std::string> other_defaults;
    std::optional<std::string> note;
    // A key context predicate; none: active everywhere.
    std::optional<std::string> context;
    std::string description;
    std::vector<std::string> keywords;
    std::shared_ptr<const kui::Action> action;

    const std::vector<std::string>& defaults(ShortcutPlatform platform) const {
        return platform == ShortcutPlatform::mac ? mac_defaults : other_defaults;
    }
    // The binding of the action to the chord in the shortcut's context; a chord that passed
    // normalize_chord (or a table default) always binds.
    kui::KeyBinding make_binding(std::string_view chord) const;
};

// The 29 rows in table order.
const std::vector<ShortcutDefinition>& shortcut_table();
const ShortcutDefinition& shortcut_definition(ShortcutId id);
// The dotted id text, "general.load_data" ...
std::string_view shortcut_id_name(ShortcutId id);
std::optional<ShortcutId> shortcut_id_from_name(std::string_view name);
// The section title the shortcut editor shows, "Plots and views" ...
std::string_view shortcut_group_title(ShortcutGroup group);

}  // namespace kelvanor::desk
