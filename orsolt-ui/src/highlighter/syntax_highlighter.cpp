#include "orsolt-ui/highlighter/syntax_highlighter.hpp"

#include <spdlog/spdlog.h>

#include <fmt/format.h>

#include "highlighter/highlight_query.hpp"
#include "highlighter/luau_parse_text.hpp"
#include "highlighter/syntax_parse.hpp"

namespace orsolt::ui {

SyntaxTree::SyntaxTree(const SyntaxTree& other)
    : tree_(other.tree_ ? ts_tree_copy(other.tree_) : nullptr) {}

SyntaxTree& SyntaxTree::operator=(const SyntaxTree& other) {
    if (this != &other)
        *this = SyntaxTree(other);
    return *this;
}

SyntaxTree::SyntaxTree(SyntaxTree&& other) noexcept : tree_(std::exchange(other.tree_, nullptr)) {}

SyntaxTree& SyntaxTree::operator=(SyntaxTree&& other) noexcept {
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

std::string SyntaxTree::describe() const {
    if (!tree_)
        return {};
    char* text = ts_node_string(ts_tree_root_node(tree_));
    std::string out(text);
    free(text);
    return out;
}

namespace {

bool abi_accepted(const TSLanguage* language) {
    const auto version = ts_language_version(language);
    return version >= 13 && version <= 15;
}

std::optional<LanguageConfig> config_for(std::string_view name, bool builtin_languages) {
    if (builtin_languages) {
        auto builtin = builtin_language_from_name(name);
        if (!builtin)
            return std::nullopt;
        return builtin_language_config(*builtin);
    }
    return LanguageRegistry::language(name);
}

TSInputEdit to_ts_edit(const SyntaxEdit& edit) {
    return {edit.start_byte,
            edit.old_end_byte,
            edit.new_end_byte,
            {edit.start_point.row, edit.start_point.column},
            {edit.old_end_point.row, edit.old_end_point.column},
            {edit.new_end_point.row, edit.new_end_point.column}};
}

}  // namespace

SyntaxHighlighter::SyntaxHighlighter(SyntaxHighlighter&& other) noexcept
    : text_(std::move(other.text_)),
      parse_text_(std::move(other.parse_text_)),
      tree_(std::move(other.tree_)),
      layers_(std::move(other.layers_)),
      injection_content_capture_(other.injection_content_capture_),
      language_(std::move(other.language_)),
      injection_queries_(std::move(other.injection_queries_)),
      parser_(std::exchange(other.parser_, nullptr)),
      query_(std::move(other.query_)),
      injection_query_(std::move(other.injection_query_)),
      builtin_languages_(other.builtin_languages_) {}

SyntaxHighlighter& SyntaxHighlighter::operator=(SyntaxHighlighter&& other) noexcept {
    if (this != &other) {
        if (parser_)
            ts_parser_delete(parser_);
        text_ = std::move(other.text_);
        parse_text_ = std::move(other.parse_text_);
        tree_ = std::move(other.tree_);
        layers_ = std::move(other.layers_);
        injection_content_capture_ = other.injection_content_capture_;
        language_ = std::move(other.language_);
        injection_queries_ = std::move(other.injection_queries_);
        parser_ = std::exchange(other.parser_, nullptr);
        query_ = std::move(other.query_);
        injection_query_ = std::move(other.injection_query_);
        builtin_languages_ = other.builtin_languages_;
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
    highlighter.parser_ = ts_parser_new();
    if (!config.language || !abi_accepted(config.language) ||
        !ts_parser_set_language(highlighter.parser_, config.language)) {
        return std::unexpected(std::string("parse set_language"));
    }
    // Injections first, so the first patterns of the main query are the injection patterns.
    const std::string source = config.injections + config.locals + config.highlights;
    auto query = compile_highlight_query(config.language, source);
    if (!query)
        return std::unexpected(fmt::format("new query: {}", query.error()));
    std::uint32_t injection_patterns = 0;
    for (std::uint32_t i = 0; i < ts_query_pattern_count((*query)->query); ++i) {
        if (ts_query_start_byte_for_pattern((*query)->query, i) < config.injections.size()) {
            ++injection_patterns;
        }
    }
    if (!config.injections.empty()) {
        if (auto injection = compile_highlight_query(config.language, config.injections)) {
            highlighter.injection_query_ = std::move(*injection);
        }
    }
    for (std::uint32_t i = 0; i < injection_patterns; ++i)
        ts_query_disable_pattern((*query)->query, i);
    highlighter.query_ = std::move(*query);
    if (highlighter.injection_query_) {
        const auto& names = highlighter.injection_query_->capture_names;
        for (std::uint32_t i = 0; i < names.size(); ++i) {
            if (names[i] == "injection.content") {
                highlighter.injection_content_capture_ = i;
                break;
            }
        }
    }
    for (const auto& name : config.injection_languages) {
        auto injected = config_for(name, builtin_languages);
        if (!injected)
            continue;
        auto injected_query = compile_highlight_query(injected->language, injected->highlights);
        if (!injected_query) {
            spdlog::error("failed to build injection query for {}: {}", name,
                          injected_query.error());
            continue;
        }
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

bool SyntaxHighlighter::update(std::optional<SyntaxEdit> edit, std::string_view text,
                               std::optional<std::chrono::nanoseconds> limit) {
    if (tree_ && text_ == text)
        return true;
    SyntaxEdit applied =
        edit.value_or(SyntaxEdit{0, 0, static_cast<std::uint32_t>(text.size()), {}, {}, {}});
    std::string parse_text;
    if (language_ == "lua") {
        parse_text = lua_parse_text(text);
        // Respelling can change bytes outside the edit (a quote typed opens a string).
        if (edit && tree_)
            applied = edit_between(parse_text_, parse_text);
    }
    SyntaxTree old_tree = std::move(tree_);
    if (old_tree) {
        const TSInputEdit ts_edit = to_ts_edit(applied);
        ts_tree_edit(old_tree.get(), &ts_edit);
    }
    // The parser's timeout cannot be used on a parse that reuses an old tree: one cut short
    // corrupts that tree (tree-sitter 0.20.7). A reparse is therefore never cut short; within
    // a budget only texts small enough to reparse in it are reparsed here, and the rest is
    // left, with the old tree shifted by the edit, to the background parse.
    const bool reuse = old_tree && !text_.empty();
    text_ = std::string(text);
    parse_text_ = std::move(parse_text);
    const std::string_view parsed_text = language_ == "lua" ? std::string_view(parse_text_) : text;
    if (limit && reuse && text.size() > bounded_reparse_bytes) {
        tree_ = std::move(old_tree);
        return false;
    }
    TSTree* parsed = parse_within(parser_, reuse ? old_tree.get() : nullptr, parsed_text,
                                  reuse ? std::nullopt : limit);
    if (!parsed) {
        tree_ = std::move(old_tree);
        return false;
    }
    tree_ = SyntaxTree(parsed);
    if (auto snapshot = injection_snapshot()) {
        layers_ = compute_injection_layers(*snapshot, tree_, text_);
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

void SyntaxHighlighter::apply_background_parse(std::string_view text, SyntaxTree tree,
                                               std::vector<InjectionLayer> layers) {
    if (text_ != text)
        return;
    tree_ = std::move(tree);
    layers_ = std::move(layers);
}

std::expected<PreparedCodeDocument, std::string> prepare_code_document(
    BuiltinLanguage language, std::string text, std::optional<std::chrono::nanoseconds> limit) {
    auto highlighter = SyntaxHighlighter::from_config(builtin_language_config(language), true);
    if (!highlighter)
        return std::unexpected(highlighter.error());
    if (!highlighter->update(std::nullopt, text, limit)) {
        return std::unexpected(std::string("Initial syntax parsing exceeded its execution limit"));
    }
    return PreparedCodeDocument{std::move(text), std::move(*highlighter)};
}

}  // namespace orsolt::ui
