/*
 * Sorts paths by the kind of file they name and splits a list of them into a telemetry batch and
 * paths to open one by one. Telemetry is tested first, with a probe passed in for text exports;
 * the other kinds go by lowercased extension alone.
 */
#include "kelvanor-desk/root/opened_file_kind.hpp"

#include "telemetry-lib/telemetry_files/importers/pi/pi_text_reader.hpp"
#include "telemetry-lib/telemetry_files/kind_detection.hpp"

namespace kelvanor::desk::root {
namespace {

bool is_pi_text_export(const std::filesystem::path& path) {
    auto probed = telemetry::probe_pi_file(path.string());
    return probed && *probed;  // a file the probe cannot read is no export
}

}  // namespace

OpenedFileKind opened_file_kind(const std::filesystem::path& path) {
    if (telemetry::is_telemetry_file(path, is_pi_text_export)) {
        return OpenedFileKind::Telemetry;
    }
    const std::string extension = telemetry::lowercase_extension(path);
    if (extension == "ktrck") {
        return OpenedFileKind::Track;
    }
    if (extension == "klo") {
        return OpenedFileKind::Layout;
    }
    if (extension == "kpg") {
        return OpenedFileKind::Page;
    }
    if (extension == "kws") {
        return OpenedFileKind::Workspace;
    }
    return OpenedFileKind::Ignored;
}

OpenPathsPlan plan_open_paths(const std::vector<std::filesystem::path>& paths) {
    OpenPathsPlan plan;
    for (const std::filesystem::path& path : paths) {
        if (opened_file_kind(path) == OpenedFileKind::Telemetry) {
            plan.telemetry_batch.push_back(path);
        } else {
            // Ignored paths land here too, so the reader of the plan has to deal with them. Both
            // lists keep the order of the input.
            plan.single.push_back(path);
        }
    }
    return plan;
}

}  // namespace kelvanor::desk::root
