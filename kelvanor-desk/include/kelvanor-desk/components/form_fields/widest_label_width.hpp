#pragma once
// The measuring step with which a form sizes its select fields to the widest text they show:
// the text shaped in the body type at the window's text size, against the widest found so far.

#include <string_view>

#include "telemetry-lib/telemetry_files/labeled_channel_assignment.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

// The larger of `width_so_far` and the text's width, in pixels. Widths compare in the total
// order of floats, so a width so far that is not a number is never passed over silently.
float widest_label_width(float width_so_far, std::string_view text, const kui::Window& window,
                         kui::App& app);

// One step of sizing a unit column: the larger of `width_so_far` and the width of the unit's
// label as a unit select shows it ("Unit fraction", "None", "Custom" or the unit's symbol).
float widest_unit_label(float width_so_far, telemetry::ConcreteUnit unit, const kui::Window& window,
                        kui::App& app);

// Sizing a channel column over the channels a dialog has assigned: the larger of `width_so_far`
// and the widest "system / name" label of an assigned channel, in the order of the roles.
float widest_mapped_channel_label(float width_so_far,
                                  const telemetry::LabeledAssignments& assignments,
                                  const kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
