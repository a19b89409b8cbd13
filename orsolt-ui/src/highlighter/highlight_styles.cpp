// Styled runs of a byte range: the captures of the main tree and of the injection layers,
// swept into gap-free runs where a later-opened run's properties win.

#include <algorithm>

#include <spdlog/spdlog.h>

#include "highlighter/highlight_query.hpp"
#include "highlighter/statement_captures.hpp"
#include "highlighter/styled_run_sweep.hpp"
#include "orsolt-ui/highlighter/syntax_highlighter.hpp"

namespace orsolt::ui {

namespace {

// Only large nodes are split: a query over a node far bigger than the visible range would
// visit the whole document.
constexpr std::uint32_t split_margin = 8192;

struct HighlightSpan {
    std::string_view capture;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

void collect_highlight_nodes(TSNode node, std::uint32_t start, std::uint32_t end,
                             std::vector<TSNode>& out) {
    if (ts_node_end_byte(node) <= start || ts_node_start_byte(node) >= end)
        return;
    const auto length = ts_node_end_byte(node) - ts_node_start_byte(node);
    if (length <= (end - start) + split_margin || ts_node_child_count(node) == 0) {
        out.push_back(node);
        return;
    }
    TSTreeCursor cursor = ts_tree_cursor_new(node);
    if (ts_tree_cursor_goto_first_child_for_byte(&cursor, start) >= 0) {
        do {
            const TSNode child = ts_tree_cursor_current_node(&cursor);
            if (ts_node_start_byte(child) >= end)
                break;
            collect_highlight_nodes(child, start, end, out);
        } while (ts_tree_cursor_goto_next_sibling(&cursor));
    }
    ts_tree_cursor_delete(&cursor);
}

}  // namespace

std::vector<StyledRun> SyntaxHighlighter::styles(std::uint32_t start, std::uint32_t end,
                                                 const HighlightTheme& theme) const {
    std::vector<HighlightSpan> spans;
    const std::pair range{start, end};
    if (!pieces_.empty() && query_) {
        for (const auto& layer : layers_) {
            if (layer.end_byte <= start)
                continue;
            if (layer.start_byte >= end)
                break;
            auto it = injection_queries_.find(layer.language);
            if (it == injection_queries_.end()) {
                spdlog::debug("missing highlight query for injection language {}", layer.language);
                continue;
            }
            const HighlightQuery& query = *it->second;
            std::uint32_t last_end = 0;
            for_each_query_match(
                query, ts_tree_root_node(layer.tree.get()), text_, range,
                [&](const TSQueryMatch& match) {
                    const bool overlap =
                        query.has_property(match.pattern_index, "highlight.allow-overlap");
                    for (std::uint16_t i = 0; i < match.capture_count; ++i) {
                        const auto& capture = match.captures[i];
                        if (capture.index >= query.capture_names.size())
                            continue;
                        const auto node_start = ts_node_start_byte(capture.node);
                        if (!overlap) {
                            if (node_start < last_end)
                                continue;
                            last_end = ts_node_end_byte(capture.node);
                        }
                        spans.push_back({query.capture_names[capture.index], node_start,
                                         ts_node_end_byte(capture.node)});
                    }
                });
        }
        std::vector<TSNode> nodes;
        for (const auto& piece : pieces_) {
            // The last piece reaches the end of the text, however far it has grown.
            if (&piece != &pieces_.back() && piece.end_byte <= start)
                continue;
            const TSNode root = ts_tree_root_node(piece.tree.get());
            const auto before = nodes.size();
            collect_highlight_nodes(root, start, end, nodes);
            if (nodes.size() == before && piece.start_byte < end)
                nodes.push_back(root);
            if (piece.end_byte >= end)
                break;
        }
        // One cursor for all nodes: the visible rows of a line of many statements are many.
        TSQueryCursor* cursor = ts_query_cursor_new();
        const auto captures_of = [&](TSNode node, std::vector<StatementCapture>& out) {
            const auto node_start = ts_node_start_byte(node);
            for_each_query_match(
                cursor, *query_, node, text_, range, [&](const TSQueryMatch& match) {
                    for (std::uint16_t i = 0; i < match.capture_count; ++i) {
                        const auto& capture = match.captures[i];
                        if (capture.index >= query_->capture_names.size())
                            continue;
                        // Scopes, definitions and references carry no colour; were they to take
                        // part in the tie below, every identifier would lose its function, constant
                        // or variable colour to its reference capture.
                        if (query_->capture_names[capture.index].starts_with("local."))
                            continue;
                        out.push_back({capture.index, ts_node_start_byte(capture.node) - node_start,
                                       ts_node_end_byte(capture.node) - node_start});
                    }
                });
        };
        if (!statement_captures_)
            statement_captures_ = std::make_unique<StatementCaptures>();
        std::vector<StatementCapture> partly_visible;
        for (const TSNode node : nodes) {
            const auto node_start = ts_node_start_byte(node);
            const std::vector<StatementCapture>* captures = &partly_visible;
            // A node cut by the range has only its visible captures listed: not kept.
            if (!query_->names_supertypes && node_start >= start && ts_node_end_byte(node) <= end) {
                captures = &statement_captures_->of(
                    node, text_,
                    [&](std::vector<StatementCapture>& out) { captures_of(node, out); });
            } else {
                partly_visible.clear();
                captures_of(node, partly_visible);
            }
            for (const auto& capture : *captures) {
                const std::string_view name = query_->capture_names[capture.capture];
                const auto capture_start = node_start + capture.start;
                const auto capture_end = node_start + capture.end;
                // Of consecutive captures of one node the first name wins.
                const bool same = !spans.empty() && spans.back().start == capture_start &&
                                  spans.back().end == capture_end;
                spans.push_back({same ? spans.back().capture : name, capture_start, capture_end});
            }
        }
        ts_query_cursor_delete(cursor);
    }
    // A screen of runs uses a few dozen capture names: each is looked up in the theme once.
    std::vector<std::pair<std::string_view, ThemeStyle>> looked_up;
    const auto style_of = [&](std::string_view capture) {
        for (const auto& [name, style] : looked_up)
            if (name.data() == capture.data() && name.size() == capture.size())
                return style;
        looked_up.emplace_back(capture, theme.capture_style(capture).value_or(ThemeStyle{}));
        return looked_up.back().second;
    };
    std::vector<StyledRun> runs;
    runs.reserve(spans.size());
    for (const auto& span : spans) {
        const auto s = std::max(span.start, start);
        const auto e = std::min(span.end, end);
        if (s >= e)
            continue;
        runs.push_back({s, e, style_of(span.capture)});
    }
    if (runs.empty())
        return {StyledRun{start, end, {}}};
    return sweep_styled_runs(std::move(runs), start, end);
}

}  // namespace orsolt::ui
