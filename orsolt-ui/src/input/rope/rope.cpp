#include "orsolt-ui/input/rope.hpp"

#include <algorithm>
#include <cstring>

namespace orsolt::ui {

namespace {

// Chunks are cut near this size; a chunk grows to at most twice it before an edit re-cuts it.
constexpr std::size_t chunk_target_bytes = 1024;

bool is_continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// UTF-16 units of the characters that start in `text` (a stray byte counts as one).
std::size_t utf16_units(std::string_view text) {
    std::size_t units = 0;
    for (char ch : text) {
        auto b = static_cast<unsigned char>(ch);
        if (!is_continuation(b))
            units += (b & 0xF8) == 0xF0 ? 2 : 1;
    }
    return units;
}

std::size_t line_feeds_in(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Where to end a chunk cut from `text`: near the target, moved back onto a character start.
std::size_t cut_length(std::string_view text) {
    if (text.size() <= 2 * chunk_target_bytes)
        return text.size();
    std::size_t cut = chunk_target_bytes;
    while (cut > 0 && is_continuation(static_cast<unsigned char>(text[cut])))
        --cut;
    // A run of continuation bytes this long is not UTF-8: cut it anywhere rather than loop.
    return cut == 0 ? chunk_target_bytes : cut;
}

}  // namespace

Rope::Rope(std::string_view text) {
    append_chunks(text, chunks_);
    renew_starts(0);
}

void Rope::append_chunks(std::string_view text, std::vector<Chunk>& out) const {
    while (!text.empty()) {
        const std::size_t n = cut_length(text);
        const std::string_view piece = text.substr(0, n);
        out.push_back(
            {std::make_shared<const std::string>(piece), line_feeds_in(piece), utf16_units(piece)});
        text.remove_prefix(n);
    }
}

void Rope::renew_starts(std::size_t from_chunk) {
    starts_.resize(chunks_.size());
    if (from_chunk > chunks_.size())
        from_chunk = 0;
    Start running;
    if (from_chunk > 0) {
        const Chunk& before = chunks_[from_chunk - 1];
        running = starts_[from_chunk - 1];
        running.bytes += before.text().size();
        running.lines += before.lines;
        running.utf16 += before.utf16;
    }
    for (std::size_t i = from_chunk; i < chunks_.size(); ++i) {
        starts_[i] = running;
        running.bytes += chunks_[i].text().size();
        running.lines += chunks_[i].lines;
        running.utf16 += chunks_[i].utf16;
    }
    total_bytes_ = running.bytes;
    total_lines_ = running.lines;
    total_utf16_ = running.utf16;
}

std::size_t Rope::chunk_index_of_offset(std::size_t offset) const {
    if (chunks_.empty())
        return 0;
    auto after = std::upper_bound(starts_.begin(), starts_.end(), offset,
                                  [](std::size_t o, const Start& s) { return o < s.bytes; });
    const auto index = static_cast<std::size_t>(after - starts_.begin());
    return index == 0 ? 0 : index - 1;
}

Rope::ChunkView Rope::chunk_at(std::size_t offset) const {
    if (chunks_.empty())
        return {};
    const std::size_t i = chunk_index_of_offset(std::min(offset, total_bytes_));
    return {chunks_[i].text(), starts_[i].bytes};
}

char Rope::byte_at(std::size_t offset) const {
    const ChunkView chunk = chunk_at(offset);
    return chunk.text[offset - chunk.start];
}

std::size_t Rope::row_of_offset(std::size_t offset) const {
    offset = std::min(offset, total_bytes_);
    if (chunks_.empty())
        return 0;
    const std::size_t i = chunk_index_of_offset(offset);
    const std::string_view before =
        std::string_view(chunks_[i].text()).substr(0, offset - starts_[i].bytes);
    return starts_[i].lines + line_feeds_in(before);
}

std::size_t Rope::offset_of_row(std::size_t row) const {
    if (row == 0)
        return 0;
    if (row > total_lines_)
        return total_bytes_;
    // The chunk holding the row-th line feed: the last chunk with fewer line feeds before it.
    auto after = std::lower_bound(starts_.begin(), starts_.end(), row,
                                  [](const Start& s, std::size_t r) { return s.lines < r; });
    const std::size_t i = static_cast<std::size_t>(after - starts_.begin()) - 1;
    std::size_t wanted = row - starts_[i].lines;
    const std::string& text = chunks_[i].text();
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (true) {
        const auto* lf =
            static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        if (--wanted == 0)
            return starts_[i].bytes + static_cast<std::size_t>(lf - text.data()) + 1;
        at = lf + 1;
    }
}

std::size_t Rope::utf16_of_offset(std::size_t offset) const {
    if (offset >= total_bytes_)
        return total_utf16_;
    const std::size_t i = chunk_index_of_offset(offset);
    const std::string_view text = chunks_[i].text();
    // An offset inside a character counts from that character's start.
    std::size_t at = offset - starts_[i].bytes;
    while (at > 0 && is_continuation(static_cast<unsigned char>(text[at])))
        --at;
    return starts_[i].utf16 + utf16_units(text.substr(0, at));
}

std::size_t Rope::offset_of_utf16(std::size_t utf16) const {
    if (utf16 >= total_utf16_)
        return total_bytes_;
    auto after = std::upper_bound(starts_.begin(), starts_.end(), utf16,
                                  [](std::size_t u, const Start& s) { return u < s.utf16; });
    const std::size_t i = static_cast<std::size_t>(after - starts_.begin()) - 1;
    const std::string& text = chunks_[i].text();
    std::size_t units = starts_[i].utf16;
    for (std::size_t k = 0; k < text.size(); ++k) {
        auto b = static_cast<unsigned char>(text[k]);
        if (is_continuation(b))
            continue;
        const std::size_t width = (b & 0xF8) == 0xF0 ? 2 : 1;
        // Landing on this character's start, or between the halves of its surrogate pair.
        if (units + width > utf16)
            return starts_[i].bytes + k;
        units += width;
    }
    return starts_[i].bytes + text.size();
}

std::string Rope::slice(std::size_t start, std::size_t end) const {
    std::string out;
    if (end > start)
        out.reserve(std::min(end, total_bytes_) - std::min(start, total_bytes_));
    for_each_chunk(start, end, [&](std::string_view piece) { out.append(piece); });
    return out;
}

bool Rope::equals(std::string_view other) const {
    if (other.size() != total_bytes_)
        return false;
    for (std::size_t i = 0; i < chunks_.size(); ++i)
        if (other.substr(starts_[i].bytes, chunks_[i].text().size()) != chunks_[i].text())
            return false;
    return true;
}

std::string_view Rope::view(std::size_t start, std::size_t end, std::string& scratch) const {
    end = std::min(end, total_bytes_);
    if (start >= end)
        return {};
    const std::size_t i = chunk_index_of_offset(start);
    const std::size_t chunk_start = starts_[i].bytes;
    if (end <= chunk_start + chunks_[i].text().size())
        return std::string_view(chunks_[i].text()).substr(start - chunk_start, end - start);
    scratch.clear();
    for_each_chunk(start, end, [&](std::string_view piece) { scratch.append(piece); });
    return scratch;
}

void Rope::replace(std::size_t start, std::size_t end, std::string_view text) {
    start = std::min(start, total_bytes_);
    end = std::min(end, total_bytes_);
    if (start > end)
        std::swap(start, end);
    if (start == end && text.empty())
        return;
    if (chunks_.empty()) {
        append_chunks(text, chunks_);
        renew_starts(0);
        return;
    }
    // The chunks the edit touches, from the one holding `start` to the one holding `end`.
    const std::size_t first = chunk_index_of_offset(start);
    std::size_t last = chunk_index_of_offset(end);
    const std::size_t first_start = starts_[first].bytes;
    const std::size_t last_start = starts_[last].bytes;
    std::string joined;
    joined.reserve(start - first_start + text.size() + chunks_[last].text().size());
    joined.append(chunks_[first].text(), 0, start - first_start);
    joined.append(text);
    joined.append(chunks_[last].text(), end - last_start);
    // Deletions would leave ever smaller chunks: a small remainder takes in its neighbour.
    if (joined.size() < chunk_target_bytes / 2 && last + 1 < chunks_.size())
        joined.append(chunks_[++last].text());

    std::vector<Chunk> replacement;
    append_chunks(joined, replacement);
    chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(first),
                  chunks_.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(first),
                   std::make_move_iterator(replacement.begin()),
                   std::make_move_iterator(replacement.end()));
    renew_starts(first);
}

}  // namespace orsolt::ui
