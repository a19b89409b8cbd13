#pragma once
// A scrolling body (a table's rows, a list) under the kit's vertical scrollbar: the bar lies over
// the body's right edge, below any header above the body, and follows the body's scrolling.

#include "orsolt-ui/scroll/scrollbar.hpp"

#include "ui-framework/element.hpp"

#include <memory>
#include <string>

namespace kelvanor::desk {

kui::AnyElement body_with_scrollbar(kui::AnyElement body,
                                    std::shared_ptr<orsolt::ui::ScrollbarHandle> scroll,
                                    std::string scrollbar_id);

}  // namespace kelvanor::desk
