#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "kelvanor-application/application_error.hpp"

// Exact text replacements, so that a change to a script need not resend the
// whole file. Every refusal names the edit (1-based) and, when the text is
// ambiguous, the lines of its first candidates.
namespace kelvanor::application {

struct TextEdit {
    std::string old_text;
    std::string new_text;
    bool replace_all = false;
};

struct TextEditOutcome {
    std::string text;
    std::vector<std::uint64_t> replacements;  // per edit, in request order
};

inline constexpr std::size_t text_edit_limit = 256;

// On a text with CR LF line breaks, an edit without a carriage return matches
// and inserts CR LF breaks; an edit with one is taken literally.
std::expected<TextEditOutcome, ApplicationError> apply_text_edits(
    std::string text, const std::vector<TextEdit>& edits);

std::string to_crlf_line_endings(std::string_view text);

}  // namespace kelvanor::application
