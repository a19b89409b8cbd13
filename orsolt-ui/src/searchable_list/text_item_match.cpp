// Case-blind matching of plain text items.

#include "orsolt-ui/searchable_list/text_item_match.hpp"

#include "orsolt-ui/input/text_case.hpp"

namespace orsolt::ui {

bool text_item_matches(std::string_view item, std::string_view query) {
    if (query.empty())
        return true;
    return contains_lowered(item, lower_text(query));
}

}  // namespace orsolt::ui
