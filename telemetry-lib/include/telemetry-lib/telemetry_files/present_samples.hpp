#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kelvanor::telemetry {

// The ordered set of sample indices at which one channel holds a value, over a
// column of `length()` samples. Stored in one of three forms, chosen by density:
// every sample present (no memory), a bitmap with a rank index (one bit per
// sample plus a count per 512 samples), or a sorted list of indices for very
// sparse channels. Every query is logarithmic or better.
class PresentSamples {
  public:
    PresentSamples() = default;

    static PresentSamples all(std::uint64_t length);
    static PresentSamples none(std::uint64_t length);
    // Bit i of words[i / 64] (least significant first) tells whether sample i is
    // present; bits at or beyond length are ignored.
    static PresentSamples from_bitmap(std::vector<std::uint64_t> words, std::uint64_t length);
    // Indices must be strictly ascending and below length.
    static PresentSamples from_sorted_indices(const std::vector<std::uint64_t>& indices,
                                              std::uint64_t length);

    std::uint64_t length() const { return length_; }
    std::uint64_t count() const { return count_; }
    bool empty() const { return count_ == 0; }

    bool contains(std::uint64_t index) const;
    std::optional<std::uint64_t> first() const {
        return count_ == 0 ? std::nullopt : std::optional(first_);
    }
    std::optional<std::uint64_t> last() const {
        return count_ == 0 ? std::nullopt : std::optional(last_);
    }
    // The largest present index that is at most `index`.
    std::optional<std::uint64_t> last_at_or_before(std::uint64_t index) const;
    // The smallest present index that is at least `index`.
    std::optional<std::uint64_t> first_at_or_after(std::uint64_t index) const;
    // The number of present indices below `index`.
    std::uint64_t rank(std::uint64_t index) const;
    // The present index of rank k (k below count()).
    std::uint64_t select(std::uint64_t k) const;

    std::vector<std::uint64_t> indices() const;

    // Grows the column by one sample.
    void push_back(bool present);
    // Grows the column by another set's samples.
    void append(const PresentSamples& other);
    // The samples [start, end) as a set over end - start samples.
    PresentSamples slice(std::uint64_t start, std::uint64_t end) const;
    // The same samples, whatever the storage form; defined in the tests' support.
    friend bool operator==(const PresentSamples& a, const PresentSamples& b);

  private:
    enum class Form : std::uint8_t { All, Bitmap, Sparse };

    static constexpr std::uint64_t words_per_block = 8;
    static constexpr std::uint64_t bits_per_block = 64 * words_per_block;

    bool bit(std::uint64_t index) const;
    void rebuild_block_ranks();
    void to_bitmap();
    void choose_compact_form();
    void refresh_ends();

    Form form_ = Form::All;
    std::uint64_t length_ = 0;
    std::uint64_t count_ = 0;
    std::uint64_t first_ = 0;                 // smallest present index, when count_ > 0
    std::uint64_t last_ = 0;                  // largest present index, when count_ > 0
    std::vector<std::uint64_t> words_;        // Bitmap form
    std::vector<std::uint64_t> block_ranks_;  // Bitmap form: present count before each block
    std::vector<std::uint64_t> sparse_;       // Sparse form
};

}  // namespace kelvanor::telemetry
