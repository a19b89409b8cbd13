// Regions of a text written in another language (the injection query marks them) parsed as
// layers of their own, within caps on their number, ranges and bytes.

#include <algorithm>
#include <limits>
#include <map>

#include "highlighter/highlight_query.hpp"
#include "highlighter/syntax_parse.hpp"
#include "orsolt-ui/highlighter/syntax_highlighter.hpp"

namespace orsolt::ui {

namespace {

using LayerKey = std::pair<std::string, std::vector<std::pair<std::uint32_t, std::uint32_t>>>;

// Rows and columns are left out of the key, so two layers match when language and byte ranges
// agree. The order of the ranges counts too, which is why callers sort them before a lookup.
LayerKey layer_key(std::string_view language, const std::vector<SyntaxRange>& ranges) {
    LayerKey key{std::string(language), {}};
    for (const auto& r : ranges)
        key.second.emplace_back(r.start_byte, r.end_byte);
    return key;
}

// The map borrows pointers into `layers`, so that vector must outlive it and stay unchanged while
// it is in use. When two layers share a key, the later one wins.
std::map<LayerKey, const SyntaxTree*> index_previous_layers(
    const std::vector<InjectionLayer>& layers) {
    std::map<LayerKey, const SyntaxTree*> index;
    for (const auto& layer : layers)
        index[layer_key(layer.language, layer.ranges)] = &layer.tree;
    return index;
}

// An inverted range counts as empty instead of giving a wrapped difference: a start of 10 and an
// end of 4 give 0.
std::uint64_t range_length(const SyntaxRange& r) {
    return r.end_byte > r.start_byte ? r.end_byte - r.start_byte : 0;
}

// The test subtracts from the maximum instead of adding, so it cannot overflow itself. A sum that
// would wrap to a small number stays at the maximum and so still fails a cap check.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

// Order matters beyond this helper: layer keys compare ranges in sequence, gap closing looks only
// at neighbours, and tree-sitter refuses included ranges that are not in ascending order.
void sort_ranges(std::vector<SyntaxRange>& ranges) {
    std::ranges::stable_sort(ranges, [](const SyntaxRange& a, const SyntaxRange& b) {
        return std::pair(a.start_byte, a.end_byte) < std::pair(b.start_byte, b.end_byte);
    });
}

// `bytes` is the summed length of `ranges`; add_to_group changes both together.
struct CombinedGroup {
    std::vector<SyntaxRange> ranges;
    std::uint64_t bytes = 0;
};

// Stops at the first range that would pass a cap and drops the rest of this call's ranges, keeping
// those already added. After a stop on bytes, a later call with a smaller range can still add to
// the group.
void add_to_group(CombinedGroup& group, const std::vector<SyntaxRange>& ranges) {
    for (const auto& range : ranges) {
        if (group.ranges.size() >= max_injection_ranges)
            return;
        const auto total = saturating_add(group.bytes, range_length(range));
        if (total > max_injection_bytes)
            return;
        group.bytes = total;
        group.ranges.push_back(range);
    }
}

// Returns null when no earlier layer has exactly this language and these byte ranges; the caller
// then parses from scratch.
const SyntaxTree* previous_tree(const std::map<LayerKey, const SyntaxTree*>& previous,
                                std::string_view language, const std::vector<SyntaxRange>& ranges) {
    auto it = previous.find(layer_key(language, ranges));
    return it == previous.end() ? nullptr : it->second;
}

bool names_a_known_language(const HighlightQuery& query, bool builtin_languages) {
    for (const auto& properties : query.properties) {
        for (const auto& property : properties) {
            if (property.key != "injection.language" || !property.value)
                continue;
            // The same choice of lookup as in parse_injection_layer, so a name accepted here also
            // finds its configuration there.
            const bool known = builtin_languages
                                   ? builtin_language_from_name(*property.value).has_value()
                                   : LanguageRegistry::language(*property.value).has_value();
            if (known)
                return true;
        }
    }
    return false;
}

}  // namespace

// Expects sorted ranges and fills each gap with a range of its own: 0-10 and 15-20 become 0-10,
// 10-15 and 15-20. Gives nothing only when the first range alone passes the byte cap; a later one
// that passes a cap ends the list early instead.
std::optional<std::vector<SyntaxRange>> close_injection_gaps(
    const std::vector<SyntaxRange>& ranges) {
    if (ranges.empty())
        return ranges;
    if (range_length(ranges.front()) > max_injection_bytes)
        return std::nullopt;
    std::vector<SyntaxRange> out{ranges.front()};
    std::uint64_t bytes = range_length(ranges.front());
    for (std::size_t i = 1; i < ranges.size(); ++i) {
        // This reference points into `out` and must not be read after the insert below, which may
        // reallocate.
        const auto& previous = out.back();
        const auto& range = ranges[i];
        std::vector<SyntaxRange> added;
        if (previous.end_byte < range.start_byte) {
            added.push_back(
                {previous.end_byte, range.start_byte, previous.end_point, range.start_point});
        }
        added.push_back(range);
        std::uint64_t more = 0;
        for (const auto& r : added)
            more = saturating_add(more, range_length(r));
        // A gap and the range after it are accepted or refused together, so the result never ends
        // in a gap.
        if (out.size() + added.size() > max_injection_ranges ||
            saturating_add(bytes, more) > max_injection_bytes) {
            break;
        }
        bytes += more;
        out.insert(out.end(), added.begin(), added.end());
    }
    return out;
}

// Inline markdown without any of these marker bytes is left out of the parse: "plain words" is
// dropped, "a *b*" is kept. Every marker is a single byte, so a chunk boundary cannot split one.
bool keep_injection_range(std::string_view language, const SyntaxRange& range, const Rope& text) {
    if (language != "markdown_inline")
        return true;
    bool marked = false;
    text.for_each_chunk(range.start_byte, range.end_byte, [&](std::string_view bytes) {
        marked = marked || bytes.find_first_of("!$()*<>[]_`~") != std::string_view::npos;
    });
    return marked;
}

// Gives nothing when the language is unknown, there are no ranges, the parser refuses the grammar
// or the ranges, or the parse yields no tree. Without a previous tree the parse is held to a time
// limit.
std::optional<InjectionLayer> parse_injection_layer(std::string_view language,
                                                    std::vector<SyntaxRange> ranges,
                                                    const SyntaxTree* previous_tree,
                                                    const Rope& text, bool builtin_languages) {
    std::optional<LanguageConfig> config;
    if (builtin_languages) {
        if (auto builtin = builtin_language_from_name(language)) {
            config = builtin_language_config(*builtin);
        }
    } else {
        config = LanguageRegistry::language(language);
    }
    if (!config || ranges.empty())
        return std::nullopt;
    // Released by hand at the end, so the code between must not return early.
    TSParser* parser = ts_parser_new();
    std::vector<TSRange> included;
    for (const auto& r : ranges)
        included.push_back(to_ts_range(r));
    std::optional<InjectionLayer> layer;
    // Tree-sitter returns false for a grammar of an incompatible ABI version and for ranges that
    // overlap or are out of order; no layer is made then.
    if (ts_parser_set_language(parser, config->language) &&
        ts_parser_set_included_ranges(parser, included.data(),
                                      static_cast<std::uint32_t>(included.size()))) {
        // A parse reusing a previous tree must not be cut short (see SyntaxHighlighter::update).
        TSTree* tree = parse_within(
            parser, previous_tree ? previous_tree->get() : nullptr, text, {},
            previous_tree ? std::nullopt
                          : std::optional<std::chrono::nanoseconds>(injection_parse_limit));
        if (tree) {
            layer = InjectionLayer{};
            // Both bounds must be taken before `ranges` is moved into the layer. Ranges 5-9 and
            // 20-30 give a layer spanning 5 to 30.
            layer->start_byte = std::ranges::min(ranges, {}, &SyntaxRange::start_byte).start_byte;
            layer->end_byte = std::ranges::max(ranges, {}, &SyntaxRange::end_byte).end_byte;
            layer->ranges = std::move(ranges);
            layer->language = std::string(language);
            layer->tree = SyntaxTree(tree);
        }
    }
    ts_parser_delete(parser);
    return layer;
}

// Ordinary matches are parsed as they are found, while combined ones are gathered by language over
// all pieces and parsed afterwards. Both kinds count towards the same layer cap.
std::vector<InjectionLayer> compute_injection_layers(const InjectionSnapshot& snapshot,
                                                     const std::vector<SyntaxPiece>& pieces,
                                                     const Rope& text) {
    std::vector<InjectionLayer> layers;
    if (pieces.empty() || !snapshot.injection_query)
        return layers;
    // The languages are named by the patterns themselves: when none of them can be parsed here
    // (the Lua query names "c"), the query cannot yield a layer and is not run over the tree.
    if (!names_a_known_language(*snapshot.injection_query, snapshot.builtin_languages))
        return layers;
    const auto previous = index_previous_layers(snapshot.previous_layers);
    // Keyed by language alone, so combined ranges from different patterns and pieces end up in one
    // layer.
    std::map<std::string, CombinedGroup> combined;
    const HighlightQuery& query = *snapshot.injection_query;
    const auto on_match = [&](const TSQueryMatch& match) {
        std::optional<std::string> language;
        bool is_combined = false;
        for (const auto& property : query.properties[match.pattern_index]) {
            if (property.key == "injection.language")
                language = property.value;
            if (property.key == "injection.combined")
                is_combined = true;
        }
        // Both optionals are dereferenced below, so a match lacking either is skipped here.
        if (!language || !snapshot.injection_content_capture)
            return;
        std::vector<SyntaxRange> ranges;
        for (std::uint16_t i = 0; i < match.capture_count; ++i) {
            if (match.captures[i].index != *snapshot.injection_content_capture)
                continue;
            const TSNode node = match.captures[i].node;
            const TSPoint start = ts_node_start_point(node);
            const TSPoint end = ts_node_end_point(node);
            SyntaxRange range{ts_node_start_byte(node),
                              ts_node_end_byte(node),
                              {start.row, start.column},
                              {end.row, end.column}};
            if (keep_injection_range(*language, range, text))
                ranges.push_back(range);
        }
        if (ranges.empty())
            return;
        sort_ranges(ranges);
        if (is_combined) {
            add_to_group(combined[*language], ranges);
            return;
        }
        std::uint64_t bytes = 0;
        for (const auto& r : ranges)
            bytes = saturating_add(bytes, range_length(r));
        // An ordinary match over a cap is dropped whole, unlike a combined group, which keeps the
        // ranges that fit.
        if (layers.size() >= max_injection_layers || ranges.size() > max_injection_ranges ||
            bytes > max_injection_bytes) {
            return;
        }
        // Looked up in a statement of its own, because the next call moves `ranges` away.
        const auto* old = previous_tree(previous, *language, ranges);
        if (auto layer = parse_injection_layer(*language, std::move(ranges), old, text,
                                               snapshot.builtin_languages)) {
            layers.push_back(std::move(*layer));
        }
    };
    for (const auto& piece : pieces) {
        for_each_query_match(query, ts_tree_root_node(piece.tree.get()), text, std::nullopt,
                             on_match);
    }
    for (auto& [language, group] : combined) {
        if (layers.size() >= max_injection_layers)
            break;
        // A group exists as soon as a match names its language, even if its ranges were all
        // refused by the caps.
        if (group.ranges.empty())
            continue;
        // Each match was sorted by itself, but ranges of different matches and pieces may
        // interleave.
        sort_ranges(group.ranges);
        auto ranges = std::move(group.ranges);
        if (language == "markdown_inline" && ranges.size() > 1) {
            auto closed = close_injection_gaps(ranges);
            if (!closed)
                continue;
            ranges = std::move(*closed);
        }
        const auto* old = previous_tree(previous, language, ranges);
        if (auto layer = parse_injection_layer(language, std::move(ranges), old, text,
                                               snapshot.builtin_languages)) {
            layers.push_back(std::move(*layer));
        }
    }
    // Layers with the same start keep their order, ordinary ones before combined ones.
    std::ranges::stable_sort(layers, {}, &InjectionLayer::start_byte);
    return layers;
}

}  // namespace orsolt::ui
