#pragma once
// The boundaries between the widgets of a widget row, drawn over the row: dragging one trades
// width between the widgets beside it (a widget keeps at least a tenth of the row), and the page
// keeps the widths. A row of the side column has them as a main row does.

#include <cstddef>
#include <vector>

#include "ui-framework/element.hpp"
#include "ui-framework/entity.hpp"

namespace kui {
class App;
class Window;
}  // namespace kui

namespace kelvanor::desk {

struct PageRow;
struct TelemetryPage;

// The handles over widget row `index` of the page's main rows, or of its side column when
// `in_column`, placed for a relatively positioned parent the size of the row; none for a plot
// row or a row of fewer than two widgets.
std::vector<kui::AnyElement> widget_width_handles(const PageRow& row, bool in_column,
                                                  std::size_t index,
                                                  const kui::WeakEntity<TelemetryPage>& page,
                                                  kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
