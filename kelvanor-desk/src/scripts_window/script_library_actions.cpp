/*
 * Imports scripts into the library and deletes them, on request from a window. File edits and
 * digests run on the background executor, while foreground tasks await them and then rescan the
 * registry, so the window shows what is really on disk. Deletion passes through three steps: the
 * script's text is captured and digested, the usage text is fetched and put in a warning dialog,
 * and only its confirming button starts the edit. The text captured in the first step is carried
 * through to the last. Tasks hold a window handle, not the window, since it may close while they
 * wait.
 */
#include "kelvanor-desk/scripts_window/script_library_actions.hpp"

#include <fmt/format.h>

#include "kelvanor-application/scripts/library_paths.hpp"
#include "kelvanor-desk-model/math_channels/library_edits.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/file_dialogs.hpp"
#include "kelvanor-desk-model/state/last_used_folders.hpp"
#include "kelvanor-desk/bridge/workspace_areas.hpp"
#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/dialogs/warning_detail.hpp"
#include "kelvanor-desk/root/error_notification.hpp"
#include "orsolt-ui/root/root.hpp"
#include "telemetry-lib/util/log.hpp"
#include "ui-framework/task.hpp"

namespace kelvanor::desk {
namespace {

namespace kit = orsolt::ui;

// A usage text that is still being prepared is asked for again after a pause, this many times in
// all.
constexpr int usage_query_tries = 20;
// The first query needs no pause before it, so 20 tries leave 19 pauses: a query that stays busy
// holds the user up for about 1.9 s, plus the time the queries take.
constexpr auto usage_query_pause = std::chrono::milliseconds(100);

std::filesystem::path library_root(const kui::App& app) {
    return app.global<MathChannelRegistryEntity>().entity.read(app).root;
}

// Returns shared ownership, so the script stays readable even if a rescan replaces the list. Null
// entries are skipped, and a path with no entry gives nullptr.
std::shared_ptr<const LibraryScript> listed(const std::string& path, const kui::App& app) {
    for (const auto& script : *app.global<MathChannelRegistryEntity>().entity.read(app).scripts)
        if (script && script->file_name == path)
            return script;
    return nullptr;
}

void delete_confirmed(std::string path, std::string base_text, kui::WindowHandle handle,
                      kui::App& app) {
    app.foreground()
        .spawn([root = library_root(app), path = std::move(path), base = std::move(base_text),
                handle, &app]() -> kui::Task<void> {
            // The job gets its own copies, because it runs on another thread while the surrounding
            // task is suspended.
            auto deleting = app.background().spawn([root, path, base] {
                const std::vector<std::uint8_t> bytes(base.begin(), base.end());
                // Empty content is what makes this edit a deletion. The expected version is the
                // digest of the text captured when the user asked, not of the file as it is now,
                // so the edit names exactly the text the warning was about.
                return apply_library_edit({.root = root,
                                           .file_name = path,
                                           .expected_version = application::sha256_hex(bytes),
                                           .content = std::nullopt,
                                           .history_label = fmt::format("Delete {}", path)});
            });
            auto deleted = co_await deleting;
            // The rescan comes before the result is looked at, so the list is brought up to date
            // after a failed deletion too.
            MathChannelRegistry::rescan(app);
            if (!deleted) {
                // The log names the failed step; the person who asked reads the reason alone.
                telemetry::module_logger("kelvanor_desk::globals::math_channels")
                    ->error("Cannot delete script: {}", deleted.error().message);
                // The failure is logged already: a window closed meanwhile takes no notification
                // and needs no record of its own.
                (void)app.update_window(handle, [&](kui::Window& window, kui::App& a) {
                    root::show_error_notification(window, a, deleted.error().message);
                });
            }
            // A deletion that succeeded shows itself: the script leaves the library's list.
        })
        .detach();
}

// Asks "Delete script?" as a warning, with the usage text as detail; only "Delete" deletes.
void ask_to_delete(std::string path, std::string base, std::string detail, kui::Window& window,
                   kui::App& app) {
    open_form_dialog(
        [path = std::move(path), base = std::move(base), detail = std::move(detail)](kui::Window&,
                                                                                     kui::App&) {
            DialogForm form;
            form.title = delete_script_title;
            form.children.push_back(warning_detail(detail));
            // Names the Delete button below by its id; the two strings have to change together.
            form.confirm_id = "delete-script";
            form.footer.push_back(
                DialogButton{.id = "cancel-delete-script",
                             .label = "Cancel",
                             .on_click = [](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                                 kit::close_top_dialog(w, a);
                             }});
            form.footer.push_back(DialogButton{
                .id = "delete-script",
                .label = "Delete",
                .style = ButtonKind::destructive,
                .on_click = [path, base](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                    // The dialog goes first, because the deletion only starts here and finishes
                    // later; a failure is then reported as a notification on the same window.
                    kit::close_top_dialog(w, a);
                    delete_confirmed(path, base, w.handle(), a);
                }});
            return form;
        },
        window, app);
}

}  // namespace

void choose_script_to_import(kui::Window& window, kui::App& app) {
    FileDialogRequest request{
        .title = "Import Script", .filter_name = "Luau script", .extensions = {"luau", "lua"}};
    // The remembered folder is optional state: without that global the dialog opens with no start
    // folder, and the choice is not remembered further down.
    if (app.has_global<LastUsedFolders>())
        request.start_folder = LastUsedFolders::get(app, LastUsedFolderKind::MathChannel);
    choose_files(
        request,
        [handle = window.handle(), &app](std::vector<std::filesystem::path> chosen) {
            // The answer comes after this function has returned, which is why the callback holds a
            // handle and the app. Of several chosen paths only the first is imported.
            if (chosen.empty())
                return;  // cancelled
            if (app.has_global<LastUsedFolders>())
                LastUsedFolders::remember(app, LastUsedFolderKind::MathChannel, chosen.front());
            import_library_script(chosen.front(), handle, app);
        },
        app);
}

// Returns at once; the outcome reaches the user only as a notification. The library root is read
// here, before the task starts, so the background job never touches the app's state.
void import_library_script(std::filesystem::path chosen, kui::WindowHandle window, kui::App& app) {
    app.foreground()
        .spawn([root = library_root(app), chosen = std::move(chosen), window,
                &app]() -> kui::Task<void> {
            auto importing = app.background().spawn(
                [root, chosen] { return import_library_script_file(root, chosen); });
            auto imported = co_await importing;
            MathChannelRegistry::rescan(app);
            if (!imported) {
                root::show_error_notification(window, app, imported.error());
                co_return;
            }
            root::show_success_notification(window, app, "Imported " + *imported);
        })
        .detach();
}

void delete_library_script(std::string path, kui::Window& window, kui::App& app) {
    // A path that is no longer in the library ends the request silently, with no dialog and no
    // message.
    const auto script = listed(path, app);
    if (!script)
        return;
    std::string base = script->source ? *script->source : std::string();
    app.foreground()
        .spawn([path = std::move(path), base = std::move(base), handle = window.handle(),
                &app]() -> kui::Task<void> {
            // Hashing takes time in proportion to the text, so it is kept off the UI thread. The
            // digest tells the usage query which version of the script is meant.
            auto digesting = app.background().spawn([base] {
                return application::sha256_hex(std::vector<std::uint8_t>(base.begin(), base.end()));
            });
            const std::string digest = co_await digesting;
            auto asking = script_delete_confirmation(app, path, digest);
            auto detail = co_await asking;
            // The usages are counted by the walk that follows each workspace change: one that
            // has not landed yet is waited for a little.
            for (int asked = 1; !detail && detail.error().code == application::ErrorCode::busy &&
                                asked < usage_query_tries;
                 ++asked) {
                // Only a busy answer leads here; any other error ends the loop at once. The
                // counter starts at 1 because the query above was the first try. If the last try
                // is still busy, its message is shown like any other error and no dialog opens.
                co_await app.foreground().timer(usage_query_pause);
                auto asking_again = script_delete_confirmation(app, path, digest);
                detail = co_await asking_again;
            }
            if (!detail) {
                root::show_error_notification(handle, app, detail.error().message);
                co_return;
            }
            (void)app.update_window(handle, [&](kui::Window& w, kui::App& a) {
                ask_to_delete(path, base, std::move(*detail), w, a);
            });
        })
        .detach();
}

}  // namespace kelvanor::desk
