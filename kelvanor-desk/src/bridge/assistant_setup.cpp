/*
 * Runs the install, repair or removal of an assistant's plugin and reports the outcome as a
 * notification. A click leads to `start_assistant_setup`, which marks the family as running,
 * gathers the folders and spawns a foreground coroutine. That coroutine does the plugin work on a
 * background task, shows the outcome and clears the mark. The running set in the AssistantSetupUi
 * global is the shared state: it blocks a second setup for the same family and drives the button
 * label and the menu.
 */
#include "kelvanor-desk/bridge/assistant_setup.hpp"

#include <fmt/format.h>

#include "kelvanor-application/assistants/plugin_folders.hpp"
#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-platform/program_launch.hpp"
#include "orsolt-ui/root/root.hpp"
#include "telemetry-lib/util/log.hpp"
#include "telemetry-lib/util/utf8.hpp"
#include "ui-framework/task.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using orsolt::ui::Notification;
using orsolt::ui::NotificationKind;

// What one setup carries through its coroutine. When `prerequisites_failed` is set, only the
// client in `request` is filled in, and no plugin work may start from it.
struct SetupRun {
    AssistantFamily family;
    bool remove = false;
    kui::WindowHandle window;
    CliSetupRequest request;
    std::optional<ApplicationError> prerequisites_failed;
};

// The first `limit` characters of the text: a cut never falls inside a UTF-8 sequence, so a
// message in any script shows as many letters as one in plain ASCII.
std::string_view first_characters(std::string_view text, std::size_t limit) {
    // Counts the bytes that start a character and cuts just before the one that would exceed the
    // limit. For "añb" (bytes 61 C3 B1 62) with limit 2, the count reaches 2 at C3, B1 is skipped,
    // and 62 ends the text after three bytes, giving "añ". A text within the limit comes back
    // whole. The result is a view, so the source text must outlive it.
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A continuation byte (10xxxxxx) belongs to the character before it.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && characters++ == limit)
            return text.substr(0, i);
    }
    return text;
}

// The key joins a type with the family's key, so every outcome for one family carries the same key
// while the two families never share one.
Notification keyed(AssistantFamily family) {
    return Notification::make().with_key(typeid(AssistantSetupNotification),
                                         std::string(assistant_setup_key(family)));
}

void show(kui::WindowHandle window, Notification note, kui::App& app) {
    (void)app.update_window(window, [&](kui::Window& w, kui::App& a) {
        orsolt::ui::Root::update(
            w, a,
            [&](orsolt::ui::Root& kit_root, kui::Window& in, kui::Context<orsolt::ui::Root>& cx) {
                kit_root.push_notification(std::move(note), in, cx);
            });
    });  // a window closed meanwhile shows nothing
}

// Adds or removes the family's mark, making the global on first use. The refresh at the end is
// what lets labels and menus that read the mark change on screen.
void set_running(kui::App& app, AssistantFamily family, bool running) {
    if (!app.has_global<AssistantSetupUi>())
        app.set_global(AssistantSetupUi{});
    auto& keys = app.global_mut<AssistantSetupUi>().running;
    const std::string key(assistant_setup_key(family));
    if (running)
        keys.insert(key);
    else
        keys.erase(key);
    app.refresh_windows();
}

// The desktop program's own path and its folder, where the server and the worker lie, and the
// folders the client's plugin is written to.
std::expected<CliSetupRequest, ApplicationError> prerequisites(AssistantFamily family,
                                                               const kui::App& app) {
    CliSetupRequest request;
    request.client = assistant_cli_client(family);
    // An installation set as a global takes precedence over the running program's own path, which
    // is then not asked for at all.
    if (const auto* installation = app.try_global<AssistantSetupInstallation>()) {
        request.installation_folder = installation->folder;
        request.application = installation->application;
    } else {
        auto executable = platform::running_executable_path();
        if (!executable)
            return std::unexpected(ApplicationError::from_os_error(executable.error()));
        request.installation_folder = executable->parent_path();
        request.application = *executable;
    }
    const auto assistants = application::assistant_plugins_folder();
    if (!assistants)
        return std::unexpected(ApplicationError::make(ErrorCode::unavailable,
                                                      "Cannot locate local application data."));
    // The setup key doubles as the folder name, so Claude's plugin goes to "claude" under the
    // assistants folder.
    request.client_folder = *assistants / assistant_setup_key(family);
    request.runtime_folder = application::assistant_runtime_folder();
    return request;
}

