// Closing the scripts window without losing what its editor holds: a close the person asks for
// while the editor has unsaved edits (or a save in flight) keeps the window open and asks "Save
// changes to this script?"; a quit of the program asks the same, without a way back, and waits.

#include "scripts_window/scripts_window_closing.hpp"
#include "kelvanor-desk/scripts_window/scripts_window.hpp"

#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

// The editor the open scripts window shows, when it shows one that still owes its edits.
std::optional<kui::Entity<MathChannelEditor>> editor_holding_edits(const kui::App& app) {
    const auto* open = app.try_global<MathChannelManagerWindow>();
    if (!open || !open->manager)
        return std::nullopt;
    const auto manager = open->manager->upgrade();
    if (!manager || !app.read(*manager).editor)
        return std::nullopt;
    const auto editor = *app.read(*manager).editor;
    const MathChannelEditor& state = app.read(editor);
    if (!state.dirty && !state.saving)
        return std::nullopt;
    return editor;
}

}  // namespace

void keep_scripts_window_for_unsaved_edits(kui::Window& window) {
    window.on_close_request([](kui::Window& w, kui::App& app) {
        const auto editor = editor_holding_edits(app);
        if (!editor)
            return true;
        // The window closes once the editor has left; a save in flight asks nothing and the
        // window simply stays.
        app.update(*editor, [&](MathChannelEditor& e, kui::Context<MathChannelEditor>& cx) {
            e.request_leave({.kind = LeaveTarget::Kind::close_window}, true, w, cx);
        });
        return false;
    });
}

void close_scripts_window(kui::App& app) {
    const auto* open = app.try_global<MathChannelManagerWindow>();
    if (!open || !open->window)
        return;
    (void)app.update_window(*open->window, [](kui::Window& w, kui::App&) { w.remove_window(); });
}

std::optional<kui::WindowHandle> close_scripts_window_for_quit(kui::App& app) {
    const auto* open = app.try_global<MathChannelManagerWindow>();
    if (!open || !open->window)
        return std::nullopt;
    const kui::WindowHandle handle = *open->window;
    if (const auto editor = editor_holding_edits(app)) {
        const auto asked = app.update_window(handle, [&](kui::Window& w, kui::App& a) {
            w.activate();  // the question is where the person looks
            a.update(*editor, [&](MathChannelEditor& e, kui::Context<MathChannelEditor>& cx) {
                // A save in flight takes the window along once it has written what the editor
                // shows; the leave prompt asks nothing while a save runs.
                if (e.saving && !e.prompt_open)
                    e.pending_leave = LeaveTarget{.kind = LeaveTarget::Kind::close_window};
                else
                    e.request_leave({.kind = LeaveTarget::Kind::close_window}, false, w, cx);
            });
        });
        if (asked)
            return handle;
    }
    close_scripts_window(app);
    app.set_global(MathChannelManagerWindow{});
    return std::nullopt;
}

void quit_after_scripts_window(kui::App& app) {
    const auto held = close_scripts_window_for_quit(app);
    if (!held) {
        app.quit();
        return;
    }
    // The program ends once the scripts window has closed; the other windows close now, so that
    // the question stands alone.
    (void)app.update_window(*held, [](kui::Window& w, kui::App&) {
        w.on_close([](kui::Window&, kui::App& a) { a.quit(); });
    });
    for (const kui::WindowHandle other : app.windows())
        if (other != *held)
            (void)app.update_window(other, [](kui::Window& w, kui::App&) { w.remove_window(); });
}

}  // namespace kelvanor::desk
