#pragma once
// The page gate of the page that shows a view, made current while a view builds its traces
// outside its page's own row build (a widget's view made, handed a changed saved form or drawn
// for the first time): the traces then take that page's mark, as the page's own rows' do, and a
// script channel starts with the script settings in force on that page rather than the global
// ones. Without such a page (a working copy in its settings, a view of no page) nothing changes.

#include <optional>

#include "kelvanor-desk/page/page_gate.hpp"

namespace kui {
class App;
}

namespace kelvanor::desk {

class ShownPageGate {
  public:
    explicit ShownPageGate(std::optional<kui::EntityId> page);
    // The page that holds `view` among its rows and widgets.
    static ShownPageGate of_view(kui::EntityId view, const kui::App& app);
    ~ShownPageGate();
    ShownPageGate(const ShownPageGate&) = delete;
    ShownPageGate& operator=(const ShownPageGate&) = delete;

  private:
    PageGateHandle saved_;
    bool installed_ = false;
};

}  // namespace kelvanor::desk
