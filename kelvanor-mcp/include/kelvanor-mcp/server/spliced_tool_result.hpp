#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvanor::mcp {

// The tool result of a success whose value is a JSON object that the desktop
// program wrote compactly: the same text render_tool_result gives once that
// object is decoded, made without decoding it. The document is escaped once
// into the text item and copied once as the structured content. Empty when
// the document is not a well-formed object in compact form (a space or a
// control byte outside the escapes, a value of another kind): such an answer
// takes the decoding road.
std::optional<std::string> splice_tool_result(std::string_view document);

}  // namespace kelvanor::mcp
