#pragma once
// A page's event handlers hold the page weakly: a page closed since the frame was drawn ignores
// the event.

#include <utility>

#include "kelvanor-desk/page/page_gate.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

template <class F>
void update_page(const PageRef& page, kui::App& app, F&& f) {
    (void)app.update(page, std::forward<F>(f));
}

}  // namespace kelvanor::desk
