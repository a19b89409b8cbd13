#pragma once
// A rope of UTF-8 text: the text held in chunks of at most about two kilobytes that never split
// a character, each with its counts of bytes, line feeds and UTF-16 units, and running totals
// over the chunks. Lookups of a row, a byte offset or a UTF-16 offset search the totals and then
// look inside one chunk only; an edit re-chunks the chunks it touches and renews the totals after
// them, so its cost does not grow with the text in front of it being copied.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orsolt::ui {

class Rope {
  public:
    // One chunk as it lies in the text: its bytes and where they start.
    struct ChunkView {
        std::string_view text;
        std::size_t start = 0;
    };

    Rope() = default;
    explicit Rope(std::string_view text);

    std::size_t len() const { return total_bytes_; }
    std::size_t len_utf16() const { return total_utf16_; }
    // The number of line feeds in the text.
    std::size_t line_feeds() const { return total_lines_; }
    bool empty() const { return total_bytes_ == 0; }

    // The number of line feeds before `offset` (clamped to the text).
    std::size_t row_of_offset(std::size_t offset) const;
    // The byte offset just after the `row`-th line feed (0 for row 0); `len` past the last row.
    std::size_t offset_of_row(std::size_t row) const;
    // The UTF-16 units before `offset`; an offset inside a character counts from its start.
    std::size_t utf16_of_offset(std::size_t offset) const;
    // The byte offset of a UTF-16 offset; one between the halves of a surrogate pair gives the
    // start of its character, one past the text gives `len`.
    std::size_t offset_of_utf16(std::size_t utf16) const;

    // The chunk that holds `offset` (the last chunk for `len`); an empty view for an empty text.
    ChunkView chunk_at(std::size_t offset) const;
    // The byte at `offset`, which must lie inside the text.
    char byte_at(std::size_t offset) const;
    // Calls `fn(std::string_view)` for each piece of the bytes from `start` to `end`, in order.
    template <typename Fn>
    void for_each_chunk(std::size_t start, std::size_t end, Fn&& fn) const;
    std::string slice(std::size_t start, std::size_t end) const;
    // The bytes from `start` to `end` as one view: into the rope when one chunk holds them all,
    // else into `scratch`, which they are copied to. Valid until the next edit or use of `scratch`.
    std::string_view view(std::size_t start, std::size_t end, std::string& scratch) const;
    std::string to_string() const { return slice(0, total_bytes_); }
    // Whether the text is exactly `other`: the byte lengths first, then chunk by chunk, so the
    // rope is never put in one piece for it.
    bool equals(std::string_view other) const;

    // Removes the bytes from `start` to `end` and inserts `text` there; ends are clamped and
    // put in order, and must lie on character boundaries for the chunks to stay whole.
    void replace(std::size_t start, std::size_t end, std::string_view text);
    void insert(std::size_t at, std::string_view text) { replace(at, at, text); }
    void remove(std::size_t start, std::size_t end) { replace(start, end, {}); }

    friend bool operator==(const Rope& a, const Rope& b) { return a.to_string() == b.to_string(); }

  private:
    // A chunk's bytes never change once cut: copies of the rope share them, so a copy costs
    // its chunk list, not its text.
    struct Chunk {
        std::shared_ptr<const std::string> bytes;
        std::size_t lines = 0;  // line feeds
        std::size_t utf16 = 0;
        const std::string& text() const { return *bytes; }
    };
    // The running totals before each chunk.
    struct Start {
        std::size_t bytes = 0;
        std::size_t lines = 0;
        std::size_t utf16 = 0;
    };

    std::size_t chunk_index_of_offset(std::size_t offset) const;
    void append_chunks(std::string_view text, std::vector<Chunk>& out) const;
    void renew_starts(std::size_t from_chunk);

    std::vector<Chunk> chunks_;
    std::vector<Start> starts_;
    std::size_t total_bytes_ = 0;
    std::size_t total_lines_ = 0;
    std::size_t total_utf16_ = 0;
};

template <typename Fn>
void Rope::for_each_chunk(std::size_t start, std::size_t end, Fn&& fn) const {
    if (end > total_bytes_)
        end = total_bytes_;
    if (start >= end)
        return;
    for (std::size_t i = chunk_index_of_offset(start); i < chunks_.size(); ++i) {
        const std::size_t chunk_start = starts_[i].bytes;
        if (chunk_start >= end)
            break;
        const std::string_view text = chunks_[i].text();
        const std::size_t from = start > chunk_start ? start - chunk_start : 0;
        const std::size_t to = std::min(text.size(), end - chunk_start);
        fn(text.substr(from, to - from));
    }
}

}  // namespace orsolt::ui
