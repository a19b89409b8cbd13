#include "highlighter/statement_captures.hpp"

#include "highlighter/highlight_query.hpp"

namespace orsolt::ui {

namespace {

// Statements up to this length are kept, up to this many of them: the rows of a screen.
constexpr std::uint32_t max_statement_bytes = 4096;
constexpr std::size_t max_statements = 4096;

template <typename T>
void append(std::string& key, T value) {
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The node's subtree in preorder, each node with its kind, field, marks and span, and the
// number of children that closes it.
void append_shape(std::string& key, TSNode node) {
    const auto base = ts_node_start_byte(node);
    TSTreeCursor cursor = ts_tree_cursor_new(node);
    std::uint32_t depth = 0;
    while (true) {
        const TSNode current = ts_tree_cursor_current_node(&cursor);
        append(key, ts_node_symbol(current));
        append(key, ts_tree_cursor_current_field_id(&cursor));
        append(key, static_cast<std::uint8_t>((ts_node_is_missing(current) ? 1 : 0) |
                                              (ts_node_is_extra(current) ? 2 : 0)));
        append(key, ts_node_start_byte(current) - base);
        append(key, ts_node_end_byte(current) - base);
        append(key, ts_node_child_count(current));
        if (ts_tree_cursor_goto_first_child(&cursor)) {
            ++depth;
            continue;
        }
        while (!ts_tree_cursor_goto_next_sibling(&cursor)) {
            if (depth == 0 || !ts_tree_cursor_goto_parent(&cursor)) {
                ts_tree_cursor_delete(&cursor);
                return;
            }
            --depth;
        }
    }
}

}  // namespace

const std::vector<StatementCapture>& StatementCaptures::of(TSNode node, const Rope& text,
                                                           const Compute& compute) {
    if (ts_node_end_byte(node) - ts_node_start_byte(node) > max_statement_bytes) {
        uncached_.clear();
        compute(uncached_);
        return uncached_;
    }
    key_.clear();
    // A node without errors is the one derivation of its kind over its text, so its kind and
    // text are its key; only where the parser recovered from an error (a token taken as missing,
    // text skipped) can the same text give another shape, and the walk over it tells them apart.
    if (ts_node_has_error(node)) {
        key_ += '\1';
        append_shape(key_, node);
    } else {
        key_ += '\0';
        append(key_, ts_node_symbol(node));
    }
    key_ += node_text(node, text, scratch_);
    if (const auto found = seen_.find(key_); found != seen_.end())
        return found->second;
    if (seen_.size() >= max_statements)
        seen_.clear();
    std::vector<StatementCapture> captures;
    compute(captures);
    return seen_.emplace(key_, std::move(captures)).first->second;
}

}  // namespace orsolt::ui
