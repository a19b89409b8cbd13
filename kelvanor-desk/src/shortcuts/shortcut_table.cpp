/*
 * Defines each shortcut: its stored name, group, default chords per platform, context, search
 * words and action. The table is built once, on first use, and is read-only afterwards; callers
 * reach it whole or by id. Names and group titles are separate arrays indexed by the enum value,
 * so their order has to follow the enums. The order of the table's rows is independent of that,
 * but it sets the order in which bindings are built and in which conflicts are found.
 */
#include "kelvanor-desk/shortcuts/shortcut_table.hpp"

#include <array>

#include "kelvanor-desk/components/application_actions.hpp"
#include "kelvanor-desk/page/page_actions.hpp"
#include "kelvanor-desk/root/root_actions.hpp"
#include "kelvanor-desk/shortcuts/shortcut_actions.hpp"
#include "kelvanor-desk/video/video_actions.hpp"
#include "orsolt-ui/actions/kit_actions.hpp"

namespace kelvanor::desk {
namespace {

using Chords = std::vector<std::string>;
using Words = std::vector<std::string>;
using G = ShortcutGroup;
using I = ShortcutId;

// The position is the numeric value of the ShortcutId, so a name moved on its own would attach
// saved keys to another shortcut. The strings are also the keys of the saved overrides: after a
// rename, an entry saved under the old name is ignored as unknown.
constexpr std::array<std::string_view, shortcut_count> id_names = {
    "general.load_data",
    "general.undo",
    "general.redo",
    "general.settings",
    "laps.highlight_previous",
    "laps.highlight_next",
    "laps.previous_of_outing",
    "laps.next_of_outing",
    "laps.shift_left",
    "laps.shift_right",
    "views.add_plot",
    "views.expand",
    "views.restore",
    "video.previous_frame",
    "video.next_frame",
    "video.play_pause",
    "video.mute",
    "pages.add",
    "pages.remove",
    "pages.cancel_rename",
    "math_editor.save",
    "math_editor.run_preview",
    "math_editor.cancel_preview",
    "math_editor.find",
    "application.hide",
    "application.hide_others",
    "application.minimize_window",
    "application.full_screen",
    "application.quit",
};

// Leaving out inputs is what lets bare keys such as "left" and "space" be defaults without getting
// in the way of typing.
constexpr std::string_view root_outside_inputs = "kelvanor-root && !Input";
constexpr std::string_view lap_cursor_note = "Only works with distance and Laptime cursors";
// Expanding answers wherever the pointer is over a view of the window, but not while a text
// field, a dialog or a popup has the keys.
constexpr std::string_view expand_context =
    "kelvanor-root && !Input && !Dialog && !Sheet && !PopupMenu && !Popover && !Select && "
    "!Combobox || lap-details && !Input && !Sheet && !PopupMenu && !Popover && !Select && "
    "!Combobox";

// The action is shared and const, so copies of a definition refer to the same object.
template <class A>
std::shared_ptr<const kui::Action> action() {
    return std::make_shared<const A>();
}

// Rows write "" for no context. It has to become none here, because context_holds treats none as
// active everywhere but would try to parse an empty string.
std::optional<std::string> text(std::string_view value) {
    return value.empty() ? std::nullopt : std::optional<std::string>(value);
}

// Takes no note; the rows that need one set it on t.back() afterwards.
ShortcutDefinition row(I id, G group, std::string_view context, Chords mac, Chords other,
                       std::string_view description, Words keywords,
                       std::shared_ptr<const kui::Action> act) {
    return ShortcutDefinition{.id = id,
                              .group = group,
                              .mac_defaults = std::move(mac),
                              .other_defaults = std::move(other),
                              .note = std::nullopt,
                              .context = text(context),
                              .description = std::string(description),
                              .keywords = std::move(keywords),
                              .action = std::move(act)};
}

std::vector<ShortcutDefinition> build_table() {
    namespace kit = orsolt::ui;
    std::vector<ShortcutDefinition> t;
    t.reserve(shortcut_count);
    // The Application rows have chords for mac only, so build_shortcut_bindings adds nothing for
    // them by default. read_saved_entry skips this group, and assign_shortcut_chord does not take
    // a chord away from it.
    t.push_back(row(I::ApplicationQuit, G::Application, "", {"cmd-q"}, {}, "Quit Kelvanor", {},
                    action<actions::Quit>()));
    t.push_back(row(I::ApplicationHide, G::Application, "", {"cmd-h"}, {}, "Hide Kelvanor", {},
                    action<actions::HideApp>()));
    t.push_back(row(I::ApplicationHideOthers, G::Application, "", {"alt-cmd-h"}, {}, "Hide others",
                    {}, action<actions::HideOtherApps>()));
    t.push_back(row(I::ApplicationMinimizeWindow, G::Application, "", {"cmd-m"}, {},
                    "Minimize window", {}, action<actions::MinimizeWindow>()));
    t.push_back(row(I::ApplicationFullScreen, G::Application, "", {"ctrl-cmd-f"}, {},
                    "Toggle full screen", {}, action<actions::ToggleFullScreen>()));
    // Has no default on `other`, yet unlike the Application rows it can be given a chord by a
    // saved override.
    t.push_back(row(I::GeneralSettings, G::General, "", {"cmd-,"}, {}, "Settings", {"preferences"},
                    action<actions::OpenSettings>()));
    t.push_back(row(I::LapsHighlightPrevious, G::Laps, root_outside_inputs, {"alt-up"}, {"alt-up"},
                    "Highlight the previous lap", {"active lap", "select"},
                    action<actions::HighlightPreviousLap>()));
    t.push_back(row(I::LapsHighlightNext, G::Laps, root_outside_inputs, {"alt-down"}, {"alt-down"},
                    "Highlight the next lap", {"active lap", "select"},
                    action<actions::HighlightNextLap>()));
    t.push_back(row(I::LapsPreviousOfOuting, G::Laps, root_outside_inputs, {"alt-left"},
                    {"alt-left"}, "Switch the highlighted lap to the previous lap of its outing",
                    {"cycle", "step", "replace"}, action<actions::CycleHighlightedLapPrevious>()));
    t.push_back(row(I::LapsNextOfOuting, G::Laps, root_outside_inputs, {"alt-right"}, {"alt-right"},
                    "Switch the highlighted lap to the next lap of its outing",
                    {"cycle", "step", "replace"}, action<actions::CycleHighlightedLapNext>()));
    t.push_back(row(I::LapsShiftLeft, G::Laps, root_outside_inputs, {"cmd-left"}, {"ctrl-left"},
                    "Move the highlighted lap left", {"offset", "nudge", "shift", "align"},
                    action<actions::OffsetHighlightedLapLeft>()));
    // Applies to the row pushed just before, so the two statements have to stay together.
    t.back().note = std::string(lap_cursor_note);
    t.push_back(row(I::LapsShiftRight, G::Laps, root_outside_inputs, {"cmd-right"}, {"ctrl-right"},
                    "Move the highlighted lap right", {"offset", "nudge", "shift", "align"},
                    action<actions::OffsetHighlightedLapRight>()));
    t.back().note = std::string(lap_cursor_note);
    // Escape is also the default of ViewsRestore, and both contexts hold on the stack
    // kelvanor-root, page-name. Defaults do not pass through the conflict check, which runs only
    // when a chord is assigned.
    t.push_back(row(I::PagesCancelRename, G::Pages, "page-name", {"escape"}, {"escape"},
                    "Cancel renaming a page", {}, action<CancelEdit>()));
    t.push_back(row(I::ViewsAddPlot, G::PlotsAndViews, "telemetry-page", {"cmd-n"}, {"ctrl-n"},
                    "Add a plot", {"new plot", "row"}, action<AddPlot>()));
    t.push_back(row(I::VideoPreviousFrame, G::Video, root_outside_inputs, {"left"}, {"left"},
                    "Previous frame", {"step back", "skip"}, action<actions::SkipBack>()));
    t.push_back(row(I::VideoNextFrame, G::Video, root_outside_inputs, {"right"}, {"right"},
                    "Next frame", {"step forward", "skip"}, action<actions::SkipForward>()));
    // A bare "space" is acceptable because the context leaves out inputs; text_field_refusal would
    // turn it down for a shortcut that can fire there.
    t.push_back(row(I::VideoPlayPause, G::Video, root_outside_inputs, {"space"}, {"space"},
                    "Play or pause", {"playback"}, action<actions::PlayPause>()));
    t.push_back(row(I::ViewsRestore, G::PlotsAndViews, "kelvanor-root", {"escape"}, {"escape"},
                    "Restore the expanded view or leave video fullscreen", {"minimize", "exit"},
                    action<actions::ExitFullscreen>()));
    // With no context this is active in text fields too, so a new chord for it has to pass the
    // text field checks.
    t.push_back(row(I::VideoMute, G::Video, "", {"cmd-shift-m"}, {"ctrl-m"}, "Mute or unmute",
                    {"sound", "audio", "volume"}, action<actions::MuteUnmute>()));
    t.push_back(row(I::MathEditorSave, G::MathEditor, "math-channel-editor", {"cmd-s"}, {"ctrl-s"},
                    "Save", {"script"}, action<math_channel_editor::SaveScript>()));
    // The first chord is the primary one, which is displayed and compared with overrides; "cmd-r"
    // is effective only while no override exists.
    t.push_back(row(I::MathEditorRunPreview, G::MathEditor, "math-channel-editor", {"f5", "cmd-r"},
                    {"f5"}, "Run preview", {"script"}, action<math_channel_editor::RunPreview>()));
    t.push_back(row(I::MathEditorCancelPreview, G::MathEditor, "math-channel-editor", {"shift-f5"},
                    {"shift-f5"}, "Cancel preview", {"script", "stop"},
                    action<math_channel_editor::CancelPreview>()));
    // The context is any text field, not just the editor's, so this overlaps every shortcut that
    // is active in one of the sample stacks with "Input".
    t.push_back(row(I::MathEditorFind, G::MathEditor, "Input", {"cmd-f"}, {"ctrl-f"},
                    "Find and replace", {"search", "script"}, action<kit::input::Search>()));
    t.push_back(row(I::GeneralLoadData, G::General, "kelvanor-root", {"cmd-o"}, {"ctrl-o"},
                    "Load data", {"open", "file", "outing", "import"},
                    action<root::LoadTelemetry>()));
    t.push_back(row(I::PagesAdd, G::Pages, "", {"cmd-t"}, {"ctrl-t"}, "Add a page",
                    {"new page", "tab"}, action<root::AddTelemetryPage>()));
    t.push_back(row(I::PagesRemove, G::Pages, "", {"cmd-w"}, {"ctrl-w"}, "Remove the page",
                    {"close page", "delete", "tab"}, action<root::RemoveTelemetryPage>()));
    // Uses the kit's own undo action with no context. text_field_takes skips bindings of an equal
    // action, so a text field's own undo key does not block that chord here.
    t.push_back(row(I::GeneralUndo, G::General, "", {"cmd-z"}, {"ctrl-z"}, "Undo", {},
                    action<kit::input::Undo>()));
    // On `other` both chords work until an override is stored, and then only the stored one does.
    t.push_back(row(I::GeneralRedo, G::General, "", {"cmd-shift-z"}, {"ctrl-shift-z", "ctrl-y"},
                    "Redo", {}, action<kit::input::Redo>()));
    // A single letter can be the key because both halves of the context leave out "Input", so
    // can_fire_in_text_field is false.
    t.push_back(
        row(I::ViewsExpand, G::PlotsAndViews, expand_context, {"f"}, {"f"},
            "Expand the view under the pointer",
            {"maximize", "maximise", "fullscreen", "enlarge", "lap details", "outings", "video"},
            action<ToggleExpandedView>()));
    return t;
}

}  // namespace

// Dereferences the action, so a definition must have one; build_table gives one to every row.
// Without a context the binding is created with none.
kui::KeyBinding ShortcutDefinition::make_binding(std::string_view chord) const {
    return kui::key_binding(chord, *action,
                            context ? std::optional<std::string_view>(*context) : std::nullopt);
}

// The vector is never changed after it is built, so references and pointers into it, such as the
// one `conflicting` returns, stay valid while the program runs.
const std::vector<ShortcutDefinition>& shortcut_table() {
    static const std::vector<ShortcutDefinition> table = build_table();
    return table;
}

const ShortcutDefinition& shortcut_definition(ShortcutId id) {
    for (const ShortcutDefinition& definition : shortcut_table())
        if (definition.id == id)
            return definition;
    return shortcut_table().front();  // every id has a row
}

// Indexes without a bounds check, so the id has to be a real enumerator below shortcut_count.
std::string_view shortcut_id_name(ShortcutId id) {
    return id_names[static_cast<std::size_t>(id)];
}

// The reverse of shortcut_id_name, by exact comparison: "general.undo" is found at index 1 and
// becomes the id with value 1. Text from a saved document may be unknown, hence the optional
// result.
std::optional<ShortcutId> shortcut_id_from_name(std::string_view name) {
    for (std::size_t index = 0; index < id_names.size(); ++index)
        if (id_names[index] == name)
            return static_cast<ShortcutId>(index);
    return std::nullopt;
}

std::string_view shortcut_group_title(ShortcutGroup group) {
    // In the order of the ShortcutGroup values; a group added in the middle of the enum needs its
    // title at the same position.
    static constexpr std::array<std::string_view, 8> titles = {
        "General", "Laps",  "Plots and views", "Mouse in plots",
        "Video",   "Pages", "Math editor",     "Application"};
    return titles[static_cast<std::size_t>(group)];
}

}  // namespace kelvanor::desk
