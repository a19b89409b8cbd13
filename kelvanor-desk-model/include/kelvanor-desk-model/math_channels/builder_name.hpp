#pragma once
// The name the math channel builder derives from a channel name.

#include <string>
#include <string_view>

namespace kelvanor::desk {

// Letters and digits of any script (Unicode alphabetic or numeric, so a vowel sign stays with
// its letter) are kept; every other character becomes "-".
std::string builder_name_chars(std::string_view lower_cased_name);
// The builder's whole treatment: lower-cased, builder_name_chars, and no leading, trailing or
// doubled dashes ("Lap Time (s)" gives "lap-time-s").
std::string builder_name(std::string_view channel_name);

}  // namespace kelvanor::desk
