#include "kelvanor-application/features/script_resolution.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <set>
#include <vector>

#include "kelvanor-script-modules/module_paths.hpp"
#include "kelvanor-script-modules/require_scanner.hpp"
#include "telemetry-lib/util/sha256.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::application {
namespace {

constexpr const char* path_refused =
    "Use a script path relative to the library, without links or reserved directories.";
constexpr std::size_t library_path_limit = 4096;
constexpr const char* source_changed =
    "The script source changed. Read and validate it before retrying.";

ApplicationError refused() {
    return ApplicationError::make(ErrorCode::invalid_arguments, path_refused);
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::vector<std::string_view> split_components(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        parts.push_back(path.substr(start, slash - start));
        if (slash == std::string_view::npos) {
            return parts;
        }
        start = slash + 1;
    }
}

bool reserved_device_name(std::string_view component) {
    const std::string stem = lower(component.substr(0, component.find('.')));
    static const std::set<std::string> devices = {
        "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
        "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};
    return devices.contains(stem);
}

bool valid_component(std::string_view component) {
    if (component.empty() || component == "." || component == "..") {
        return false;
    }
    for (const char c : component) {
        if (c == '\0' || std::string_view("<>:|?*\"").find(c) != std::string_view::npos) {
            return false;
        }
    }
    const char last = component.back();
    return last != ' ' && last != '.' && !reserved_device_name(component);
}

bool reserved_folder(std::string_view component) {
    const std::string name = lower(component);
    return name == "trash" || name == "examples" || name == ".kelvanor-state";
}

bool script_file_name(std::string_view name) {
    const std::string lowered = lower(name);
    const bool script = lowered.ends_with(".lua") || lowered.ends_with(".luau");
    const bool declaration = lowered.ends_with(".d.lua") || lowered.ends_with(".d.luau");
    return script && !declaration;
}

bool is_link(const std::filesystem::path& path, std::error_code& error) {
    const auto status = std::filesystem::symlink_status(path, error);
    if (error == std::errc::no_such_file_or_directory) {
        error.clear();
        return false;
    }
    return !error && std::filesystem::is_symlink(status);
}

std::expected<std::string, ApplicationError> read_text_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::unavailable, "The script could not be opened."));
    }
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (!error && size > library_script_limit) {
        return std::unexpected(ApplicationError::make(ErrorCode::limit_exceeded,
                                                      "Script exceeds the 4 MiB source limit."));
    }
    std::string text;
    text.resize(library_script_limit + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > library_script_limit) {
        return std::unexpected(ApplicationError::make(ErrorCode::limit_exceeded,
                                                      "Script grew beyond the source limit."));
    }
    if (!telemetry::utf8::is_valid(text)) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::unavailable, "stream did not contain valid UTF-8"));
    }
    return text;
}

}  // namespace

std::expected<std::filesystem::path, ApplicationError> resolve_library_script_path(
    const std::filesystem::path& library_root, std::string_view path) {
    if (path.empty() || path.size() > library_path_limit ||
        path.find('\\') != std::string_view::npos) {
        return std::unexpected(refused());
    }
    std::error_code error;
    if (is_link(library_root, error)) {
        return std::unexpected(refused());
    }
    const auto components = split_components(path);
    std::filesystem::path resolved = library_root;
    for (std::size_t i = 0; i < components.size(); ++i) {
        const std::string_view component = components[i];
        const bool last = i + 1 == components.size();
        if (!valid_component(component) || (!last && reserved_folder(component))) {
            return std::unexpected(refused());
        }
        resolved /= std::string(component);
        if (is_link(resolved, error)) {
            return std::unexpected(refused());
        }
        if (error) {
            return std::unexpected(ApplicationError::make(ErrorCode::unavailable, error.message()));
        }
    }
    if (!script_file_name(components.back())) {
        return std::unexpected(refused());
    }
    return resolved;
}

std::optional<std::string> read_library_module(const std::filesystem::path& library_root,
                                               std::string_view path) {
    auto file = resolve_library_script_path(library_root, path);
    if (!file) {
        return std::nullopt;
    }
    // The name on disk must match byte for byte, so letter case counts even
    // on a file system that ignores it.
    std::filesystem::path walked = library_root;
    for (std::string_view component : split_components(path)) {
        std::error_code error;
        bool found = false;
        for (const auto& entry : std::filesystem::directory_iterator(walked, error)) {
            if (entry.path().filename() == std::string(component)) {
                found = true;
                break;
            }
        }
        if (error || !found) {
            return std::nullopt;
        }
        walked /= std::string(component);
    }
    struct stat info {};
    if (::lstat(file->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    auto text = read_text_file(*file);
    return text ? std::optional<std::string>(std::move(*text)) : std::nullopt;
}

records::scripting::ScriptModules build_script_modules(const std::optional<std::string>& main_path,
                                                       std::string_view main_source,
                                                       const std::filesystem::path& library_root) {
    struct Pending {
        std::optional<std::string> importer;
        std::vector<std::string> required;
    };
    records::scripting::ScriptModules bundle;
    std::set<std::string> missing;
    std::size_t total = 0;
    std::vector<Pending> stack = {{main_path, script_modules::scan_require_paths(main_source)}};
    while (!stack.empty()) {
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
                if ((main_path && candidate == *main_path) || bundle.sources.contains(candidate)) {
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
                if (bundle.sources.size() >= bundle_module_limit ||
                    total + text->size() > bundle_source_limit) {
                    break;  // left out, and not recorded as missing
                }
                total += text->size();
                stack.push_back({candidate, script_modules::scan_require_paths(*text)});
                bundle.sources.emplace(candidate, std::move(*text));
                break;
            }
        }
    }
    if (!bundle.sources.empty()) {
        bundle.main = main_path;
    }
    return bundle;
}

std::expected<LoadedScript, ApplicationError> load_library_script(
    const std::filesystem::path& library_root, std::string_view path,
    const std::optional<std::string>& expected_revision) {
    auto file = resolve_library_script_path(library_root, path);
    if (!file) {
        return std::unexpected(file.error());
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(*file, error)) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::not_found, "Script '" + std::string(path) + "' is not in the library."));
    }
    auto text = read_text_file(*file);
    if (!text) {
        return std::unexpected(text.error());
    }
    if (expected_revision && telemetry::to_hex(telemetry::sha256(*text)) != *expected_revision) {
        return std::unexpected(ApplicationError::make(ErrorCode::conflict, source_changed));
    }
    // A second check bounds what a concurrent edit of the folders can do.
    if (auto again = resolve_library_script_path(library_root, path); !again) {
        return std::unexpected(again.error());
    }
    auto modules = build_script_modules(std::string(path), *text, library_root);
    return LoadedScript{std::move(*text), std::move(modules)};
}

}  // namespace kelvanor::application
