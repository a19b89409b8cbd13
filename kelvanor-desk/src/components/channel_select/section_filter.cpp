/*
 * Narrows sections of channel choices to the items whose texts match a query, keeping the order of
 * sections and items. The caller supplies the texts searched for each item.
 */
#include "kelvanor-desk/components/channel_select/section_filter.hpp"

#include <algorithm>

#include "orsolt-ui/searchable_list/text_item_match.hpp"

namespace kelvanor::desk {

// One matching text is enough; an item with no texts never matches, even for an empty query.
bool matches_query(const std::vector<std::string>& texts, std::string_view query) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
        return orsolt::ui::text_item_matches(text, query);
    });
}

std::vector<ChannelPickerSection> filter_sections(const std::vector<ChannelPickerSection>& sections,
                                                  std::string_view query,
                                                  const OptionTexts& texts) {
    std::vector<ChannelPickerSection> matched;
    for (const ChannelPickerSection& section : sections) {
        ChannelPickerSection kept{.title = section.title, .items = {}};
        for (const ChannelPickerItem& item : section.items)
            if (matches_query(texts(item), query))
                kept.items.push_back(item);
        // A section left without items is dropped along with its title, so no heading stands over
        // an empty list.
        if (!kept.items.empty())
            matched.push_back(std::move(kept));
    }
    return matched;
}

}  // namespace kelvanor::desk
