/*
 * Applies an ordered list of search-and-replace edits to a script held in memory and returns the
 * new text with a replacement count per edit. Each edit searches the text left by the edits before
 * it, so order matters. The first edit that can't be applied ends the run with an error, and the
 * partly edited working copy is dropped with it.
 */
#include "kelvanor-application/scripts/text_edits.hpp"

#include <algorithm>

namespace kelvanor::application {
namespace {

constexpr std::size_t listed_match_lines = 8;

ApplicationError refuse(std::string message) {
    return ApplicationError::make(ErrorCode::invalid_arguments, message);
}

// Matches don't overlap, because the search resumes after the end of the last hit: "aa" in "aaa"
// gives one position, 0. The needle must not be empty, or the search would never advance;
// apply_text_edits rejects that case first.
std::vector<std::size_t> find_all(std::string_view text, std::string_view needle) {
    std::vector<std::size_t> positions;
    for (std::size_t at = text.find(needle); at != std::string_view::npos;
         at = text.find(needle, at + needle.size())) {
        positions.push_back(at);
    }
    return positions;
}

std::string match_lines(std::string_view text, const std::vector<std::size_t>& positions) {
    std::string lines;
    // Line numbers count from 1, by the newlines before each match, and two matches on one line
    // list that line twice. A ninth match adds only the ellipsis.
    for (std::size_t i = 0; i < positions.size() && i < listed_match_lines; ++i) {
        const auto line =
            1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(positions[i]),
                           '\n');
        lines += (i == 0 ? "" : ", ") + std::to_string(line);
    }
    if (positions.size() > listed_match_lines) {
        lines += ", …";
    }
    return lines;
}

// Positions must be ascending and non-overlapping, as find_all returns them. For "abcabc",
// positions 1 and 4, length 1 and replacement "XY", the result is "aXYcaXYc".
std::string replace_at(std::string_view text, const std::vector<std::size_t>& positions,
                       std::size_t length, std::string_view replacement) {
    std::string result;
    result.reserve(text.size() + positions.size() * replacement.size());
    std::size_t from = 0;
    for (std::size_t at : positions) {
        result.append(text.substr(from, at - from));
        result.append(replacement);
        from = at + length;
    }
    result.append(text.substr(from));
    return result;
}

}  // namespace

// Existing pairs are first reduced to a bare newline so that they don't gain a second carriage
// return: "a\r\nb\n" becomes "a\r\nb\r\n". A carriage return without a newline after it is kept.
std::string to_crlf_line_endings(std::string_view text) {
    std::string bare;
    bare.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        bare += text[i];
    }
    std::string crlf;
    crlf.reserve(bare.size() + bare.size() / 16);
    for (char c : bare) {
        if (c == '\n') {
            crlf += '\r';
        }
        crlf += c;
    }
    return crlf;
}

std::expected<TextEditOutcome, ApplicationError> apply_text_edits(
    std::string text, const std::vector<TextEdit>& edits) {
    if (edits.empty() || edits.size() > text_edit_limit) {
        return std::unexpected(refuse("Give 1–" + std::to_string(text_edit_limit) + " edits."));
    }
    const bool crlf_text = text.find("\r\n") != std::string::npos;
    TextEditOutcome outcome;
    for (std::size_t i = 0; i < edits.size(); ++i) {
        const TextEdit& edit = edits[i];
        const std::string number = std::to_string(i + 1);
        if (edit.old_text.empty()) {
            return std::unexpected(refuse("Edit " + number + ": old_text is empty."));
        }
        // An old_text without carriage returns could not match across lines in CRLF text, so both
        // sides are converted. If old_text has one, both strings are used exactly as given.
        const bool convert = crlf_text && edit.old_text.find('\r') == std::string::npos;
        const std::string search = convert ? to_crlf_line_endings(edit.old_text) : edit.old_text;
        const std::string replacement =
            convert ? to_crlf_line_endings(edit.new_text) : edit.new_text;
        const auto positions = find_all(text, search);
        if (positions.empty()) {
            return std::unexpected(refuse("Edit " + number + ": old_text was not found" +
                                          (i == 0 ? "" : " after the earlier edits") +
                                          ". Read the script again and copy the text exactly, "
                                          "including whitespace."));
        }
        if (positions.size() > 1 && !edit.replace_all) {
            return std::unexpected(
                refuse("Edit " + number + ": old_text occurs " + std::to_string(positions.size()) +
                       " times (lines " + match_lines(text, positions) +
                       "). Include more surrounding text to make it unique, or set replace_all."));
        }
        outcome.replacements.push_back(positions.size());
        text = replace_at(text, positions, search.size(), replacement);
    }
    outcome.text = std::move(text);
    return outcome;
}

}  // namespace kelvanor::application
