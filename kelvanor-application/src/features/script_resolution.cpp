/*
 * Loads library scripts and collects the modules they require. load_library_script checks the
 * path, the bytes and the optional revision, then passes the text to build_script_modules, which
 * follows require calls from file to file and gathers each source once. Requires that lead nowhere
 * are left out of the bundle, while problems with the main script are returned as errors.
 */
#include "kelvanor-application/features/script_resolution.hpp"

#include <set>
#include <vector>

#include "kelvanor-script-modules/module_paths.hpp"
#include "kelvanor-script-modules/require_scanner.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::application {
namespace {

constexpr const char* source_changed =
    "The script source changed. Read and validate it before retrying.";

std::optional<std::string> as_text(const std::vector<std::uint8_t>& bytes) {
    std::string text(bytes.begin(), bytes.end());
    if (!telemetry::utf8::is_valid(text)) {
        return std::nullopt;
    }
    return text;
}

}  // namespace

// A file that cannot be read and one that is not UTF-8 give the same empty result, so
// build_script_modules goes on to its next candidate in both cases.
std::optional<std::string> read_library_module(const std::filesystem::path& library_root,
                                               std::string_view path) {
    auto bytes = read_library_script_exact(library_root, path);
    return bytes ? as_text(**bytes) : std::nullopt;
}

script_modules::ScriptModules build_script_modules(const std::optional<std::string>& main_path,
                                                   std::string_view main_source,
                                                   const std::filesystem::path& library_root) {
    struct Pending {
        std::optional<std::string> importer;
        std::vector<std::string> required;
    };
    script_modules::ModuleSources sources;
    std::set<std::string> missing;
    // Counts module text only; the main source is not part of it.
    std::size_t total = 0;
    std::vector<Pending> stack = {{main_path, script_modules::scan_require_paths(main_source)}};
    while (!stack.empty()) {
        // Moved out of the stack, because a push below can reallocate it while importer still
        // views this entry's text.
        Pending entry = std::move(stack.back());
        stack.pop_back();
        for (const std::string& require : entry.required) {
            const std::optional<std::string_view> importer =
                entry.importer ? std::optional<std::string_view>(*entry.importer) : std::nullopt;
            auto candidates = script_modules::resolve_require_path(importer, require);
            if (!candidates) {
                continue;
            }
            for (const std::string& candidate : *candidates) {
                // A candidate that is the main script or already collected settles the require,
                // which also ends cycles: if a requires b and b requires a, a is not read again.
                if ((main_path && candidate == *main_path) || sources.contains(candidate)) {
                    break;
                }
                if (missing.contains(candidate)) {
                    continue;
                }
                auto text = read_library_module(library_root, candidate);
                if (!text) {
                    missing.insert(candidate);
                    continue;
                }
                // With a source limit of 100 and a total of 70, a module of 40 is left out, since
                // 110 is over, while a later one of 30 still fits at exactly 100.
                if (sources.size() >= bundle_module_limit ||
                    total + text->size() > bundle_source_limit) {
                    break;  // left out, and not recorded as missing
                }
                total += text->size();
                // The requires are scanned before the next line moves the text away.
                stack.push_back({candidate, script_modules::scan_require_paths(*text)});
                sources.emplace(candidate, std::make_shared<const std::string>(std::move(*text)));
                break;
            }
        }
    }
    // Without sources the bundle names no main script.
    return script_modules::ScriptModules(main_path, std::move(sources));
}

std::expected<LoadedScript, ApplicationError> load_library_script(
    const std::filesystem::path& library_root, std::string_view path,
    const std::optional<std::string>& expected_revision) {
    auto file = resolve_library_script_path(library_root, path);
    if (!file) {
        return std::unexpected(file.error());
    }
    // The error_code overload does not throw, so a failed lookup ends as not_found too.
    std::error_code error;
    if (!std::filesystem::is_regular_file(*file, error)) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::not_found, "Script '" + std::string(path) + "' is not in the library."));
    }
    auto bytes = read_script_file(*file);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    auto text = as_text(*bytes);
    if (!text) {
        return std::unexpected(script_not_utf8());
    }
    // Hashes the raw bytes of the file. Without an expected revision this check is skipped.
    if (expected_revision && sha256_hex(*bytes) != *expected_revision) {
        return std::unexpected(ApplicationError::make(ErrorCode::conflict, source_changed));
    }
    // A second check bounds what a concurrent edit of the folders can do.
    if (auto again = resolve_library_script_path(library_root, path); !again) {
        return std::unexpected(again.error());
    }
    // Missing modules do not fail the load. The bundle is built before text is moved into the
    // result.
    auto modules = build_script_modules(std::string(path), *text, library_root);
    return LoadedScript{std::move(*text), std::move(modules)};
}

}  // namespace kelvanor::application
