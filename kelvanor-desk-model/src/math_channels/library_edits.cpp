/*
 * Creates, imports and saves the scripts of the library folder, with each file write going through
 * apply_library_edit. New and imported files share one path: the root folder is made, a free name
 * is searched for, and the text is written under it. A save keeps its file name and states which
 * text it was based on. The session's undo history is the one shared state: while it is alive it
 * carries out the write, otherwise the edit goes straight to the library writer.
 */
#include "kelvanor-desk-model/math_channels/library_edits.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "kelvanor-application/features/recovery_history.hpp"
#include "kelvanor-application/scripts/library_paths.hpp"
#include "kelvanor-application/scripts/library_writes.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::desk {
namespace {

// The session's undo history: the views' edits are recorded in it, and an assistant change
// awaiting its commit there holds them off.
std::mutex history_guard;
// Held weakly, so this file never prolongs the history's life. Read and replace it only under
// history_guard.
std::weak_ptr<application::RecoveryHistory> session_history;

// Returns null once the owner has dropped the history. The returned pointer keeps the history
// alive for the caller's write, while history_guard is released on return, so it is not held when
// the history takes its own lock.
std::shared_ptr<application::RecoveryHistory> current_session_history() {
    std::lock_guard held(history_guard);
    return session_history.lock();
}

std::vector<std::uint8_t> bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

std::string lower(std::string text) {
    // The cast to unsigned char matters: std::tolower is undefined for a negative char, which
    // bytes above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool ends_with(const std::string& text, std::string_view suffix) {
    // The length test must come first, since the subtraction below would wrap around for a text
    // shorter than the suffix.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A folder that already exists is no error, so callers can run this before each creation.
std::expected<void, std::string> create_root(const std::filesystem::path& root) {
    std::error_code error;
    std::filesystem::create_directories(root, error);
    if (error)
        return std::unexpected(fmt::format("cannot create {}: {}", root.string(), error.message()));
    return {};
}

// Any error reading the metadata counts as nothing there.
bool nothing_at(const std::filesystem::path& path) {
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is gone still counts as a taken
    // name.
    const auto status = std::filesystem::symlink_status(path, error);
    return error || status.type() == std::filesystem::file_type::not_found;
}

// The first free name of stem, stem-2, stem-3 ... with the extension, created with `content`.
std::expected<std::string, std::string> create_first_free(const std::filesystem::path& root,
                                                          const std::string& stem,
                                                          const std::string& extension,
                                                          const std::string& content) {
    // With gear.luau and gear-2.luau present, n runs to 3 and gear-3.luau is created. The first
    // candidate carries no number.
    for (std::uint64_t n = 1;; ++n) {
        const std::string candidate = n == 1 ? fmt::format("{}.{}", stem, extension)
                                             : fmt::format("{}-{}.{}", stem, n, extension);
        auto resolved = application::resolve_library_script_path(root, candidate);
        // A refused name ends the search instead of moving on to the next number, so a stem that
        // cannot be resolved does not keep the loop running.
        if (!resolved)
            return std::unexpected(resolved.error().message);
        if (!nothing_at(*resolved))
            continue;
        // There is no earlier text to build on, so no expected version is given. The label names
        // the candidate actually used, number included.
        auto edited = apply_library_edit({.root = root,
                                          .file_name = candidate,
                                          .expected_version = std::nullopt,
                                          .content = content,
                                          .history_label = fmt::format("Create {}", candidate)});
        if (!edited)
            return std::unexpected(edited.error().message);
        return candidate;
    }
}

}  // namespace

// Content is optional: a request without it reaches the writer as a null pointer or an empty
// optional, which differs from an empty string, passed on as a real text of zero bytes.
std::expected<void, application::ApplicationError> apply_library_edit(
    const LibraryEditRequest& request) {
    // The history refuses while an assistant change awaits its commit, and holds its own lock
    // around the write, which takes the library edit lock: the order of the assistant's writes.
    if (auto history = current_session_history()) {
        std::shared_ptr<const std::string> content;
        if (request.content)
            content = std::make_shared<const std::string>(*request.content);
        auto written = history->write_script(
            request.root, request.file_name, request.expected_version, std::move(content), true,
            request.history_label, application::recovery_origin_human);
        if (!written)
            return std::unexpected(std::move(written.error()));
        return {};
    }
    // Without a live history the edit is written directly, and its history label goes unused.
    std::optional<std::vector<std::uint8_t>> bytes;
    if (request.content)
        bytes = bytes_of(*request.content);
    auto written = application::write_library_script(request.root, request.file_name,
                                                     request.expected_version, std::move(bytes));
    if (!written)
        return std::unexpected(std::move(written.error()));
    return {};
}

void set_library_edit_history(std::weak_ptr<application::RecoveryHistory> history) {
    std::lock_guard held(history_guard);
    session_history = std::move(history);
}

// Returns the name really used, which can differ from the one asked for by an added extension or a
// number.
std::expected<std::string, std::string> create_library_script_file(
    const std::filesystem::path& root, std::string name, const std::string& content) {
    if (auto created = create_root(root); !created)
        return std::unexpected(created.error());
    if (name.empty())
        name = default_script_name;
    // Only this folded copy is lowercased, for the comparison: Gear.LUA is accepted as it stands
    // and splits into Gear and LUA.
    const std::string folded = lower(name);
    if (!ends_with(folded, ".luau") && !ends_with(folded, ".lua"))
        name += ".luau";  // the given name keeps its own letter case
    // By now the name ends in .lua or .luau, so a dot is always found. The last one is taken:
    // Gear.v2 has become Gear.v2.luau and splits into Gear.v2 and luau.
    const auto dot = name.rfind('.');
    return create_first_free(root, name.substr(0, dot), name.substr(dot + 1), content);
}

// The source is read and checked before the library folder is made, so a file that fails either
// step leaves no new folder behind. The copy gets the extension luau whatever the source had:
// notes.txt becomes notes.luau.
std::expected<std::string, std::string> import_library_script_file(
    const std::filesystem::path& root, const std::filesystem::path& source) {
    auto read = application::read_script_file(source);
    if (!read)
        return std::unexpected(
            fmt::format("cannot read {}: {}", source.string(), read.error().message));
    // The library holds Luau text: bytes that are no UTF-8 would reach the editor and the
    // worker as a script nobody can read back.
    const std::string text(read->begin(), read->end());
    if (!telemetry::utf8::is_valid(text))
        return std::unexpected(
            fmt::format("cannot read {}: {}", source.string(), script_not_utf8_message));
    // Only the last extension is dropped, so a.b.lua gives a.b. A path ending in a separator has
    // no stem and takes the default name.
    std::string stem = source.stem().string();
    if (stem.empty())
        stem = default_script_name;
    if (auto created = create_root(root); !created)
        return std::unexpected(created.error());
    return create_first_free(root, stem, "luau", text);
}

// base_text must be the text the editor started from, byte for byte, because its SHA-256 hash is
// the version the edit claims to replace. Passing editor_text there would name a version that was
// never on disk.
std::expected<std::string, std::string> save_library_script_file(const std::filesystem::path& root,
                                                                 const std::string& file_name,
                                                                 const std::string& base_text,
                                                                 const std::string& editor_text) {
    auto edited =
        apply_library_edit({.root = root,
                            .file_name = file_name,
                            .expected_version = application::sha256_hex(bytes_of(base_text)),
                            .content = editor_text,
                            .history_label = fmt::format("Edit {}", file_name)});
    if (!edited)
        return std::unexpected(edited.error().message);
    return file_name;
}

}  // namespace kelvanor::desk
