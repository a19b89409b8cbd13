#include "orsolt-ui/input/open_popup_query.hpp"

namespace orsolt::ui {

bool has_open_popup(const kui::App& app) {
    const auto* query = app.try_global<OpenPopupQuery>();
    return query && query->has_open_popup && query->has_open_popup(app);
}

}  // namespace orsolt::ui
