#pragma once
// The revision of a window's page list, as its root view counts it (every added, removed, moved
// or renamed page raises it, and every change a listed page tells of). The root view installs the
// reading when it is made, so the changes the model prepares against a workspace can be checked
// without reaching into the view; a window without a root view has none.

#include <cstdint>
#include <functional>
#include <optional>

#include "ui-framework/app.hpp"

namespace kelvanor::desk {

struct PageListRevision {
    std::function<std::optional<std::uint64_t>(kui::WindowHandle window, const kui::App& app)> of;
};

}  // namespace kelvanor::desk
