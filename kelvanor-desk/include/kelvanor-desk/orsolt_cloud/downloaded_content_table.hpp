#pragma once
// The body of the Downloaded Content table: one row per local copy, scrolling under the kit's
// scrollbar below the table's header.

#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"

#include "ui-framework/element.hpp"

#include <vector>

namespace kelvanor::desk {

// `rows` are the copies shown, filtered and in their order. The user and team pictures are those
// of the cached team scopes.
kui::AnyElement render_downloaded_content_body(const OrsoltCloudEntity& cloud,
                                               const std::vector<ManagedDownload>& rows,
                                               const std::vector<CachedCloudScope>& scopes,
                                               kui::Window& window);

}  // namespace kelvanor::desk
