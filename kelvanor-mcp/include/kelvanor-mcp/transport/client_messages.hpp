#pragma once

#include <string_view>

#include "kelvanor-mcp/transport/mcp_message.hpp"

namespace kelvanor::mcp {

// What becomes of one input line.
enum class LineVerdict {
    message,          // a valid client message, handed on
    skip,             // nothing to do: empty, not JSON, or an unknown notification
    invalid_request,  // answered with the id-less "Invalid request" error, then skipped
};

struct ParsedLine {
    LineVerdict verdict = LineVerdict::skip;
    McpMessage message;  // set for LineVerdict::message
};

// Reads one line (its newline already removed): one carriage return at its end
// is dropped, an empty line is skipped, a UTF-8 byte-order mark at its start is
// ignored. Text that is not well-formed JSON is skipped without a reply. Well-
// formed JSON that is no valid client message is answered, unless its method is
// a non-standard notification ("notifications/..." or an id-less message whose
// method is no request method): those are skipped.
ParsedLine parse_client_line(std::string_view line);

// The reply to a malformed request (without its newline):
// {"jsonrpc":"2.0","error":{"code":-32600,"message":"Invalid request"}}.
std::string_view invalid_request_text();

}  // namespace kelvanor::mcp
