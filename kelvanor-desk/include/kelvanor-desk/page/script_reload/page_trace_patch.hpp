#pragma once
// A page's saved form with one trace put in the place of the object that carries the trace's
// identity, wherever in the page that object sits: the script reload lane makes it away from the
// UI thread, for the root view to publish once the trace has taken its reloaded channel. A page
// whose saved text is larger than 2 MiB, before or after, is never patched, and nothing deeper
// than 16 levels below the page is looked at: the work stays bounded on the lane.

#include <cstddef>
#include <memory>

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-application/uuid.hpp"
#include "kelvanor-desk-model/persistence/page_form.hpp"

namespace kelvanor::desk {

inline constexpr std::size_t page_patch_limit_bytes = 2'097'152;
inline constexpr int page_patch_depth_limit = 16;

// Replaces by a copy of `replacement` the first object, depth-first (an object before its members,
// members and elements in their order), whose "id" is the text of `id` (lower case, hyphenated);
// `depth` is how far below the page `value` lies, and nothing below the depth limit is looked at.
// Whether an object was replaced.
bool replace_object_by_id(application::Json& value, const application::Uuid& id,
                          const application::Json& replacement, int depth);

// The page with `edited` in place of the object carrying its identity, read back as a page and
// written again as a whole; nothing when the page or the patched page is over the limit, the page
// holds no such object, or the patched page no longer reads as a page.
std::shared_ptr<const PageForm> patch_page_plot_channel(
    const PageForm& page, const application::records::plot::PersistedTelemetryPlotChannel& edited);

}  // namespace kelvanor::desk
