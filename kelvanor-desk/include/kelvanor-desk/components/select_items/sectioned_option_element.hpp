#pragma once
// The row of a sectioned select (aggregations, channels): the option's label above an optional
// line that says more of it (a script's description). The field keeps the label alone.

#include <optional>
#include <string>
#include <string_view>

#include "ui-framework/element.hpp"

namespace kui {
class Window;
class App;
}  // namespace kui

namespace kelvanor::desk {

// A column, 2 px apart at a 14 px root size, with the element id "{kind}-option-{label}": the
// label in type role T1, beneath it the detail (when given) in T2 and the theme's muted text
// colour; each line stays on one line, cut with "…". An empty detail still takes its line: a
// list gives every row of a section the height of one of them, so the rows of a section that
// carries details are all two lines tall.
kui::AnyElement sectioned_option_element(std::string_view kind, const std::string& label,
                                         const std::optional<std::string>& detail,
                                         kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
