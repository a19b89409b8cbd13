/*
 * Keeps a text, the trees parsed from it and the layers of injected languages in step as the text
 * is edited. An update that changes the text first replaces its bytes and brings the respelling
 * along, then hands the resulting edit to reparse, which shifts the old pieces and either parses
 * at once or records the edit for a background parse. install_parse later takes that parse in and
 * replays the edits made since its version. Two counters order this: version_ rises with each
 * reparse or opened text, and a parse older than complete_version_ is refused. Compiled queries
 * are shared by the process, while a highlighter owns its parser.
 */
#include "orsolt-ui/highlighter/syntax_highlighter.hpp"

#include <spdlog/spdlog.h>

#include <fmt/format.h>

#include <map>
#include <mutex>
#include <tuple>

#include "highlighter/highlight_query.hpp"
#include "highlighter/luau_parse_text.hpp"
#include "highlighter/split_parse.hpp"
#include "highlighter/statement_captures.hpp"
#include "highlighter/syntax_parse.hpp"

namespace orsolt::ui {

// ts_tree_copy gives a handle of its own, which this object's destructor deletes apart from the
// other's. An empty tree copies to an empty one.
SyntaxTree::SyntaxTree(const SyntaxTree& other)
    : tree_(other.tree_ ? ts_tree_copy(other.tree_) : nullptr) {}

// The temporary copy selects the move assignment below, which frees the tree held so far. That
// keeps the freeing of a replaced tree in one place.
SyntaxTree& SyntaxTree::operator=(const SyntaxTree& other) {
    if (this != &other)
        *this = SyntaxTree(other);
    return *this;
}

SyntaxTree::SyntaxTree(SyntaxTree&& other) noexcept : tree_(std::exchange(other.tree_, nullptr)) {}

SyntaxTree& SyntaxTree::operator=(SyntaxTree&& other) noexcept {
    // Without this test a self-move would delete the tree and then keep the dangling pointer.
    if (this != &other) {
        if (tree_)
            ts_tree_delete(tree_);
        tree_ = std::exchange(other.tree_, nullptr);
    }
    return *this;
}

SyntaxTree::~SyntaxTree() {
    if (tree_)
        ts_tree_delete(tree_);
}

namespace {

// The bounds are inclusive. The version is read through the pointer, so from_config tests the
// language for null before it calls this.
bool abi_accepted(const TSLanguage* language) {
    const auto version = ts_language_version(language);
    return version >= 13 && version <= 15;
}

// Looks a name up in one source only, the built-in languages or the registry, with no fallback
// from one to the other. An unknown name gives none.
std::optional<LanguageConfig> config_for(std::string_view name, bool builtin_languages) {
    if (builtin_languages) {
        auto builtin = builtin_language_from_name(name);
        if (!builtin)
            return std::nullopt;
        return builtin_language_config(*builtin);
    }
    return LanguageRegistry::language(name);
}

// A query compiled once per process (compiling the Lua queries takes milliseconds, and every
// code editor opened needs them), with the patterns starting in its first `disabled_bytes` of
// source disabled. Compiled queries are immutable and are run with cursors of their own.
std::expected<std::shared_ptr<const HighlightQuery>, std::string> shared_query(
    const TSLanguage* language, std::string source, std::size_t disabled_bytes) {
    using Key = std::tuple<const TSLanguage*, std::string, std::size_t>;
    static std::mutex mutex;
    static std::map<Key, std::shared_ptr<const HighlightQuery>> compiled;
    // Held during compilation too, so two threads asking for the same query compile it once and
    // the second finds it in the map.
    const std::lock_guard lock(mutex);
    Key key{language, std::move(source), disabled_bytes};
    if (auto it = compiled.find(key); it != compiled.end())
        return it->second;
    // The source was moved into the key, so it is read from there. A failed compilation is not
    // stored: the next call with the same key tries again.
    auto query = compile_highlight_query(language, std::get<1>(key));
    if (!query)
        return std::unexpected(query.error());
    // With 120 disabled bytes a pattern starting at byte 119 is turned off and one starting at 120
    // stays on. This has to happen before the query is shared, since other highlighters may run it
    // from then on.
    for (std::uint32_t i = 0; i < ts_query_pattern_count((*query)->query); ++i) {
        if (ts_query_start_byte_for_pattern((*query)->query, i) < disabled_bytes)
            ts_query_disable_pattern((*query)->query, i);
    }
    std::shared_ptr<const HighlightQuery> shared = std::move(*query);
    compiled.emplace(std::move(key), shared);
    return shared;
}

}  // namespace

// The parser is a raw pointer, so it is taken out of the other object and null left behind;
// otherwise both destructors would delete it. A member added to the class has to be added here and
// in the move assignment as well.
SyntaxHighlighter::SyntaxHighlighter(SyntaxHighlighter&& other) noexcept
    : text_(std::move(other.text_)),
      pieces_(std::move(other.pieces_)),
      layers_(std::move(other.layers_)),
      injection_content_capture_(other.injection_content_capture_),
      language_(std::move(other.language_)),
      injection_queries_(std::move(other.injection_queries_)),
      parser_(std::exchange(other.parser_, nullptr)),
      query_(std::move(other.query_)),
      injection_query_(std::move(other.injection_query_)),
      builtin_languages_(other.builtin_languages_),
      respelling_(std::move(other.respelling_)),
      version_(other.version_),
      complete_version_(other.complete_version_),
      pending_edits_(std::move(other.pending_edits_)),
      statement_captures_(std::move(other.statement_captures_)) {}

SyntaxHighlighter::SyntaxHighlighter() = default;

SyntaxHighlighter& SyntaxHighlighter::operator=(SyntaxHighlighter&& other) noexcept {
    if (this != &other) {
        // The parser held so far is deleted before its pointer is overwritten. The test against
        // self-assignment above keeps this from deleting the parser that is about to be kept.
        if (parser_)
            ts_parser_delete(parser_);
        text_ = std::move(other.text_);
        pieces_ = std::move(other.pieces_);
        layers_ = std::move(other.layers_);
        injection_content_capture_ = other.injection_content_capture_;
        language_ = std::move(other.language_);
        injection_queries_ = std::move(other.injection_queries_);
        parser_ = std::exchange(other.parser_, nullptr);
        query_ = std::move(other.query_);
        injection_query_ = std::move(other.injection_query_);
        builtin_languages_ = other.builtin_languages_;
        respelling_ = std::move(other.respelling_);
        version_ = other.version_;
        complete_version_ = other.complete_version_;
        pending_edits_ = std::move(other.pending_edits_);
        statement_captures_ = std::move(other.statement_captures_);
    }
    return *this;
}

SyntaxHighlighter::~SyntaxHighlighter() {
    if (parser_)
        ts_parser_delete(parser_);
}

std::expected<SyntaxHighlighter, std::string> SyntaxHighlighter::from_config(
    const LanguageConfig& config, bool builtin_languages) {
    SyntaxHighlighter highlighter;
    highlighter.language_ = config.name;
    highlighter.builtin_languages_ = builtin_languages;
    // Owned by the highlighter from here on, so the error returns below free it through the
    // destructor.
    highlighter.parser_ = ts_parser_new();
    // Only this language gets a respelling. Elsewhere the pointer stays null, which the other
    // methods take to mean that the parser reads the text as it is.
    if (highlighter.language_ == "lua")
        highlighter.respelling_ = std::make_unique<LuauRespelling>();
    if (!config.language || !abi_accepted(config.language) ||
        !ts_parser_set_language(highlighter.parser_, config.language)) {
        return std::unexpected(std::string("parse set_language"));
    }
    // Injections first, so the first patterns of the main query are the injection patterns:
    // they are disabled there and run by the injection query.
    auto query =
        shared_query(config.language, config.injections + config.locals + config.highlights,
                     config.injections.size());
    if (!query)
        return std::unexpected(fmt::format("new query: {}", query.error()));
    // When the injection query does not compile, the highlighter is still built, without
    // injections: injection_snapshot then returns none and reparse keeps no layers.
    if (!config.injections.empty()) {
        if (auto injection = shared_query(config.language, config.injections, 0)) {
            highlighter.injection_query_ = std::move(*injection);
        }
    }
    highlighter.query_ = std::move(*query);
    if (highlighter.injection_query_) {
        // Captures are known by their index in the query's name list, so the index is looked up
        // once here.
        const auto& names = highlighter.injection_query_->capture_names;
        for (std::uint32_t i = 0; i < names.size(); ++i) {
            if (names[i] == "injection.content") {
                highlighter.injection_content_capture_ = i;
                break;
            }
        }
    }
    // An injected language that is unknown or whose query fails is left out, and the others still
    // work. Only its highlights are compiled, so nothing is injected into it in turn.
    for (const auto& name : config.injection_languages) {
        auto injected = config_for(name, builtin_languages);
        if (!injected)
            continue;
        auto injected_query = shared_query(injected->language, injected->highlights, 0);
        if (!injected_query) {
            spdlog::error("failed to build injection query for {}: {}", name,
                          injected_query.error());
            continue;
        }
        // Stored under the name in the configuration found, which need not be the name it was
        // looked up by.
        highlighter.injection_queries_[injected->name] = std::move(*injected_query);
    }
    return highlighter;
}

std::expected<SyntaxHighlighter, std::string> SyntaxHighlighter::for_language(
    std::string_view name) {
    auto config = LanguageRegistry::language(name);
    if (!config) {
        return std::unexpected(
            fmt::format("language {} is not registered in `LanguageRegistry`", name));
    }
    return from_config(*config, false);
}

// Always returns a usable highlighter or ends the process: a language that fails is replaced by
// plain text, and there is nothing left to fall back to when that fails too.
SyntaxHighlighter SyntaxHighlighter::make(std::string_view name) {
    auto highlighter = for_language(name);
    if (highlighter)
        return std::move(*highlighter);
    spdlog::warn("SyntaxHighlighter init failed, fallback to use `text`, {}", highlighter.error());
    auto text = for_language("text");
    if (!text) {
        spdlog::critical("the plain text highlighter does not build: {}", text.error());
        std::abort();
    }
    return std::move(*text);
}

namespace {

// True when the rope's bytes from `offset` on start with `bytes`.
bool rope_has_at(const Rope& rope, std::size_t offset, std::string_view bytes) {
    // The offset is tested first because the subtraction is unsigned and would wrap for an offset
    // past the end.
    if (offset > rope.len() || rope.len() - offset < bytes.size())
        return false;
    bool same = true;
    // The rope hands out its bytes in chunks, so the expected bytes are used up chunk by chunk.
    // After a mismatch the remaining chunks are still visited but no longer compared.
    rope.for_each_chunk(offset, offset + bytes.size(), [&](std::string_view piece) {
        same = same && bytes.starts_with(piece);
        bytes.remove_prefix(std::min(piece.size(), bytes.size()));
    });
    return same;
}

bool same_text(const Rope& rope, std::string_view text) {
    return rope.len() == text.size() && rope_has_at(rope, 0, text);
}

// True when `edit` turns `before` into `after`: the bytes around it are the same in both.
bool edit_fits(const SyntaxEdit& edit, const Rope& before, std::string_view after) {
    // The order tests keep the unsigned subtractions from wrapping. The last one demands tails of
    // equal length: 100 bytes with 10..12 replaced by 10..15 must give 103, since 100 - 12 and 103
    // - 15 are both 88.
    if (edit.start_byte > edit.old_end_byte || edit.start_byte > edit.new_end_byte ||
        edit.old_end_byte > before.len() || edit.new_end_byte > after.size() ||
        before.len() - edit.old_end_byte != after.size() - edit.new_end_byte) {
        return false;
    }
    return rope_has_at(before, 0, after.substr(0, edit.start_byte)) &&
           rope_has_at(before, edit.old_end_byte, after.substr(edit.new_end_byte));
}

}  // namespace

std::span<const RespelledByte> SyntaxHighlighter::respelled() const {
    if (!respelling_)
        return {};
    return respelling_->bytes();
}

std::string SyntaxHighlighter::parsed_string() const {
    return respelling_ ? respelling_->spelled(text_) : text_.to_string();
}

SyntaxEdit SyntaxHighlighter::replace_bytes(std::size_t start, std::size_t old_end,
                                            std::string_view inserted) {
    // The start and old end points are taken from the text before the replacement, the new end
    // point from the text after it. Replacing 10..12 with five bytes gives a new end of 15.
    SyntaxEdit edit{static_cast<std::uint32_t>(start),
                    static_cast<std::uint32_t>(old_end),
                    static_cast<std::uint32_t>(start + inserted.size()),
                    point_of(text_, start),
                    point_of(text_, old_end),
                    {}};
    text_.replace(start, old_end, inserted);
    edit.new_end_point = point_of(text_, edit.new_end_byte);
    return edit;
}

// Call it only once text_ holds the edited text, which the respelling reads. None means the old
// trees can no longer be matched to what the parser reads, and the callers then go through
// forget_tree.
std::optional<SyntaxEdit> SyntaxHighlighter::respell(const SyntaxEdit& edit) {
    if (!respelling_)
        return edit;
    return respelling_->apply(edit, text_);
}

// The result must go to reparse, whose increment brings version_ up to the number set here. From
// version 7, complete_version_ becomes 8: a parse of version 7 is refused, one of version 8
// accepted. The edit returned spans the whole text and has no piece left to shift.
SyntaxEdit SyntaxHighlighter::forget_tree() {
    pieces_.clear();
    pending_edits_.clear();
    // A parse started before this change describes another text: it is not installed.
    complete_version_ = version_ + 1;
    return SyntaxEdit{0, 0, static_cast<std::uint32_t>(text_.len()), {}, {}, {}};
}

std::optional<SyntaxEdit> SyntaxHighlighter::take_text(std::optional<SyntaxEdit> edit,
                                                       std::string_view text) {
    // An edit is taken as it stands only when it turns the old text into the new one; the
    // tree is otherwise given the edit between the two texts.
    if (edit && !pieces_.empty() && edit_fits(*edit, text_, text)) {
        return respell(
            replace_bytes(edit->start_byte, edit->old_end_byte,
                          text.substr(edit->start_byte, edit->new_end_byte - edit->start_byte)));
    }
    // The old trees describe the respelled bytes, so the two texts are compared as the parser
    // reads them. The old spelling has to be built before text_ and the respelling are replaced.
    const std::string before = pieces_.empty() ? std::string() : parsed_string();
    text_ = Rope(text);
    if (respelling_)
        respelling_->reset(text_);
    if (pieces_.empty())
        return edit.value_or(SyntaxEdit{0, 0, static_cast<std::uint32_t>(text.size()), {}, {}, {}});
    return edit_between(before, parsed_string());
}

bool SyntaxHighlighter::update(std::optional<SyntaxEdit> edit, std::string_view text,
                               std::optional<std::chrono::nanoseconds> limit) {
    if (!pieces_.empty() && same_text(text_, text))
        return true;
    // Read before take_text replaces the text; reparse uses it to decide whether the old trees can
    // be reused.
    const bool had_text = !text_.empty();
    if (auto applied = take_text(edit, text))
        return reparse(*applied, had_text, limit);
    return reparse(forget_tree(), false, limit);
}

bool SyntaxHighlighter::update(const SyntaxEdit& edit, const Rope& text,
                               std::optional<std::chrono::nanoseconds> limit) {
    // Only the lengths are compared, which avoids reading the whole text on each keystroke; the
    // bytes outside the edit must already agree. When the lengths differ or there are no pieces,
    // the string overload takes over and compares the bytes itself.
    const bool lengths_fit = edit.start_byte <= edit.old_end_byte &&
                             edit.start_byte <= edit.new_end_byte &&
                             edit.old_end_byte <= text_.len() &&
                             text_.len() - edit.old_end_byte + edit.new_end_byte == text.len();
    if (pieces_.empty() || !lengths_fit)
        return update(std::optional<SyntaxEdit>(edit), text.to_string(), limit);
    const bool had_text = !text_.empty();
    std::string scratch;
    const auto applied =
        respell(replace_bytes(edit.start_byte, edit.old_end_byte,
                              text.view(edit.start_byte, edit.new_end_byte, scratch)));
    if (!applied)
        return reparse(forget_tree(), false, limit);
    return reparse(*applied, had_text, limit);
}

bool SyntaxHighlighter::reparse(const SyntaxEdit& applied, bool had_text,
                                std::optional<std::chrono::nanoseconds> limit) {
    ++version_;
    // The version is raised first, so an edit left to the background is recorded under the version
    // of the text it produced.
    edit_pieces(pieces_, applied);
    // The parser's timeout cannot be used on a parse that reuses an old tree: one cut short
    // corrupts that tree (tree-sitter 0.20.7). A reparse is therefore never cut short; within
    // a budget only texts small enough to reparse in it are reparsed here, and the rest is
    // left, with the old trees shifted by the edit, to the background parse.
    const bool reuse = !pieces_.empty() && had_text;
    const auto leave_to_background = [&] {
        pending_edits_.emplace_back(version_, applied);
        return false;
    };
    if (limit && reuse && text_.len() > bounded_reparse_bytes)
        return leave_to_background();
    const PieceSizes sizes = piece_sizes_for(language_);
    // The limit is passed on only when no old trees are given, for the reason above.
    auto parsed =
        reuse ? parse_pieces(parser_, std::move(pieces_), text_, respelled(), std::nullopt, sizes)
              : parse_pieces(parser_, {}, text_, respelled(), limit, sizes);
    if (!parsed)
        return leave_to_background();
    pieces_ = std::move(*parsed);
    complete_version_ = version_;
    // The new pieces describe the current text, so no recorded edit has to be replayed on them.
    pending_edits_.clear();
    if (auto snapshot = injection_snapshot()) {
        layers_ = compute_injection_layers(*snapshot, pieces_, text_);
    } else {
        layers_.clear();
    }
    return true;
}

std::optional<InjectionSnapshot> SyntaxHighlighter::injection_snapshot() const {
    if (!injection_query_)
        return std::nullopt;
    return InjectionSnapshot{layers_, injection_content_capture_, injection_query_,
                             builtin_languages_};
}

bool SyntaxHighlighter::install_parse(std::uint64_t version, std::vector<SyntaxPiece>& pieces,
                                      std::vector<InjectionLayer> layers) {
    // Refuses a parse of a version not reached yet, or one older than the last complete parse or
    // forgotten tree. On false the pieces in place stay as they are.
    if (pieces.empty() || version > version_ || version < complete_version_)
        return false;
    // The replay below shifts pieces only. Layers of an older version would keep offsets from
    // before the later edits, so such a parse is taken only when neither side has layers.
    if (version < version_ && (!layers.empty() || !layers_.empty()))
        return false;
    // For a parse of version 5 with edits recorded at 6 and 7, both are replayed in order; for one
    // of version 6, only the edit at 7. Edits after the installed version stay recorded for the
    // next parse.
    for (const auto& [edited_at, edit] : pending_edits_) {
        if (edited_at > version)
            edit_pieces(pieces, edit);
    }
    std::erase_if(pending_edits_, [&](const auto& entry) { return entry.first <= version; });
    // The replaced pieces go back to the caller through its argument, so their trees are not freed
    // here.
    std::swap(pieces_, pieces);
    layers_ = std::move(layers);
    complete_version_ = version;
    return true;
}

// Takes the text without parsing it. Raising both counters together shuts out parses of earlier
// texts while one of this version can still be installed.
void SyntaxHighlighter::open(const Rope& text) {
    pieces_.clear();
    layers_.clear();
    pending_edits_.clear();
    text_ = text;
    if (respelling_)
        respelling_->reset(text_);
    ++version_;
    complete_version_ = version_;
}

bool SyntaxHighlighter::parse_afresh(std::optional<std::chrono::nanoseconds> limit) {
    return reparse(forget_tree(), false, limit);
}

std::expected<PreparedCodeDocument, std::string> prepare_code_document(
    BuiltinLanguage language, std::string text, std::optional<std::chrono::nanoseconds> limit) {
    auto highlighter = SyntaxHighlighter::from_config(builtin_language_config(language), true);
    if (!highlighter)
        return std::unexpected(highlighter.error());
    // A first parse that runs out of time is an error here, not work left for the background. The
    // text is moved into the result only after this call has read it.
    if (!highlighter->update(std::nullopt, text, limit)) {
        return std::unexpected(std::string("Initial syntax parsing exceeded its execution limit"));
    }
    return PreparedCodeDocument{std::move(text), std::move(*highlighter)};
}

}  // namespace orsolt::ui
