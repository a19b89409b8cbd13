/*
 * Decides whether a path is a telemetry file: two extensions settle it at once, then a content
 * probe can accept a file under another name, and last the other known extensions are tried.
 */
#include "telemetry-lib/telemetry_files/kind_detection.hpp"

#include "telemetry-lib/telemetry_files/kln/native_file.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::telemetry {

std::string lowercase_extension(const std::filesystem::path& path) {
    const std::string extension = path.filename().extension().string();
    // The size includes the dot, so a name ending in a bare dot counts as having no extension.
    if (extension.size() <= 1 || !utf8::is_valid(extension)) {
        return {};
    }
    std::string out = extension.substr(1);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

bool is_telemetry_file(const std::filesystem::path& path, const ContentProbe& probe_pi) {
    const std::string extension = lowercase_extension(path);
    if (extension == "xls" || extension == "duckdb") {
        return true;
    }
    // A probe that gives no answer is no refusal: the later tests still run.
    if (const auto native = probe_native_file(path); native && *native) {
        return true;
    }
    if (probe_pi && probe_pi(path)) {
        return true;
    }
    return extension == "ibt" || extension == "vbo" || extension == "csv" || extension == "kln" ||
           extension == "xkln" || extension == "akln";
}

}  // namespace kelvanor::telemetry
