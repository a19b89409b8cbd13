#pragma once
// The action column of a cloud resource, in the collection tables and on the current event's
// cards: Import (disabled without a scope, and, while the browser is offline or has no usable
// session, for a resource without a local copy), a running download's stage and bar with its
// Cancel, or what the cloud is still doing with the resource. Every element id starts with the
// list's prefix.

#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"

#include "ui-framework/element.hpp"

#include <string>

namespace kui {
class Window;
class App;
}  // namespace kui

namespace kelvanor::desk {

inline constexpr float cloud_action_width_px = 174;

kui::AnyElement render_cloud_resource_action(const OrsoltCloudEntity& cloud,
                                             const OrsoltCloud& state, const std::string& prefix,
                                             const CloudResourceRow& row, kui::Window& window,
                                             kui::App& app);

}  // namespace kelvanor::desk
