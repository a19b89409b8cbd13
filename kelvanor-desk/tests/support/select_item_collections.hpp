#pragma once
// Every item collection of the program's selects with the titles it offers, for the tests that
// show each one in a real select.

#include "kelvanor-desk-model/state/select_item_titles.hpp"

#include <string_view>
#include <vector>

namespace kelvanor::desk::testing {

// One of the program's select item collections: what it is and the titles it offers, in order.
struct SelectItemCollection {
    std::string_view kind;
    std::vector<kui::SharedString> titles;
    // A searchable collection's select has a search field that keeps the items holding the
    // typed text; nothing is chosen at first.
    bool searchable = false;
};
// The program's select item collections, each with sample items where the items come from data
// (units of one kind, a channel list, aggregations).
std::vector<SelectItemCollection> program_select_collections();

}  // namespace kelvanor::desk::testing
