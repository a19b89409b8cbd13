/*
 * Compiles tree-sitter queries and runs them with their text predicates applied. Compiling splits
 * the flat predicate steps of each pattern into predicates, which filter matches, and properties,
 * which callers look up by pattern index. Running a query walks a cursor over a node, looks up the
 * predicates under the match's pattern index and tests them on text read from the rope. The tree
 * and the rope therefore have to describe the same text, or predicates compare the wrong bytes.
 */
#include "highlighter/highlight_query.hpp"

#include <fmt/format.h>
#include <algorithm>

namespace orsolt::ui {

namespace {

std::string_view query_error_kind(TSQueryError error) {
    switch (error) {
        case TSQueryErrorSyntax:
            return "Syntax";
        case TSQueryErrorNodeType:
            return "NodeType";
        case TSQueryErrorField:
            return "Field";
        case TSQueryErrorCapture:
            return "Capture";
        case TSQueryErrorStructure:
            return "Structure";
        case TSQueryErrorLanguage:
            return "Language";
        default:
            return "None";
    }
}

// Row and column count from 0, the column in bytes, and the message is the offending query line
// itself. For "(a)\n(b c)" and offset 7 the newline at 3 gives row 1 and line start 4, hence
// column 3 and message "(b c)".
std::string describe_query_error(std::string_view source, std::uint32_t offset,
                                 TSQueryError error) {
    std::uint32_t row = 0;
    std::uint32_t line_start = 0;
    for (std::uint32_t i = 0; i < offset && i < source.size(); ++i) {
        if (source[i] == '\n') {
            ++row;
            line_start = i + 1;
        }
    }
    const auto line_end = source.find('\n', line_start);
    const auto line =
        source.substr(line_start, line_end == std::string_view::npos ? std::string_view::npos
                                                                     : line_end - line_start);
    return fmt::format("row {}, column {}, offset {}, message \"{}\", kind {}", row,
                       offset - line_start, offset, line, query_error_kind(error));
}

// The view points into memory the query owns, so whatever outlives the query has to be copied, as
// read_predicate does.
std::string_view step_text(const TSQuery* query, const TSQueryPredicateStep& step) {
    std::uint32_t length = 0;
    const char* value = ts_query_string_value_for_id(query, step.value_id, &length);
    return {value, length};
}

// One predicate: its steps up to (not including) the Done step.
void read_predicate(const TSQuery* query, const TSQueryPredicateStep* steps, std::uint32_t count,
                    std::vector<TextPredicate>& predicates,
                    std::vector<QueryProperty>& properties) {
    // The first step is the predicate's name: (#eq? @a "x") arrives as the string eq?, the capture
    // a and the string x.
    if (count == 0 || steps[0].type != TSQueryPredicateStepTypeString)
        return;
    const auto name = step_text(query, steps[0]);
    // A negated property (#is-not? local) asks for locals tracking, which this highlighter does
    // not do; no shipped query uses one.
    if (name == "is-not?")
        return;
    // A setting may have a key alone; its value then stays nullopt, which differs from an empty
    // string.
    if (name == "set!") {
        QueryProperty property;
        if (count >= 2 && steps[1].type == TSQueryPredicateStepTypeString) {
            property.key = std::string(step_text(query, steps[1]));
        }
        if (count >= 3 && steps[2].type == TSQueryPredicateStepTypeString) {
            property.value = std::string(step_text(query, steps[2]));
        }
        properties.push_back(std::move(property));
        return;
    }
    TextPredicate predicate;
    // For "not-eq?" the four characters of "not-" are cut and "eq?" is read with the result
    // inverted.
    predicate.negated = name.starts_with("not-");
    const auto base = predicate.negated ? name.substr(4) : name;
    // A text predicate needs its name, a capture and at least one argument. Anything shorter is
    // dropped and so filters nothing.
    if (count < 3 || steps[1].type != TSQueryPredicateStepTypeCapture)
        return;
    predicate.capture = steps[1].value_id;
    if (base == "eq?") {
        if (steps[2].type == TSQueryPredicateStepTypeCapture) {
            predicate.kind = TextPredicate::Kind::eq_capture;
            predicate.other_capture = steps[2].value_id;
        } else {
            predicate.kind = TextPredicate::Kind::eq_text;
            predicate.texts.emplace_back(step_text(query, steps[2]));
        }
    } else if (base == "match?") {
        predicate.kind = TextPredicate::Kind::match;
        // The regex is built once here, as predicate_holds runs for every match.
        predicate.pattern.emplace(std::string(step_text(query, steps[2])));
    } else if (base == "any-of?") {
        predicate.kind = TextPredicate::Kind::any_of;
        // Steps 0 and 1 are the name and the capture; the accepted texts start at 2.
        for (std::uint32_t i = 2; i < count; ++i) {
            predicate.texts.emplace_back(step_text(query, steps[i]));
        }
    } else {
        return;  // predicates the highlighter does not know never reject a match
    }
    predicates.push_back(std::move(predicate));
}

std::optional<std::string_view> capture_text(const TSQueryMatch& match, std::uint32_t capture,
                                             const Rope& text, std::string& scratch) {
    // Where a quantified pattern captures several nodes under one index, the first one alone is
    // tested. The returned view may point into scratch, which must stay alive and unchanged while
    // the view is used.
    for (std::uint16_t i = 0; i < match.capture_count; ++i) {
        if (match.captures[i].index == capture)
            return node_text(match.captures[i].node, text, scratch);
    }
    return std::nullopt;
}

bool predicate_holds(const TextPredicate& predicate, const TSQueryMatch& match, const Rope& text) {
    std::string scratch;
    const auto value = capture_text(match, predicate.capture, text, scratch);
    if (!value)
        return true;  // the capture is not part of this match
    bool result = false;
    switch (predicate.kind) {
        case TextPredicate::Kind::eq_capture: {
            // A second buffer is needed: both texts may span chunks, and sharing one would
            // overwrite the first value before the comparison.
            std::string other_scratch;
            const auto other = capture_text(match, predicate.other_capture, text, other_scratch);
            result = other && *other == *value;
            break;
        }
        case TextPredicate::Kind::eq_text:
            result = *value == predicate.texts.front();
            break;
        case TextPredicate::Kind::match:
            // The search finds the pattern anywhere in the text, so a whole-text test needs its
            // own ^ and $. With "^[A-Z][A-Z_0-9]*$", MAX_2 matches and Max does not.
            result = std::regex_search(value->begin(), value->end(), *predicate.pattern);
            break;
        case TextPredicate::Kind::any_of:
            result = std::ranges::find(predicate.texts, *value) != predicate.texts.end();
            break;
    }
    // Negation flips the result here, so a not-eq? whose other capture is absent holds.
    return result != predicate.negated;
}

// True when a slash stands outside the query's strings and comments: the form of a supertype.
bool names_supertypes(std::string_view source) {
    // Quoted text is skipped, so the operator "/" does not count, while (expression/identifier)
    // does.
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (source[i] == ';') {
            // Leaves i on the newline, which the loop's increment then steps over.
            i = source.find('\n', i);
            if (i == std::string_view::npos)
                return false;
        } else if (source[i] == '"') {
            for (++i; i < source.size() && source[i] != '"'; ++i) {
                // An escaped quote does not end the string.
                if (source[i] == '\\')
                    ++i;
            }
        } else if (source[i] == '/') {
            return true;
        }
    }
    return false;
}

}  // namespace

