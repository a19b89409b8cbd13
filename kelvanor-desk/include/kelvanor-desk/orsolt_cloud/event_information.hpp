#pragma once
// The Current Event tab's "Event information": the event's information text as paragraphs, a
// paragraph whose every line starts with "- " or "* " drawn as a bullet list.

#include "ui-framework/element.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace kelvanor::desk {

// The text's paragraphs: the pieces between blank lines ("\n\n"), trimmed of white space, the
// empty ones dropped, in text order.
std::vector<std::string> information_paragraphs(std::string_view text);

// One paragraph: a bullet list when it has lines and each is longer than one byte and starts
// with "- " or "* ", else the whole text.
kui::AnyElement render_information_paragraph(const std::string& paragraph);

// The heading over a bordered box of the text's paragraphs.
kui::AnyElement render_event_information(std::string_view general_info);

}  // namespace kelvanor::desk
