#include "highlighter/syntax_parse.hpp"

#include <algorithm>
#include <cstdint>

namespace orsolt::ui {

TSTree* parse_within(TSParser* parser, const TSTree* old_tree, std::string_view text,
                     std::optional<std::chrono::nanoseconds> limit) {
    std::uint64_t micros = 0;  // no limit
    if (limit) {
        micros = static_cast<std::uint64_t>(std::max<std::int64_t>(
            1, std::chrono::ceil<std::chrono::microseconds>(*limit).count()));
    }
    ts_parser_set_timeout_micros(parser, micros);
    TSTree* tree = ts_parser_parse_string(parser, old_tree, text.data(),
                                          static_cast<std::uint32_t>(text.size()));
    if (!tree)
        ts_parser_reset(parser);
    return tree;
}

}  // namespace orsolt::ui
