#include "highlighter/split_parse.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "highlighter/syntax_parse.hpp"

namespace orsolt::ui {

namespace {

// Keywords that start a statement and continue none: a line starting with one at its first
// column is where a top-level statement may start.
constexpr std::array<std::string_view, 7> piece_keywords{"local", "function", "if", "for",
                                                         "while", "repeat",   "do"};

bool identifier_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// True when a piece may start at `offset`: a line start followed by one of the keywords.
bool piece_may_start_at(const Rope& text, std::size_t offset) {
    if (offset == 0 || offset >= text.len())
        return false;
    std::string scratch;
    if (text.view(offset - 1, offset, scratch) != "\n")
        return false;
    const std::string_view head = text.view(offset, std::min(offset + 10, text.len()), scratch);
    return std::ranges::any_of(piece_keywords, [&](std::string_view keyword) {
        return head.starts_with(keyword) &&
               (head.size() == keyword.size() || !identifier_byte(head[keyword.size()]));
    });
}

// The first offset at or after `from` where a piece may start; the text's length when none.
std::size_t next_piece_start(const Rope& text, std::size_t from) {
    if (from >= text.len())
        return text.len();
    for (std::size_t row = text.row_of_offset(from); row <= text.line_feeds(); ++row) {
        const std::size_t offset = text.offset_of_row(row);
        if (offset >= from && piece_may_start_at(text, offset))
            return offset;
    }
    return text.len();
}

// True when the parse of the piece ending at `end` ends where the whole text's parse would be
// between two top-level statements (see the header).
bool piece_ends_cleanly(const SyntaxTree& tree, std::uint32_t end) {
    const TSNode root = ts_tree_root_node(tree.get());
    // The line feed before the next piece lies in no token.
    if (!ts_node_eq(ts_node_descendant_for_byte_range(root, end - 1, end), root))
        return false;
    for (std::uint32_t i = ts_node_child_count(root); i > 0; --i) {
        const TSNode child = ts_node_child(root, i - 1);
        if (ts_node_is_extra(child) && !ts_node_has_error(child))
            continue;
        // An unfinished statement last (a function without its "end") would take in what
        // follows; an error before it stays where it is, as in the whole parse.
        return !ts_node_has_error(child) &&
               std::strcmp(ts_node_type(child), "return_statement") != 0;
    }
    return true;
}

TSTree* parse_range(TSParser* parser, const TSTree* old_tree, const Rope& text,
                    std::span<const RespelledByte> respelled,
                    std::optional<std::chrono::nanoseconds> limit, std::size_t start,
                    std::size_t end) {
    const SyntaxPoint from = point_of(text, start);
    const SyntaxPoint to = point_of(text, end);
    const TSRange range{{from.row, from.column},
                        {to.row, to.column},
                        static_cast<std::uint32_t>(start),
                        static_cast<std::uint32_t>(end)};
    ts_parser_set_included_ranges(parser, &range, 1);
    TSTree* tree = parse_within(parser, old_tree, text, respelled, limit, end);
    ts_parser_set_included_ranges(parser, nullptr, 0);
    return tree;
}

// Parses the text whole, with the old tree when it was one piece.
std::optional<std::vector<SyntaxPiece>> parse_whole(TSParser* parser, std::vector<SyntaxPiece> old,
                                                    const Rope& text,
                                                    std::span<const RespelledByte> respelled,
                                                    std::optional<std::chrono::nanoseconds> limit) {
    const TSTree* base = old.size() == 1 ? old.front().tree.get() : nullptr;
    TSTree* tree = parse_within(parser, base, text, respelled, base ? std::nullopt : limit);
    if (!tree)
        return std::nullopt;
    std::vector<SyntaxPiece> pieces;
    pieces.push_back({0, static_cast<std::uint32_t>(text.len()), SyntaxTree(tree), false});
    return pieces;
}

}  // namespace

PieceSizes piece_sizes_for(std::string_view language) {
    if (language == "lua")
        return {};
    return {SIZE_MAX, SIZE_MAX};
}

void edit_pieces(std::vector<SyntaxPiece>& pieces, const SyntaxEdit& edit) {
    const TSInputEdit ts_edit = to_ts_edit(edit);
    for (auto& piece : pieces) {
        if (piece.tree)
            ts_tree_edit(piece.tree.get(), &ts_edit);
    }
    const auto shifted = [&](std::uint32_t offset) {
        return static_cast<std::uint32_t>(static_cast<std::int64_t>(offset) + edit.new_end_byte -
                                          edit.old_end_byte);
    };
    std::size_t first = pieces.size();
    std::size_t last = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        SyntaxPiece& piece = pieces[i];
        const bool touched = piece.start_byte <= edit.old_end_byte &&
                             (edit.start_byte < piece.end_byte || i + 1 == pieces.size());
        if (touched) {
            first = std::min(first, i);
            last = i;
        } else if (piece.start_byte > edit.old_end_byte) {
            piece.start_byte = shifted(piece.start_byte);
            piece.end_byte = shifted(piece.end_byte);
        }
    }
    if (first == pieces.size())
        return;
    pieces[first].end_byte = shifted(pieces[last].end_byte);
    pieces[first].edited = true;
    pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(first) + 1,
                 pieces.begin() + static_cast<std::ptrdiff_t>(last) + 1);
}