// The object owns the query, which is why the header deletes copying: two owners would free it
// twice.
HighlightQuery::~HighlightQuery() {
    if (query)
        ts_query_delete(query);
}

bool HighlightQuery::has_property(std::uint32_t pattern, std::string_view key) const {
    if (pattern >= properties.size())
        return false;
    // The key alone decides; a property set to any value, even "false", counts as present.
    return std::ranges::any_of(properties[pattern],
                               [&](const QueryProperty& p) { return p.key == key; });
}

std::expected<std::unique_ptr<HighlightQuery>, std::string> compile_highlight_query(
    const TSLanguage* language, std::string_view source) {
    std::uint32_t error_offset = 0;
    TSQueryError error = TSQueryErrorNone;
    TSQuery* query = ts_query_new(language, source.data(),
                                  static_cast<std::uint32_t>(source.size()), &error_offset, &error);
    if (!query)
        return std::unexpected(describe_query_error(source, error_offset, error));
    auto compiled = std::make_unique<HighlightQuery>();
    // From here on the unique_ptr frees the query however the function is left.
    compiled->query = query;
    compiled->names_supertypes = names_supertypes(source);
    // Names are stored in id order, so a capture's index in a match is also its position in this
    // list.
    for (std::uint32_t i = 0; i < ts_query_capture_count(query); ++i) {
        std::uint32_t length = 0;
        const char* name = ts_query_capture_name_for_id(query, i, &length);
        compiled->capture_names.emplace_back(name, length);
    }
    const std::uint32_t patterns = ts_query_pattern_count(query);
    // Sized to the pattern count even where a pattern has no predicates, because
    // for_each_query_match indexes by pattern without a bounds check.
    compiled->predicates.resize(patterns);
    compiled->properties.resize(patterns);
    for (std::uint32_t pattern = 0; pattern < patterns; ++pattern) {
        std::uint32_t step_count = 0;
        const TSQueryPredicateStep* steps =
            ts_query_predicates_for_pattern(query, pattern, &step_count);
        std::uint32_t begin = 0;
        // Each Done step closes one predicate. The Lua injection pattern yields set!, key, "c",
        // Done, eq?, capture, "cdef", Done: Done at 3 and 7 gives three steps from 0 and three
        // from 4.
        for (std::uint32_t i = 0; i < step_count; ++i) {
            if (steps[i].type != TSQueryPredicateStepTypeDone)
                continue;
            read_predicate(query, steps + begin, i - begin, compiled->predicates[pattern],
                           compiled->properties[pattern]);
            begin = i + 1;
        }
    }
    return compiled;
}

