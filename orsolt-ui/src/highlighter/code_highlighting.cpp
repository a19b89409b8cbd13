#include "orsolt-ui/highlighter/code_highlighting.hpp"

#include <tree_sitter/api.h>

#include <utility>

#include "highlighter/split_parse.hpp"
#include "highlighter/syntax_parse.hpp"
#include "ui-framework/app.hpp"

namespace orsolt::ui {

// What the UI thread and the background parse share: the highlighter (touched on the UI
// thread only), whether a parse runs, and the rope handed back and forth so that the copy for
// the next parse lands in chunks already allocated.
struct CodeHighlighting::Lane {
    explicit Lane(std::string_view language) : highlighter(SyntaxHighlighter::make(language)) {}
    SyntaxHighlighter highlighter;
    bool running = false;
    std::function<void()> installed;
    Rope spare_text;
    // The version whose parse gave no tree: not tried again until the text changes.
    std::optional<std::uint64_t> failed_version;
    // The fold ranges the last installed background parse found, and the version it parsed.
    struct ParsedFolds {
        std::uint64_t version = 0;
        std::vector<FoldRange> ranges;
    };
    std::optional<ParsedFolds> parsed_folds;
};

namespace {

// A copy of what a parse away from the UI thread needs, and what it gives back.
struct BackgroundParse {
    std::string language;
    std::uint64_t version = 0;
    Rope text;
    std::vector<RespelledByte> respelled;
    std::vector<SyntaxPiece> old_pieces;
    std::optional<InjectionSnapshot> snapshot;
    std::vector<SyntaxPiece> pieces;
    std::vector<InjectionLayer> layers;
    std::vector<FoldRange> folds;
};

// Runs away from the UI thread with its own parser; shares only copies and the immutable
// injection query with the highlighter.
void parse_in_background(BackgroundParse& job) {
    auto config = LanguageRegistry::language(job.language);
    if (!config)
        return;
    TSParser* parser = ts_parser_new();
    if (ts_parser_set_language(parser, config->language)) {
        if (auto pieces = parse_pieces(parser, std::move(job.old_pieces), job.text, job.respelled,
                                       std::nullopt, piece_sizes_for(job.language))) {
            job.pieces = std::move(*pieces);
            if (job.snapshot)
                job.layers = compute_injection_layers(*job.snapshot, job.pieces, job.text);
            // Walking a long script's tree takes a while: done here, not on the UI thread.
            job.folds = syntax_fold_ranges(job.pieces);
        }
    }
    ts_parser_delete(parser);
    job.old_pieces.clear();
}

BackgroundParse snapshot_for_parse(CodeHighlighting::Lane& lane) {
    const SyntaxHighlighter& h = lane.highlighter;
    BackgroundParse job;
    job.language = h.language();
    job.version = h.version();
    job.text = std::move(lane.spare_text);
    job.text = h.text();
    job.respelled.assign(h.respelled().begin(), h.respelled().end());
    job.old_pieces = h.pieces();
    job.snapshot = h.injection_snapshot();
    return job;
}

void start_background_parse(const std::shared_ptr<CodeHighlighting::Lane>& lane, kui::App& app);

// On the UI thread: installs the parse, frees the replaced tree away from the UI thread, and
// starts the next parse when edits came meanwhile.
void finish_background_parse(const std::weak_ptr<CodeHighlighting::Lane>& weak,
                             BackgroundParse& job, kui::App& app) {
    auto lane = weak.lock();
    if (!lane)
        return;
    lane->running = false;
    if (job.pieces.empty())
        lane->failed_version = job.version;
    const bool installed =
        lane->highlighter.install_parse(job.version, job.pieces, std::move(job.layers));
    if (installed)
        lane->parsed_folds = CodeHighlighting::Lane::ParsedFolds{job.version, std::move(job.folds)};
    lane->spare_text = std::move(job.text);
    app.background().run([released = std::move(job.pieces)] {});
    if (installed && lane->installed)
        lane->installed();
    // A parse that gave no tree is not tried again for the same text.
    const bool moved_on = lane->highlighter.version() != job.version;
    if (!lane->highlighter.parse_complete() && (installed || moved_on))
        start_background_parse(lane, app);
}

void start_background_parse(const std::shared_ptr<CodeHighlighting::Lane>& lane, kui::App& app) {
    lane->running = true;
    auto job = std::make_shared<BackgroundParse>(snapshot_for_parse(*lane));
    std::weak_ptr<CodeHighlighting::Lane> weak = lane;
    app.background().run([job, weak, &app] {
        parse_in_background(*job);
        app.foreground().post([job, weak, &app] { finish_background_parse(weak, *job, app); });
    });
}

void request_background_parse(const std::shared_ptr<CodeHighlighting::Lane>& lane, kui::App& app,
                              std::function<void()> installed) {
    if (installed)
        lane->installed = std::move(installed);
    // A running parse is followed by one of the newest text when it finishes.
    if (!lane->running && lane->failed_version != lane->highlighter.version())
        start_background_parse(lane, app);
}

}  // namespace

CodeHighlighting::CodeHighlighting(std::string_view language)
    : lane_(std::make_shared<Lane>(language)) {}

CodeHighlighting::~CodeHighlighting() = default;

void CodeHighlighting::reset(const Rope& text) {
    lane_->highlighter.open(text);
    lane_->failed_version.reset();
    opened_ = true;
}

void CodeHighlighting::adopt(SyntaxHighlighter parsed) {
    // Its versions are counted apart from the old document's.
    lane_->parsed_folds.reset();
    lane_->highlighter = std::move(parsed);
    lane_->failed_version.reset();
    opened_ = false;
}

void CodeHighlighting::edited(const SyntaxEdit& edit, const Rope& text, kui::App& app,
                              std::function<void()> installed) {
    opened_ = false;
    if (lane_->highlighter.update(edit, text, edit_parse_budget))
        return;
    request_background_parse(lane_, app, std::move(installed));
}

void CodeHighlighting::parse_rest(kui::App& app, std::function<void()> installed) {
    SyntaxHighlighter& h = lane_->highlighter;
    if (h.parse_complete())
        return;
    // A new document's first frame parses it within the budget an edit has.
    if (std::exchange(opened_, false) && h.parse_afresh(edit_parse_budget)) {
        if (installed)
            installed();
        return;
    }
    request_background_parse(lane_, app, std::move(installed));
}

std::vector<StyledRun> CodeHighlighting::styles(std::uint32_t start, std::uint32_t end,
                                                const HighlightTheme& theme) const {
    return lane_->highlighter.styles(start, end, theme);
}

const SyntaxHighlighter& CodeHighlighting::highlighter() const {
    return lane_->highlighter;
}

std::vector<FoldRange> CodeHighlighting::fold_ranges() const {
    const auto& parsed = lane_->parsed_folds;
    // An edit since moves the version on: the tree, shifted or reparsed, is read instead.
    if (parsed && parsed->version == lane_->highlighter.version())
        return parsed->ranges;
    return syntax_fold_ranges(lane_->highlighter.pieces());
}

}  // namespace orsolt::ui
