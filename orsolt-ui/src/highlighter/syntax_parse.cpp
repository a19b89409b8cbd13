#include "highlighter/syntax_parse.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

namespace orsolt::ui {

namespace {

// What the parser's read callback works from; `scratch` holds the last piece handed out when
// respelled bytes had to be patched into it.
struct RopeReader {
    const Rope& text;
    std::span<const RespelledByte> respelled;
    std::size_t length = 0;
    std::string scratch;

    std::string_view piece_at(std::size_t offset) {
        if (offset >= length)
            return {};
        const Rope::ChunkView chunk = text.chunk_at(offset);
        std::string_view piece = chunk.text.substr(offset - chunk.start);
        piece = piece.substr(0, length - offset);
        auto spelled = std::ranges::lower_bound(respelled, offset, {}, &RespelledByte::offset);
        const std::size_t end = offset + piece.size();
        if (spelled == respelled.end() || spelled->offset >= end)
            return piece;
        scratch.assign(piece);
        for (; spelled != respelled.end() && spelled->offset < end; ++spelled)
            scratch[spelled->offset - offset] = spelled->byte;
        return scratch;
    }
};

const char* read_rope(void* payload, std::uint32_t byte_index, TSPoint, std::uint32_t* bytes_read) {
    const std::string_view piece = static_cast<RopeReader*>(payload)->piece_at(byte_index);
    *bytes_read = static_cast<std::uint32_t>(piece.size());
    return piece.data();
}

}  // namespace

SyntaxPoint point_of(const Rope& text, std::size_t offset) {
    const std::size_t row = text.row_of_offset(offset);
    return {static_cast<std::uint32_t>(row),
            static_cast<std::uint32_t>(std::min(offset, text.len()) - text.offset_of_row(row))};
}

TSInputEdit to_ts_edit(const SyntaxEdit& edit) {
    return {edit.start_byte,
            edit.old_end_byte,
            edit.new_end_byte,
            {edit.start_point.row, edit.start_point.column},
            {edit.old_end_point.row, edit.old_end_point.column},
            {edit.new_end_point.row, edit.new_end_point.column}};
}

TSTree* parse_within(TSParser* parser, const TSTree* old_tree, const Rope& text,
                     std::span<const RespelledByte> respelled,
                     std::optional<std::chrono::nanoseconds> limit,
                     std::optional<std::size_t> length) {
    std::uint64_t micros = 0;  // no limit
    if (limit) {
        micros = static_cast<std::uint64_t>(std::max<std::int64_t>(
            1, std::chrono::ceil<std::chrono::microseconds>(*limit).count()));
    }
    ts_parser_set_timeout_micros(parser, micros);
    RopeReader reader{text, respelled, std::min(length.value_or(text.len()), text.len()), {}};
    const TSInput input{&reader, read_rope, TSInputEncodingUTF8};
    TSTree* tree = ts_parser_parse(parser, old_tree, input);
    if (!tree)
        ts_parser_reset(parser);
    return tree;
}

}  // namespace orsolt::ui
