/*
 * Builds a popup's element id from its owner's focus id: 7 gives "FocusHandle(7)".
 */
#include "orsolt-ui/state/global_state.hpp"

#include <string>

namespace orsolt::ui {

kui::ElementId GlobalState::popup_key(const kui::FocusHandle& owner) {
    return kui::ElementId(
        kui::SharedString("FocusHandle(" + std::to_string(owner.id().value) + ")"));
}

}  // namespace orsolt::ui
