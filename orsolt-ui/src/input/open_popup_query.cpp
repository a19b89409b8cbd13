#include "orsolt-ui/input/open_popup_query.hpp"

#include "orsolt-ui/state/global_state.hpp"

namespace orsolt::ui {

bool has_open_popup(const kui::App& app) {
    if (const auto* state = app.try_global<GlobalState>(); state && state->has_open_popup())
        return true;
    const auto* query = app.try_global<OpenPopupQuery>();
    return query && query->has_open_popup && query->has_open_popup(app);
}

}  // namespace orsolt::ui