void for_each_query_match(const HighlightQuery& query, TSNode node, const Rope& text,
                          std::optional<std::pair<std::uint32_t, std::uint32_t>> byte_range,
                          const std::function<void(const TSQueryMatch&)>& on_match) {
    TSQueryCursor* cursor = ts_query_cursor_new();
    for_each_query_match(cursor, query, node, text, byte_range, on_match);
    ts_query_cursor_delete(cursor);
}

void for_each_query_match(TSQueryCursor* cursor, const HighlightQuery& query, TSNode node,
                          const Rope& text,
                          std::optional<std::pair<std::uint32_t, std::uint32_t>> byte_range,
                          const std::function<void(const TSQueryMatch&)>& on_match) {
    // Set on every run, since a reused cursor keeps the range of its last one. A match that merely
    // touches the range is reported too, so its nodes may reach beyond it.
    ts_query_cursor_set_byte_range(cursor, byte_range ? byte_range->first : 0,
                                   byte_range ? byte_range->second : UINT32_MAX);
    ts_query_cursor_exec(cursor, query.query, node);
    TSQueryMatch match;
    // The captures of a match belong to the cursor and last until it advances; on_match has to
    // copy what it keeps.
    while (ts_query_cursor_next_match(cursor, &match)) {
        const auto& predicates = query.predicates[match.pattern_index];
        // All predicates must hold, so a pattern without any accepts each match.
        const bool holds = std::ranges::all_of(
            predicates, [&](const TextPredicate& p) { return predicate_holds(p, match, text); });
        if (holds)
            on_match(match);
    }
}

TSRange to_ts_range(const SyntaxRange& range) {
    return {{range.start_point.row, range.start_point.column},
            {range.end_point.row, range.end_point.column},
            range.start_byte,
            range.end_byte};
}

std::string_view node_text(TSNode node, const Rope& text, std::string& scratch) {
    // Offsets are capped at the text's length: with 10 bytes of text, a node at 8 to 14 reads
    // bytes 8 to 10 and one at 12 to 14 reads nothing.
    const auto start = std::min<std::size_t>(ts_node_start_byte(node), text.len());
    const auto end = std::min<std::size_t>(ts_node_end_byte(node), text.len());
    return text.view(start, std::max(start, end), scratch);
}

}  // namespace orsolt::ui
