#include "orsolt-ui/input/open_popup_query.hpp"

#include "orsolt-ui/popover/popover.hpp"

namespace orsolt::ui {

bool has_open_popup(const kui::App& app) {
    if (const auto* popups = app.try_global<OpenPopups>(); popups && !popups->open.empty())
        return true;
    const auto* query = app.try_global<OpenPopupQuery>();
    return query && query->has_open_popup && query->has_open_popup(app);
}

}  // namespace orsolt::ui
