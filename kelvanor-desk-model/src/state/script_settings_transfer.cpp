/*
 * Carries script settings out to a file and back in, from the file dialog to the closing notice.
 * Both directions ask for a path, do the file work on a background thread, and return to the UI
 * thread before they touch the app's state or show a notice. An export writes the document
 * captured before its dialog opened, while an import is laid over the settings current when the
 * file has been read. An empty choice ends either one silently.
 */
#include "kelvanor-desk-model/state/script_settings_transfer.hpp"

#include "kelvanor-desk-model/state/last_used_folders.hpp"
#include "kelvanor-desk-model/state/script_settings_file.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"

namespace kelvanor::desk {
namespace {

// Both dialogs start from the same remembered folder, so an import opens where the last export was
// written.
FileDialogRequest script_settings_dialog(std::string title, bool save, const kui::App& app) {
    return {.title = std::move(title),
            .filter_name = "Script settings (.json)",
            .extensions = {"json"},
            .multiple = false,
            .start_folder = LastUsedFolders::get(app, LastUsedFolderKind::Settings),
            .save = save,
            .suggested_name = save ? std::string(default_script_settings_file_name) : ""};
}

// Runs `work` off the UI thread and hands its result to `done` on the UI thread.
template <class Result>
void off_the_ui_thread(kui::App& app, std::function<Result()> work,
                       std::function<void(Result, kui::App&)> done) {
    // A plain pointer does not keep the app alive, so the app has to outlast both the background
    // work and the call posted back.
    kui::App* owner = &app;
    app.background().run([owner, work = std::move(work), done = std::move(done)] {
        // Runs on a background thread, so `work` must not touch the app. The callers here give it
        // copies of a path and a document and nothing else.
        Result result = work();
        owner->foreground().post(
            [owner, result = std::move(result), done] { done(result, *owner); });
    });
}

// The current values with every imported one over them.
std::expected<std::size_t, std::string> merge_imported(const ScriptSettings& imported,
                                                       kui::App& app) {
    // Read here, after the file work, so settings changed while the dialog was open or the file
    // was loading are kept unless the file names them too.
    ScriptSettings merged = *script_settings_snapshot(app);
    for (const auto& [name, value] : imported)
        merged.insert_or_assign(name, value);
    // The store validates the merged set, not just the imported part. A file that is within the
    // limit on its own can therefore be refused when its new names push the total over it.
    auto applied =
        app.update(app.global<ScriptSettingsEntity>().entity,
                   [&](ScriptSettingsStore& store, kui::Context<ScriptSettingsStore>& cx) {
                       // Moving from a captured reference works because update hands back the
                       // callback's result, so the callback has finished before `merged` goes out
                       // of scope.
                       return store.replace_values(std::move(merged), cx);
                   });
    if (!applied)
        return std::unexpected(applied.error());
    // Counts the settings in the file, not the ones that changed: a file of 3 settings, 2 of them
    // already in place, reports 3, and so does one that changes nothing.
    return imported.size();
}

}  // namespace

FileDialogRequest script_settings_export_dialog(const kui::App& app) {
    return script_settings_dialog("Export Script Settings", true, app);
}

FileDialogRequest script_settings_import_dialog(const kui::App& app) {
    return script_settings_dialog("Import Script Settings", false, app);
}

void export_script_settings(kui::WindowHandle window, kui::App& app, TransferNotices notices) {
    // The settings as they are now, not when the dialog is answered.
    application::Json document = script_settings_document(*script_settings_snapshot(app));
    kui::App* owner = &app;
    auto answered = [owner, window, document = std::move(document),
                     notices = std::move(notices)](std::vector<std::filesystem::path> chosen) {
        if (chosen.empty())
            return;
        const std::filesystem::path path = chosen.front();
        // The job gets its own copies of the path and document, since this callback returns before
        // the file is written.
        off_the_ui_thread<std::expected<void, std::string>>(
            *owner, [path, document] { return write_script_settings_file(path, document); },
            [window, path, notices](std::expected<void, std::string> written, kui::App& app) {
                if (!written) {
                    notices.error(window, app,
                                  "Could not export script settings: " + written.error());
                    return;
                }
                // Reached only after a successful write, so a folder that could not be written to
                // is not remembered by an export.
                LastUsedFolders::remember(app, LastUsedFolderKind::Settings, path);
                notices.success(window, app, "Exported script settings to " + path.string() + ".");
            });
    };
    choose_files(script_settings_export_dialog(app), std::move(answered), app);
}

void import_script_settings(kui::WindowHandle window, kui::App& app, TransferNotices notices) {
    kui::App* owner = &app;
    auto answered = [owner, window,
                     notices = std::move(notices)](std::vector<std::filesystem::path> chosen) {
        if (chosen.empty())
            return;
        const std::filesystem::path path = chosen.front();
        // Reading also parses and validates, so a malformed file is reported here and leaves the
        // current settings as they are.
        off_the_ui_thread<std::expected<ScriptSettings, std::string>>(
            *owner, [path] { return read_script_settings_file(path); },
            [window, path, notices](std::expected<ScriptSettings, std::string> read,
                                    kui::App& app) {
                if (!read) {
                    notices.error(window, app, "Could not import script settings: " + read.error());
                    return;
                }
                // A file that was read is remembered even when the store refuses the merge: the
                // user goes back to that folder to pick a smaller file.
                LastUsedFolders::remember(app, LastUsedFolderKind::Settings, path);
                std::expected<std::size_t, std::string> merged = merge_imported(*read, app);
                if (!merged) {
                    notices.error(window, app,
                                  "Could not import script settings: " + merged.error());
                    return;
                }
                notices.success(window, app,
                                "Imported " + std::to_string(*merged) + " script settings.");
            });
    };
    choose_files(script_settings_import_dialog(app), std::move(answered), app);
}

}  // namespace kelvanor::desk
