#pragma once
// Keeps a tree-sitter syntax tree of an editor's text, reparsed incrementally within a time
// budget, with layers for regions written in another language, and turns it into styled runs.

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orsolt-ui/input/rope.hpp"

#include "orsolt-ui/highlighter/language_registry.hpp"
#include "orsolt-ui/theme/highlight_theme.hpp"

struct TSParser;
namespace orsolt::ui {
class LuauRespelling;
class StatementCaptures;
}  // namespace orsolt::ui
struct TSQuery;
struct TSTree;

namespace orsolt::ui {

struct SyntaxPoint {
    std::uint32_t row = 0;
    std::uint32_t column = 0;  // in bytes
    friend bool operator==(const SyntaxPoint&, const SyntaxPoint&) = default;
};

struct SyntaxRange {
    std::uint32_t start_byte = 0;
    std::uint32_t end_byte = 0;
    SyntaxPoint start_point{};
    SyntaxPoint end_point{};
    friend bool operator==(const SyntaxRange&, const SyntaxRange&) = default;
};

// One edit of the text, in bytes and points before and after it.
struct SyntaxEdit {
    std::uint32_t start_byte = 0;
    std::uint32_t old_end_byte = 0;
    std::uint32_t new_end_byte = 0;
    SyntaxPoint start_point{};
    SyntaxPoint old_end_point{};
    SyntaxPoint new_end_point{};
};

// A byte the parser reads in place of the text's own at `offset` (Luau respelled as Lua).
struct RespelledByte {
    std::uint32_t offset = 0;
    char byte = 0;
    friend bool operator==(const RespelledByte&, const RespelledByte&) = default;
};

// Owns a tree-sitter tree (copies are cheap and independent).
class SyntaxTree {
  public:
    SyntaxTree() = default;
    explicit SyntaxTree(TSTree* tree) : tree_(tree) {}
    SyntaxTree(const SyntaxTree& other);
    SyntaxTree& operator=(const SyntaxTree& other);
    SyntaxTree(SyntaxTree&& other) noexcept;
    SyntaxTree& operator=(SyntaxTree&& other) noexcept;
    ~SyntaxTree();

    TSTree* get() const { return tree_; }
    explicit operator bool() const { return tree_ != nullptr; }

  private:
    TSTree* tree_ = nullptr;
};

// A byte range of the text with a tree of its own: a large text is parsed in pieces, so that
// an edit reparses only the piece it falls in.
struct SyntaxPiece {
    std::uint32_t start_byte = 0;
    std::uint32_t end_byte = 0;
    SyntaxTree tree;
    bool edited = false;  // since the tree was parsed (it is shifted by the edits)
};

struct InjectionLayer {
    std::vector<SyntaxRange> ranges;  // sorted by start byte
    std::string language;
    SyntaxTree tree;
    std::uint32_t start_byte = 0;
    std::uint32_t end_byte = 0;
};

// A compiled query with its patterns' text predicates and property settings.
struct HighlightQuery;

// What a parse away from the highlighter needs to rebuild the layers.
struct InjectionSnapshot {
    std::vector<InjectionLayer> previous_layers;
    std::optional<std::uint32_t> injection_content_capture;
    std::shared_ptr<const HighlightQuery> injection_query;
    bool builtin_languages = false;
};

// A byte range of the text and the style it is drawn in.
struct StyledRun {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    ThemeStyle style{};
    friend bool operator==(const StyledRun&, const StyledRun&) = default;
};

inline constexpr std::size_t max_injection_layers = 256;
inline constexpr std::size_t max_injection_ranges = 4096;
inline constexpr std::uint64_t max_injection_bytes = 524'288;
inline constexpr std::chrono::milliseconds injection_parse_limit{20};
// The largest text reparsed on the UI thread under a budget (about 2 ms with its old tree).
inline constexpr std::size_t bounded_reparse_bytes = 32 * 1024;

class SyntaxHighlighter {
  public:
    static std::expected<SyntaxHighlighter, std::string> from_config(const LanguageConfig& config,
                                                                     bool builtin_languages);
    static std::expected<SyntaxHighlighter, std::string> for_language(std::string_view name);
    // Falls back to the plain "text" highlighter (after a warning) when the name is unknown.
    static SyntaxHighlighter make(std::string_view name);

    SyntaxHighlighter(SyntaxHighlighter&&) noexcept;
    SyntaxHighlighter& operator=(SyntaxHighlighter&&) noexcept;
    ~SyntaxHighlighter();

    // True when the tree now describes `text` completely; false when the parse ran out of time
    // (the old tree, shifted by the edit, stays until a complete parse arrives).
    bool update(std::optional<SyntaxEdit> edit, std::string_view text,
                std::optional<std::chrono::nanoseconds> limit);
    // The same after one edit of an editor's rope: only the edited bytes are read from it when
    // the edit turns the highlighter's text into one of the rope's length. The edit's points
    // are counted in the text, not taken from the edit.
    bool update(const SyntaxEdit& edit, const Rope& text,
                std::optional<std::chrono::nanoseconds> limit);
    std::optional<InjectionSnapshot> injection_snapshot() const;
    // Installs a parse of the text as it was at `version`. When the text has moved on since,
    // the tree is shifted by the edits made after it (a text without injection layers only; a
    // tree older than the last complete one is refused). On success `pieces` is swapped with the
    // replaced pieces, so the caller decides where they are freed.
    bool install_parse(std::uint64_t version, std::vector<SyntaxPiece>& pieces,
                       std::vector<InjectionLayer> layers);

