/*
 * Exports a workspace to a file and imports one from a file, with the dialogs and file names both
 * need. An export starts loading the document before its dialog opens, then waits for it and
 * writes in the background once a path is chosen. An import reads and checks the file in the
 * background, then adds the workspace and opens it. Failures in loading, writing or reading reach
 * the caller's report callback, and the folder is remembered once the file was written or read.
 */
#include "kelvanor-desk-model/state/workspace_exchange.hpp"

#include <fmt/format.h>

#include <fstream>
#include <sstream>

#include "kelvanor-desk-model/state/last_used_folders.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "kelvanor-desk-model/state/workspace_file_check.hpp"
#include "kelvanor-desk-model/state/workspaces.hpp"
#include "kelvanor-desk-model/util/write_file_atomically.hpp"
#include "telemetry-lib/util/json_writer.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;
using application::Json;

constexpr int export_indent = 2;
constexpr std::string_view unsafe_in_file_names = "<>:\"/\\|?*";

// Without the global there is no start folder to give, and the dialog request is left without one.
std::optional<fs::path> remembered_folder(const kui::App& app) {
    if (!app.has_global<LastUsedFolders>())
        return std::nullopt;
    return LastUsedFolders::get(app, LastUsedFolderKind::Workspace);
}

void remember_folder(kui::App& app, const fs::path& file) {
    if (app.has_global<LastUsedFolders>())
        LastUsedFolders::remember(app, LastUsedFolderKind::Workspace, file);
}

// A path's bytes need not be valid UTF-8, so they are made valid before they go into a message.
std::string path_display_text(const fs::path& path) {
    return telemetry::utf8::to_valid_lossy(path.native());
}

// The bytes of the control character starting at `at` (U+0000 to U+001F and U+007F to U+009F,
// the latter two bytes in UTF-8), or 0.
std::size_t control_length(std::string_view text, std::size_t at) {
    // Where char is signed, a byte from 0x80 up would be negative and pass the test below as a
    // control character; the cast prevents that.
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x20 || c == 0x7f)
        return 1;
    constexpr unsigned char c1_lead = 0xc2;
    // U+0085 is the bytes C2 85 and gives 2, while the no-break space, C2 A0, gives 0. The length
    // test keeps a lead byte at the very end from reading past the text.
    if (c == c1_lead && at + 1 < text.size()) {
        const auto next = static_cast<unsigned char>(text[at + 1]);
        if (next >= 0x80 && next <= 0x9f)
            return 2;
    }
    return 0;
}

// The name and path are taken by value because the coroutine goes on after its caller has
// returned.
kui::Task<void> write_when_chosen(kui::App& app, std::string name, fs::path path,
                                  kui::Task<WorkspaceLoad> loading, WorkspaceReport report) {
    WorkspaceLoad loaded = co_await loading;
    // This runs once a path has been chosen, so a load that fails behind a cancelled dialog is not
    // reported.
    if (!loaded) {
        report(app, fmt::format(fmt::runtime(export_failure_text), loaded.error()));
        co_return;
    }
    // The work owns copies of what it needs, and the whole document is put together off the
    // foreground too.
    auto writing = app.background().spawn([name, path, document = *loaded] {
        return write_workspace_export(name, path, document->whole());
    });
    auto written = co_await writing;
    if (!written) {
        report(app, fmt::format(fmt::runtime(export_failure_text), written.error()));
        co_return;
    }
    remember_folder(app, path);
}

kui::Task<void> import_when_read(kui::App& app, fs::path path, WorkspaceReport report) {
    auto reading = app.background().spawn([path] { return read_workspace_import(path); });
    auto read = co_await reading;
    if (!read) {
        report(app, fmt::format(fmt::runtime(import_failure_text), path_display_text(path),
                                read.error()));
        co_return;
    }
    remember_folder(app, path);
    // The workspaces are needed only from here on; without them the import ends after the folder
    // is remembered.
    if (!app.has_global<WorkspacesEntity>())
        co_return;
    Workspaces::open(app, Workspaces::add(app, std::move(*read)));
}

}  // namespace

FileDialogRequest workspace_export_dialog(std::string suggested_name) {
    return {.title = "Export Workspace",
            .filter_name = "Kelvanor Workspace (.kws)",
            .extensions = {"kws"},
            .multiple = false,
            .save = true,
            .suggested_name = std::move(suggested_name)};
}