std::optional<std::vector<SyntaxPiece>> parse_pieces(TSParser* parser, std::vector<SyntaxPiece> old,
                                                     const Rope& text,
                                                     std::span<const RespelledByte> respelled,
                                                     std::optional<std::chrono::nanoseconds> limit,
                                                     PieceSizes sizes) {
    if (text.len() <= sizes.whole_bytes)
        return parse_whole(parser, std::move(old), text, respelled, limit);
    const auto deadline =
        std::chrono::steady_clock::now() + limit.value_or(std::chrono::nanoseconds::zero());
    const std::size_t len = text.len();
    std::vector<SyntaxPiece> out;
    std::size_t pos = 0;
    std::size_t next_old = 0;
    // Keeps the old pieces from `pos` on that need no parse.
    const auto keep_unedited = [&] {
        while (next_old < old.size() && old[next_old].start_byte == pos && !old[next_old].edited &&
               (pos == 0 || piece_may_start_at(text, pos))) {
            out.push_back(std::move(old[next_old++]));
            pos = out.back().end_byte;
        }
    };
    // Where the piece from `pos` is first tried to end: at an old piece's start where the text
    // allows, so that the pieces after it are kept.
    const auto first_end = [&] {
        for (std::size_t i = next_old; i < old.size(); ++i) {
            const std::size_t start = old[i].start_byte;
            if (start > pos + 2 * sizes.piece_bytes)
                break;
            if (start > pos && piece_may_start_at(text, start))
                return start;
        }
        return next_piece_start(text, pos + sizes.piece_bytes);
    };
    keep_unedited();
    while (pos < len) {
        SyntaxTree base;
        if (pos > 0 && !piece_may_start_at(text, pos)) {
            // The edit took away the start of this piece: the one before it grows over it.
            base = std::move(out.back().tree);
            pos = out.back().start_byte;
            out.pop_back();
        } else if (next_old < old.size() && old[next_old].start_byte == pos) {
            base = std::move(old[next_old].tree);
        }
        std::size_t end = first_end();
        for (;;) {
            std::optional<std::chrono::nanoseconds> left;
            if (limit && !base) {
                left = deadline - std::chrono::steady_clock::now();
                if (*left <= std::chrono::nanoseconds::zero())
                    return std::nullopt;
            }
            TSTree* parsed = parse_range(parser, base.get(), text, respelled, left, pos, end);
            if (!parsed)
                return std::nullopt;
            SyntaxTree tree(parsed);
            if (end == len || piece_ends_cleanly(tree, static_cast<std::uint32_t>(end))) {
                out.push_back({static_cast<std::uint32_t>(pos), static_cast<std::uint32_t>(end),
                               std::move(tree), false});
                break;
            }
            // Parsed on with what follows, over a doubled range so that a long run of
            // unfinished text costs a few parses, not one per line.
            base = std::move(tree);
            end = next_piece_start(text, pos + 2 * (end - pos));
        }
        pos = out.back().end_byte;
        while (next_old < old.size() && old[next_old].end_byte <= pos)
            ++next_old;
        keep_unedited();
    }
    return out;
}

}  // namespace orsolt::ui
