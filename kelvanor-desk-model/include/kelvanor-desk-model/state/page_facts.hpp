#pragma once
// What the state asks of the pages, which it never sees. The views answer by installing these:
// the workspace publication its revision, the widget registry its count of track maps. In a
// program without pages nobody installs them and both answer zero.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace kui {
class App;
}

namespace kelvanor::desk {

struct PageFacts {
    // The revision the next workspace publication carries.
    std::function<std::uint64_t(const kui::App&)> workspace_revision;
    // Open track maps, counted by identity: two maps sharing one identity count once.
    std::function<std::size_t(kui::App&)> track_map_count;
};

// The installed answers, created empty on first use.
PageFacts& page_facts(kui::App& app);

std::uint64_t page_workspace_revision(const kui::App& app);
std::size_t open_track_map_count(kui::App& app);

}  // namespace kelvanor::desk
