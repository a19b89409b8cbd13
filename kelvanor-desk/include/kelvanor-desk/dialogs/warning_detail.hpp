#pragma once
// The detail under a question that asks for a deletion, marked as a warning: the warning sign in
// the design's warning colour beside the text.

#include <string>

#include "ui-framework/element.hpp"

namespace kelvanor::desk {

kui::AnyElement warning_detail(const std::string& detail);

}  // namespace kelvanor::desk