    // Counts the changes of the text.
    std::uint64_t version() const { return version_; }
    // True when the tree describes the text as it is (no edit waits for a parse).
    bool parse_complete() const { return pending_edits_.empty() && !pieces_.empty(); }
    // Takes a new text and drops the tree, parsing nothing: a parse of an earlier text is not
    // installed after it.
    void open(const Rope& text);
    // Parses the text afresh within `limit`, as `update` does; false when the parse is left to
    // the background.
    bool parse_afresh(std::optional<std::chrono::nanoseconds> limit);

    // Gap-free runs covering start..end exactly.
    std::vector<StyledRun> styles(std::uint32_t start, std::uint32_t end,
                                  const HighlightTheme& theme) const;

    const std::string& language() const { return language_; }
    const Rope& text() const { return text_; }
    // The bytes the parser reads otherwise than the text has them, by offset.
    std::span<const RespelledByte> respelled() const;
    // The pieces in order, covering the text.
    const std::vector<SyntaxPiece>& pieces() const { return pieces_; }
    const std::vector<InjectionLayer>& layers() const { return layers_; }
    bool has_injection_query() const { return injection_query_ != nullptr; }
    std::optional<std::uint32_t> injection_content_capture() const {
        return injection_content_capture_;
    }

  private:
    SyntaxHighlighter();
    // Brings the text and its respelling in step with `text`; returns the edit for the tree,
    // none when the tree cannot be kept.
    std::optional<SyntaxEdit> take_text(std::optional<SyntaxEdit> edit, std::string_view text);
    // Replaces the bytes from `start` to `old_end`; returns the edit with its points counted.
    SyntaxEdit replace_bytes(std::size_t start, std::size_t old_end, std::string_view inserted);
    // The edit widened over the respelled bytes it changed; none when the tree cannot be kept.
    std::optional<SyntaxEdit> respell(const SyntaxEdit& edit);
    // The text as the parser reads it, whole (for an edit between two texts).
    std::string parsed_string() const;
    // Forgets the tree after a change it cannot follow; returns the edit for a fresh parse.
    SyntaxEdit forget_tree();
    // Parses the text after `applied` (within `limit` where the text allows), keeping the old
    // tree shifted by the edit when the parse is left to the background.
    bool reparse(const SyntaxEdit& applied, bool had_text,
                 std::optional<std::chrono::nanoseconds> limit);

    Rope text_;
    std::vector<SyntaxPiece> pieces_;
    std::vector<InjectionLayer> layers_;
    std::optional<std::uint32_t> injection_content_capture_;
    std::string language_;
    std::map<std::string, std::shared_ptr<const HighlightQuery>> injection_queries_;
    TSParser* parser_ = nullptr;
    std::shared_ptr<const HighlightQuery> query_;
    std::shared_ptr<const HighlightQuery> injection_query_;
    bool builtin_languages_ = false;
    std::unique_ptr<LuauRespelling> respelling_;
    std::uint64_t version_ = 0;
    // The version the tree last described completely, and the edits it was shifted by since.
    std::uint64_t complete_version_ = 0;
    std::vector<std::pair<std::uint64_t, SyntaxEdit>> pending_edits_;
    // The last frame's statements: drawing is const, the captures kept for the next frame are not.
    mutable std::unique_ptr<StatementCaptures> statement_captures_;
};

std::vector<InjectionLayer> compute_injection_layers(const InjectionSnapshot& snapshot,
                                                     const std::vector<SyntaxPiece>& pieces,
                                                     const Rope& text);
std::optional<InjectionLayer> parse_injection_layer(std::string_view language,
                                                    std::vector<SyntaxRange> ranges,
                                                    const SyntaxTree* previous_tree,
                                                    const Rope& text, bool builtin_languages);
// The sorted ranges of an inline markdown group with the gaps between them filled, within the
// range and byte caps; none when the first range alone is too long.
std::optional<std::vector<SyntaxRange>> close_injection_gaps(
    const std::vector<SyntaxRange>& ranges);
bool keep_injection_range(std::string_view language, const SyntaxRange& range, const Rope& text);

// A script opened for editing: its text and a highlighter that has parsed it once.
struct PreparedCodeDocument {
    std::string text;
    SyntaxHighlighter highlighter;
};

// Fails with "Initial syntax parsing exceeded its execution limit" when the first parse does
// not finish within the limit.
std::expected<PreparedCodeDocument, std::string> prepare_code_document(
    BuiltinLanguage language, std::string text, std::optional<std::chrono::nanoseconds> limit);

}  // namespace orsolt::ui
