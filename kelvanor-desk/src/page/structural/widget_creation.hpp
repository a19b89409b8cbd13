#pragma once
// The preparation of `widgets.create`: the new widget built by its kind from partial settings and
// channels, placed into an existing widget row or into a new row of its own, and the page's row
// heights and the row's widths rebalanced. It reads only the published workspace and script
// library; the change is staged like every widget command, as the page before and after.

#include "kelvanor-application/registry/feature_handler.hpp"
#include "kelvanor-desk-model/math_channels/library_script.hpp"
#include "kelvanor-desk/page/structural/widget_commands.hpp"

namespace kelvanor::desk::structural {

// Whether the value holds, at any depth of objects and arrays, an object whose "script" is a text.
bool contains_script_reference(const Json& value);

std::expected<WidgetChange, ApplicationError> prepare_widget_creation(
    const Json& workspace, const LibraryScripts& library,
    const application::MutationRequest& request);

}  // namespace kelvanor::desk::structural