FileDialogRequest workspace_import_dialog() {
    return {.title = "Import Workspace",
            .filter_name = "Kelvanor Workspace (.kws)",
            .extensions = {"kws"},
            .multiple = false};
}

// Each control character or character of the unsafe set becomes one underscore: `Lap 3: "wet"/dry`
// gives `Lap 3_ _wet__dry.kws`.
std::string workspace_export_file_name(std::string_view name) {
    std::string safe;
    safe.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        if (const std::size_t control = control_length(name, at)) {
            safe.push_back('_');
            at += control;
            continue;
        }
        // The unsafe characters are all ASCII, so this test cannot match a byte inside a longer
        // UTF-8 character, and such characters pass through whole.
        safe.push_back(unsafe_in_file_names.find(name[at]) != std::string_view::npos ? '_'
                                                                                     : name[at]);
        ++at;
    }
    // Trimming comes after the replacement, so a trailing tab stays as an underscore while
    // trailing spaces go. A name of nothing but spaces falls back to the default name.
    const std::string_view stem = telemetry::utf8::trim_white_space(safe);
    return std::string(stem.empty() ? default_workspace_name : stem) + ".kws";
}

std::expected<void, std::string> write_workspace_export(const std::string& name,
                                                        const fs::path& path,
                                                        const Json& document) {
    Json named = document;
    // The name given by the caller replaces the one the document carries.
    named["name"] = name;
    // Written beside the target and renamed over it: a failed write leaves the file that was
    // there before as it was.
    return write_file_atomically(path,
                                 telemetry::json::write_json(named, {.indent = export_indent}));
}

std::expected<Json, std::string> read_workspace_import(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::unexpected(std::error_code(errno, std::generic_category()).message());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // Parsing also checks the format, version and pages, and sets the version to the current one,
    // so what is returned can be added as it is.
    auto document = parse_workspace_document(bytes.str());
    if (!document)
        return std::unexpected(std::move(document.error().message));
    return std::move(*document);
}

void export_workspace(kui::App& app, std::optional<std::string> id, WorkspaceReport report) {
    const auto* global = app.try_global<WorkspacesEntity>();
    if (global == nullptr)
        return;
    const Workspaces& workspaces = global->entity.read(app);
    // An id that is given wins over the active workspace. A target that matches no entry ends the
    // export without a report.
    const std::string target = id ? *id : workspaces.active.value_or(std::string());
    const auto entry = std::ranges::find(workspaces.entries, target, &WorkspaceEntry::id);
    if (entry == workspaces.entries.end())
        return;
    // Copied so that the callbacks below own the name instead of pointing into the list of
    // entries.
    const std::string name = entry->name;
    // Started now: the open workspace is exported as it is when the command runs.
    auto loading =
        std::make_shared<kui::Task<WorkspaceLoad>>(Workspaces::load_document(app, target));
    // The callback shares ownership of the started task, which keeps it alive while the dialog is
    // open.
    loading->start();
    FileDialogRequest request = workspace_export_dialog(workspace_export_file_name(name));
    request.start_folder = remembered_folder(app);
    choose_files(
        request,
        [&app, name, loading, report](std::vector<fs::path> chosen) {
            if (chosen.empty())
                return;
            app.foreground()
                .spawn([&app, name, path = chosen.front(), loading, report]() mutable {
                    // The task is moved out of its shared pointer, so the callback can serve one
                    // choice only.
                    return write_when_chosen(app, name, path, std::move(*loading), report);
                })
                .detach();
        },
        app);
}

void import_workspace_action(kui::App& app, WorkspaceReport report) {
    FileDialogRequest request = workspace_import_dialog();
    request.start_folder = remembered_folder(app);
    choose_files(
        request,
        [&app, report](std::vector<fs::path> chosen) {
            if (!chosen.empty())
                import_workspace_file(app, chosen.front(), report);
        },
        app);
}

// Returns before the file is read. The detached task carries its own path and report.
void import_workspace_file(kui::App& app, fs::path path, WorkspaceReport report) {
    app.foreground()
        .spawn(
            [&app, path = std::move(path), report] { return import_when_read(app, path, report); })
        .detach();
}

}  // namespace kelvanor::desk
