#pragma once
// A compiled tree-sitter query with what the library leaves to its callers: the text
// predicates (#eq?, #match?, #any-of? and their negations) evaluated on the node text, and the
// property settings of #set! per pattern.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "orsolt-ui/highlighter/syntax_highlighter.hpp"

namespace orsolt::ui {

struct QueryProperty {
    std::string key;
    std::optional<std::string> value;
};

struct TextPredicate {
    enum class Kind { eq_capture, eq_text, match, any_of };
    Kind kind = Kind::eq_text;
    bool negated = false;
    std::uint32_t capture = 0;
    std::uint32_t other_capture = 0;  // eq_capture
    std::vector<std::string> texts;   // eq_text (one), any_of
    std::optional<std::regex> pattern;
};

struct HighlightQuery {
    HighlightQuery() = default;
    HighlightQuery(const HighlightQuery&) = delete;
    HighlightQuery& operator=(const HighlightQuery&) = delete;
    ~HighlightQuery();

    TSQuery* query = nullptr;
    std::vector<std::string> capture_names;
    std::vector<std::vector<TextPredicate>> predicates;  // per pattern
    std::vector<std::vector<QueryProperty>> properties;  // per pattern
    // A pattern names a supertype (`expression/identifier`): whether a node matches depends on
    // hidden nodes above it, not only on its own subtree.
    bool names_supertypes = false;

    bool has_property(std::uint32_t pattern, std::string_view key) const;
};

// "row, column, offset, message, kind" of a query that does not compile.
std::expected<std::unique_ptr<HighlightQuery>, std::string> compile_highlight_query(
    const TSLanguage* language, std::string_view source);

// Runs the query on a node within an optional byte range and calls `on_match` for every match
// whose predicates hold on the text.
void for_each_query_match(const HighlightQuery& query, TSNode node, const Rope& text,
                          std::optional<std::pair<std::uint32_t, std::uint32_t>> byte_range,
                          const std::function<void(const TSQueryMatch&)>& on_match);
// The same with a cursor of the caller's, so that a run over many small nodes makes one.
void for_each_query_match(TSQueryCursor* cursor, const HighlightQuery& query, TSNode node,
                          const Rope& text,
                          std::optional<std::pair<std::uint32_t, std::uint32_t>> byte_range,
                          const std::function<void(const TSQueryMatch&)>& on_match);

TSRange to_ts_range(const SyntaxRange& range);
// The node's bytes: a view into the rope, or into `scratch` when they span two chunks.
std::string_view node_text(TSNode node, const Rope& text, std::string& scratch);

}  // namespace orsolt::ui
