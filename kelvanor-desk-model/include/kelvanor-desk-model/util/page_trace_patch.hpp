#pragma once
// One saved trace of a saved page replaced by its edited form, found by its identity wherever the
// page holds it. The page's JSON form is patched and read back as a page; every failure (a page
// over 2 MiB, no object with the trace's id, a result that no longer reads as a page) leaves
// nothing, and the caller keeps its page.

#include <cstddef>
#include <memory>
#include <optional>

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/records/pages/persisted_page_records.hpp"
#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-application/uuid.hpp"

namespace kelvanor::desk {

inline constexpr std::size_t page_patch_byte_limit = 2'097'152;
// Objects deeper than this below the page are not searched.
inline constexpr std::size_t page_patch_depth_limit = 17;

struct PatchedPage {
    std::shared_ptr<const application::records::pages::PersistedTelemetryPage> before;
    std::shared_ptr<const application::records::pages::PersistedTelemetryPage> after;
};

std::optional<PatchedPage> patch_page_plot_channel(
    std::shared_ptr<const application::records::pages::PersistedTelemetryPage> page,
    const application::records::plot::PersistedTelemetryPlotChannel& trace);

// Replaces, depth first, the first object whose "id" is the identifier's lower-case text.
bool replace_object_by_id(application::Json& value, const application::Uuid& id,
                          const application::Json& replacement, std::size_t depth = 0);

}  // namespace kelvanor::desk
