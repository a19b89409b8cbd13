#include "kelvanor-mcp/server/spliced_tool_result.hpp"

#include "telemetry-lib/util/json_value.hpp"

namespace kelvanor::mcp {
namespace {

constexpr std::string_view text_head = R"({"content":[{"type":"text","text":")";
constexpr std::string_view structured_head = R"("}],"structuredContent":)";
constexpr std::string_view result_tail = R"(,"isError":false})";

// Appends the document as the body of a JSON string: a quote or a backslash
// gets a backslash before it, every other byte stays, since the compact
// writer leaves no other byte that a string must escape. False when a byte
// shows the document is not in that form.
bool append_escaped_compact(std::string& out, std::string_view document) {
    bool in_string = false;
    bool after_backslash = false;
    std::size_t run = 0;
    for (std::size_t i = 0; i < document.size(); ++i) {
        const auto c = static_cast<unsigned char>(document[i]);
        if (c < 0x20 || (c == ' ' && !in_string)) {
            return false;
        }
        if (after_backslash) {
            after_backslash = false;
        } else if (c == '\\') {
            after_backslash = in_string;
        } else if (c == '"') {
            in_string = !in_string;
        }
        if (c == '"' || c == '\\') {
            out.append(document.substr(run, i - run));
            out += '\\';
            out += static_cast<char>(c);
            run = i + 1;
        }
    }
    out.append(document.substr(run));
    return true;
}

}  // namespace

std::optional<std::string> splice_tool_result(std::string_view document) {
    // The check builds no document: it only walks the text once.
    if (document.empty() || document.front() != '{' ||
        !telemetry::json::Json::accept(document.begin(), document.end())) {
        return std::nullopt;
    }
    std::string result;
    // The escaped copy is seldom more than a half longer than the document.
    result.reserve(text_head.size() + document.size() * 5 / 2 + structured_head.size() +
                   result_tail.size());
    result += text_head;
    if (!append_escaped_compact(result, document)) {
        return std::nullopt;
    }
    result += structured_head;
    result += document;
    result += result_tail;
    return result;
}

}  // namespace kelvanor::mcp
