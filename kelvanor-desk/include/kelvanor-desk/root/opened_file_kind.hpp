#pragma once
// What kind of document a path opened in the main window is, and how a list of opened paths is
// split: telemetry files are recognised by their extension or, for native files and Pi Toolbox
// text exports, by their first bytes whatever the extension; the other kinds go by their
// extension compared case-insensitively; everything else is ignored without a message.

#include <filesystem>
#include <vector>

namespace kelvanor::desk::root {

enum class OpenedFileKind { Telemetry, Track, Layout, Page, Workspace, Ignored };

OpenedFileKind opened_file_kind(const std::filesystem::path& path);

// The paths of one open in the order they are handled: every path that is not telemetry is
// dispatched on its own, in the given order; the telemetry files then load together as one
// batch, also in the given order.
struct OpenPathsPlan {
    std::vector<std::filesystem::path> single;
    std::vector<std::filesystem::path> telemetry_batch;
};

OpenPathsPlan plan_open_paths(const std::vector<std::filesystem::path>& paths);

}  // namespace kelvanor::desk::root
