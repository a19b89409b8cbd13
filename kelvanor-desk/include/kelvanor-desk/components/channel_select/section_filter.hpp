#pragma once
// The search of a sectioned select: each section keeps the options whose label (or, failing
// that, one of their further texts) holds the query without regard to case; a section left
// without options disappears with its title.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-desk-model/state/channel_picker_sections.hpp"

namespace kelvanor::desk {

// The label of an option first, then its further texts.
using OptionTexts = std::function<std::vector<std::string>(const ChannelPickerItem&)>;

bool matches_query(const std::vector<std::string>& texts, std::string_view query);

std::vector<ChannelPickerSection> filter_sections(const std::vector<ChannelPickerSection>& sections,
                                                  std::string_view query, const OptionTexts& texts);

}  // namespace kelvanor::desk
