#include "orsolt-ui/highlighter/code_highlighting.hpp"

#include <tree_sitter/api.h>

#include "highlighter/syntax_parse.hpp"
#include "ui-framework/app.hpp"

namespace orsolt::ui {

namespace {

struct BackgroundResult {
    std::string text;
    SyntaxTree tree;
    std::vector<InjectionLayer> layers;
};

// Runs away from the UI thread with its own parser; shares only copies and the immutable
// injection query with the highlighter.
std::optional<BackgroundResult> parse_in_background(const std::string& language, std::string text,
                                                    const std::string& parse_text,
                                                    SyntaxTree old_tree,
                                                    std::optional<InjectionSnapshot> snapshot) {
    auto config = LanguageRegistry::language(language);
    if (!config)
        return std::nullopt;
    TSParser* parser = ts_parser_new();
    std::optional<BackgroundResult> result;
    if (ts_parser_set_language(parser, config->language)) {
        const std::string_view parsed = parse_text.empty() ? std::string_view(text) : parse_text;
        if (TSTree* tree = parse_within(parser, old_tree.get(), parsed, std::nullopt)) {
            result = BackgroundResult{std::move(text), SyntaxTree(tree), {}};
            if (snapshot)
                result->layers = compute_injection_layers(*snapshot, result->tree, result->text);
        }
    }
    ts_parser_delete(parser);
    return result;
}

}  // namespace

CodeHighlighting::CodeHighlighting(std::string_view language)
    : highlighter_(std::make_shared<SyntaxHighlighter>(SyntaxHighlighter::make(language))) {}

void CodeHighlighting::reset(std::string_view text) {
    highlighter_->update(std::nullopt, text, std::nullopt);
}

void CodeHighlighting::edited(const SyntaxEdit& edit, std::string_view text, kui::App& app,
                              std::function<void()> installed) {
    if (highlighter_->update(edit, text, edit_parse_budget))
        return;
    start_background_parse(app, std::move(installed));
}

void CodeHighlighting::start_background_parse(kui::App& app, std::function<void()> installed) {
    // A newer parse replaces a pending one: only the newest generation is installed.
    const std::uint64_t generation = ++generation_;
    *pending_ = generation;
    std::weak_ptr<SyntaxHighlighter> target = highlighter_;
    std::weak_ptr<std::uint64_t> pending = pending_;
    auto& foreground = app.foreground();
    app.background().run([language = highlighter_->language(), text = highlighter_->text(),
                          parse_text = highlighter_->parse_text(), tree = highlighter_->tree(),
                          snapshot = highlighter_->injection_snapshot(), generation, target,
                          pending, installed = std::move(installed), &foreground]() mutable {
        auto result = parse_in_background(language, std::move(text), std::move(parse_text),
                                          std::move(tree), std::move(snapshot));
        auto shared = std::make_shared<std::optional<BackgroundResult>>(std::move(result));
        foreground.post([shared, generation, target, pending, installed = std::move(installed)] {
            auto highlighter = target.lock();
            auto newest = pending.lock();
            if (!highlighter || !newest || *newest != generation)
                return;
            *newest = 0;
            if (!*shared)
                return;
            highlighter->apply_background_parse((*shared)->text, std::move((*shared)->tree),
                                                std::move((*shared)->layers));
            if (installed)
                installed();
        });
    });
}

std::vector<StyledRun> CodeHighlighting::styles(std::uint32_t start, std::uint32_t end,
                                                const HighlightTheme& theme) const {
    return highlighter_->styles(start, end, theme);
}

}  // namespace orsolt::ui