// Takes the run by value because the coroutine's frame must own it across the await. Both ways out
// show a notification and then clear the running mark; a new exit must clear it too, or the
// family's setup could not be started again.
kui::Task<void> run_assistant_setup(SetupRun run, kui::App& app) {
    const std::string_view name = cli_client_name(run.request.client);
    if (run.prerequisites_failed) {
        show(run.window,
             setup_outcome_notification(SetupOutcome::failed(*run.prerequisites_failed), name,
                                        run.family, run.remove),
             app);
        set_running(app, run.family, false);
        co_return;
    }
    // Each background task is made before it is awaited: a lambda that is a temporary of the
    // awaited expression is destroyed twice by this compiler's coroutines. An install looks for
    // the client only once it has checked the installation and written the plugin, so that a
    // broken installation is told as such and the plugin is ready when the client comes.
    auto running = app.background().spawn([request = run.request, remove = run.remove] {
        // The lambda works on its own copies of the request and the flag and never touches the
        // app; only the outcome comes back.
        if (remove)
            return remove_cli_plugin(request);
        return install_cli_plugin(request, own_capability_listing(request.installation_folder));
    });
    const SetupOutcome outcome = co_await running;
    show(run.window, setup_outcome_notification(outcome, name, run.family, run.remove), app);
    set_running(app, run.family, false);
}

}  // namespace

// This key appears in the running set, the notification key, the plugin folder name and the button
// ids. Changing a value therefore also changes where a plugin is written and looked for.
std::string_view assistant_setup_key(AssistantFamily family) {
    return family == AssistantFamily::claude ? "claude" : "chatgpt";
}

CliClient assistant_cli_client(AssistantFamily family) {
    return family == AssistantFamily::claude ? CliClient::ClaudeCode : CliClient::Codex;
}

// A missing global means that nothing has been started yet, so the answer is false.
bool assistant_setup_running(const kui::App& app, AssistantFamily family) {
    const auto* ui = app.try_global<AssistantSetupUi>();
    return ui && ui->running.contains(assistant_setup_key(family));
}

void start_assistant_setup(AssistantFamily family, bool remove, kui::Window& window,
                           kui::App& app) {
    // The guard works per family: a second click for Claude is ignored while its setup runs, but
    // ChatGPT may be set up at the same time.
    if (assistant_setup_running(app, family))
        return;
    // The mark is set before the folders are looked up and is cleared only by the coroutine. A
    // failed lookup must therefore still go through the coroutine, which is why it is stored in
    // the run instead of returned here.
    set_running(app, family, true);
    SetupRun run{.family = family,
                 .remove = remove,
                 .window = window.handle(),
                 .request = {},
                 .prerequisites_failed = std::nullopt};
    if (auto request = prerequisites(family, app))
        run.request = std::move(*request);
    else
        run.prerequisites_failed = request.error();
    // Set again for both branches: after a failed lookup the request is still a default one, and
    // the coroutine reads the client from it to name it in the failure message.
    run.request.client = assistant_cli_client(family);
    app.foreground()
        .spawn([run = std::move(run), &app]() mutable {
            // The run moves on into the coroutine's own parameter, so nothing there refers back to
            // this lambda's captures.
            return run_assistant_setup(std::move(run), app);
        })
        .detach();
}

std::string assistant_install_button_id(AssistantFamily family) {
    return fmt::format("install-{}", assistant_setup_key(family));
}

std::string_view assistant_install_button_label(const kui::App& app, AssistantFamily family) {
    return assistant_setup_running(app, family) ? assistant_working_label : assistant_install_label;
}

