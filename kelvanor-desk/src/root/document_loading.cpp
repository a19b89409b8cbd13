// The root view's page and layout file loaders: read off the UI thread, applied on it through a
// weak handle, so a closed window or a released root view ends them; the update that found them
// gone is logged.

#include <fmt/format.h>

#include "kelvanor-desk-model/state/file_dialogs.hpp"
#include "kelvanor-desk-model/state/last_used_folders.hpp"
#include "kelvanor-desk-model/util/log_error.hpp"
#include "kelvanor-desk/dialogs/confirmation_dialog.hpp"
#include "kelvanor-desk/root/document_files.hpp"
#include "kelvanor-desk/root/error_notification.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::root {
namespace {

// An update of the window, or of the root view inside it, that found it gone.
template <class T>
void log_failed_update(const std::expected<T, kui::UiError>& update) {
    if (!update)
        log_error_text(update.error().message);
}

template <class T>
void log_failed_update(const std::expected<std::expected<T, kui::UiError>, kui::UiError>& update) {
    if (!update)
        return log_error_text(update.error().message);
    log_failed_update(*update);
}

void remember_pages_folder(kui::App& app, const std::filesystem::path& path) {
    if (app.has_global<LastUsedFolders>()) {
        LastUsedFolders::remember(app, LastUsedFolderKind::Layout, path);
    }
}

// The confirmation before a layout replaces the pages; the text was read once already and is
// parsed again only when the user confirms.
void confirm_layout_load(std::filesystem::path path, std::shared_ptr<const std::string> text,
                         kui::WeakEntity<Root> root, kui::Window& window, kui::App& app) {
    const std::string name = path.filename().string();
    open_confirmation(
        {.title = std::string(load_layout_title),
         .question = fmt::format(fmt::runtime(load_layout_question), name),
         .on_confirm =
             [path, text, root](kui::Window& w, kui::App& a) {
                 auto layout = parse_layout(*text);
                 if (!layout)
                     return;  // read before the question: it parses the same again
                 log_failed_update(a.update(root, [&](Root& view, kui::Context<Root>& cx) {
                     view.replace_layout({.pages = std::move(layout->pages),
                                          .active = static_cast<std::size_t>(layout->active_page)},
                                         w, cx);
                 }));
                 remember_pages_folder(a, path);
             }},
        window, app);
}

kui::Task<void> import_page_files(std::vector<std::filesystem::path> paths,
                                  kui::WeakEntity<Root> root, kui::WindowHandle window,
                                  kui::App& app) {
    for (const std::filesystem::path& path : paths) {
        auto importing = Root::import_page_file(path, root, window, app);
        co_await importing;
    }
}

}  // namespace

void Root::open_page_file_dialog(kui::Window& window, kui::Context<Root>& cx) {
    kui::App* app = &cx.app();
    FileDialogRequest request = page_file_dialog();
    if (app->has_global<LastUsedFolders>()) {
        request.start_folder = LastUsedFolders::get(*app, LastUsedFolderKind::Layout);
    }
    choose_files(
        request,
        [weak = cx.weak_entity(), handle = window.handle(),
         app](std::vector<std::filesystem::path> chosen) {
            if (chosen.empty() || weak.is_released()) {
                return;
            }
            app->foreground()
                .spawn([chosen = std::move(chosen), weak, handle, app] {
                    return import_page_files(chosen, weak, handle, *app);
                })
                .detach();
        },
        *app);
}

void Root::add_imported_pages(std::vector<Json> pages, kui::Window& window,
                              kui::Context<Root>& cx) {
    record_edit(
        window, cx,
        [&] {
            for (Json& page : pages) {
                active_page_ = add_page(std::move(page), window, cx);
            }
            return true;  // an empty file adds nothing but still counts as a change
        },
        /*refocus=*/true);  // the shown page takes the keyboard, also when the file held none
}

kui::Task<void> Root::import_page_file(std::filesystem::path path, kui::WeakEntity<Root> root,
                                       kui::WindowHandle window, kui::App& app) {
    auto reading = app.background().spawn([path] { return read_page_file(path); });
    auto pages = co_await reading;
    if (!pages) {
        show_error_notification(window, app, pages.error());
        co_return;
    }
    remember_pages_folder(app, path);
    log_failed_update(app.update_window(window, [&](kui::Window& w, kui::App& a) {
        return a.update(root, [&](Root& view, kui::Context<Root>& cx) {
            view.add_imported_pages(std::move(*pages), w, cx);
        });
    }));
}

kui::Task<void> Root::load_layout_file(std::filesystem::path path, kui::WeakEntity<Root> root,
                                       kui::WindowHandle window, kui::App& app) {
    struct LayoutRead {
        std::optional<std::string> text;
        std::optional<std::string> failure;
    };
    auto reading = app.background().spawn([path] {
        auto text = read_utf8_file(path);
        if (!text) {
            return LayoutRead{
                .text = std::nullopt,
                .failure = fmt::format(fmt::runtime(layout_read_failure_text), text.error())};
        }
        if (auto layout = parse_layout(*text); !layout) {
            return LayoutRead{
                .text = std::nullopt,
                .failure = fmt::format(fmt::runtime(layout_parse_failure_text), layout.error())};
        }
        return LayoutRead{.text = std::move(*text), .failure = std::nullopt};
    });
    LayoutRead read = co_await reading;
    if (read.failure) {
        show_error_notification(window, app, *read.failure);
        co_return;
    }
    auto text = std::make_shared<const std::string>(std::move(*read.text));
    log_failed_update(app.update_window(
        window, [&](kui::Window& w, kui::App& a) { confirm_layout_load(path, text, root, w, a); }));
}

}  // namespace kelvanor::desk::root