kui::ClickHandler assistant_setup_click(AssistantFamily family, bool remove) {
    return [family, remove](const kui::ClickEvent&, kui::Window& window, kui::App& app) {
        start_assistant_setup(family, remove, window, app);
    };
}

// Repair uses the same path as a first install, with `remove` false; only the second item passes
// true.
orsolt::ui::PopupMenu assistant_setup_menu(AssistantFamily family, orsolt::ui::PopupMenu menu,
                                           const kui::App& app) {
    // While a setup runs a press would change nothing.
    const bool running = assistant_setup_running(app, family);
    return std::move(menu)
        .item(kui::SharedString(std::string(assistant_repair_label)), false, running,
              assistant_setup_click(family, false))
        .item(kui::SharedString(std::string(assistant_remove_label)), false, running,
              assistant_setup_click(family, true));
}

// Picks the first line that is not blank, trimmed and cut to the limit. For "\n  error: x \nmore"
// the first line is empty and is dropped, and the second gives "error: x". A message that is empty
// or holds only white space yields the fallback text.
std::string setup_failure_body(std::string_view message) {
    while (!message.empty()) {
        const auto end = message.find('\n');
        const std::string_view line = telemetry::utf8::trim_white_space(message.substr(0, end));
        if (!line.empty())
            return std::string(first_characters(line, setup_failure_body_limit));
        if (end == std::string_view::npos)
            break;
        message.remove_prefix(end + 1);
    }
    return std::string(setup_failure_fallback);
}

// Maps an outcome to title, kind and body. Success is the starting kind, so Done changes only the
// title. NeedsUser and Failed also get a Retry button.
Notification setup_outcome_notification(const SetupOutcome& outcome, std::string_view name,
                                        AssistantFamily family, bool remove) {
    Notification note = keyed(family);
    std::string title;
    NotificationKind kind = NotificationKind::Success;
    std::string body = outcome.message;
    bool retry = false;
    switch (outcome.kind) {
        case SetupOutcomeKind::Done:
            // The format string is chosen at run time, hence `fmt::runtime`, which gives up the
            // compile-time check. Both strings must keep exactly one placeholder for the name.
            title = fmt::format(
                fmt::runtime(remove ? "Kelvanor removed from {}" : "Kelvanor installed for {}"),
                name);
            break;
        case SetupOutcomeKind::NeedsUser:
            title = fmt::format(fmt::runtime(remove ? "Finish removing Kelvanor from {}"
                                                    : "Finish installing Kelvanor in {}"),
                                name);
            kind = NotificationKind::Warning;
            retry = true;
            break;
        case SetupOutcomeKind::NothingToRemove:
            title = fmt::format("Kelvanor isn't installed in {}", name);
            kind = NotificationKind::Info;
            break;
        case SetupOutcomeKind::Failed: {
            // The structured error wins over the plain message. The log gets its full text, while
            // the notification shows only its first useful line.
            const std::string error = outcome.error ? outcome.error->message : outcome.message;
            telemetry::module_logger("kelvanor_desk::application")
                ->error("{} setup: {}", name, error);
            title =
                fmt::format("Could not {} Kelvanor for {}", remove ? "remove" : "install", name);
            kind = NotificationKind::Error;
            body = setup_failure_body(error);
            retry = true;
            break;
        }
    }
    note = std::move(note)
               .with_kind(kind)
               .with_title(kui::SharedString(title))
               .with_message(kui::SharedString(body));
    if (!retry)
        return note;
    return std::move(note).with_action([family, remove](const Notification&, kui::Window&,
                                                        kui::App&) {
        return render_dialog_button(
            {.id = fmt::format("retry-setup-{}", assistant_setup_key(family)),
             .label = "Retry",
             .style = ButtonKind::secondary,
             .on_click = [family, remove](const kui::ClickEvent&, kui::Window& w, kui::App& app) {
                 // Retry repeats the same direction, install or remove, in the window where it was
                 // pressed. It passes the same guard as any other start, so it does nothing while
                 // a setup for the family is running.
                 start_assistant_setup(family, remove, w, app);
             }});
    });
}

}  // namespace kelvanor::desk
