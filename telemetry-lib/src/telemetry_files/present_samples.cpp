/*
 * Records which samples of a column are present, in one of three forms: All needs only the length,
 * Sparse keeps an ascending list of indices, and Bitmap keeps 64-bit words with a running count
 * per block of words. The neighbour searches and slice rest on rank, which counts present samples
 * before an index, and select, its inverse. Code that changes the words must keep the block counts
 * and count_ in step, since rank and select trust them. Sets built whole get the cheapest form,
 * while push_back and append change form as samples arrive.
 */
#include "telemetry-lib/telemetry_files/present_samples.hpp"

#include <algorithm>
#include <bit>

#include "telemetry-lib/telemetry_files/internal_failure.hpp"

namespace kelvanor::telemetry {
namespace {

// Rounds up: 64 samples need one word, 65 need two and none need zero.
std::uint64_t word_count_for(std::uint64_t length) {
    return (length + 63) / 64;
}

// Bits of `word` at positions <= bit (bit in 0..63).
std::uint64_t bits_up_to(std::uint64_t word, unsigned bit) {
    // For bit 3 the mask is 16 - 1, which keeps positions 0 to 3.
    return bit == 63 ? word : word & ((std::uint64_t{2} << bit) - 1);
}

// Bits of `word` at positions >= bit.
std::uint64_t bits_from(std::uint64_t word, unsigned bit) {
    return word & (~std::uint64_t{0} << bit);
}

// Position of the k-th set bit (0-based) of a word that has more than k set bits.
unsigned select_in_word(std::uint64_t word, std::uint64_t k) {
    // Each round clears the lowest set bit. For 10110 in binary and k = 1, one round leaves 10100,
    // whose lowest set bit is at position 2.
    for (std::uint64_t i = 0; i < k; ++i) {
        word &= word - 1;
    }
    return static_cast<unsigned>(std::countr_zero(word));
}

}  // namespace

PresentSamples PresentSamples::all(std::uint64_t length) {
    PresentSamples set;
    set.form_ = Form::All;
    set.length_ = length;
    set.count_ = length;
    // Needs form_ and count_ in place, since it goes through select.
    set.refresh_ends();
    return set;
}

PresentSamples PresentSamples::none(std::uint64_t length) {
    PresentSamples set;
    // An empty list stands for any number of absent samples; first_ and last_ mean nothing while
    // count_ is 0.
    set.form_ = Form::Sparse;
    set.length_ = length;
    set.count_ = 0;
    return set;
}

PresentSamples PresentSamples::from_bitmap(std::vector<std::uint64_t> words, std::uint64_t length) {
    PresentSamples set;
    set.form_ = Form::Bitmap;
    set.length_ = length;
    // Makes the word count fit the length, adding zero words or dropping surplus ones.
    words.resize(word_count_for(length), 0);
    if (length % 64 != 0 && !words.empty()) {
        // Bits past the length would be counted as present. For a length of 70 the last word keeps
        // its lowest 6 bits.
        words.back() &= (std::uint64_t{1} << (length % 64)) - 1;
    }
    set.words_ = std::move(words);
    // The order matters: this sets count_, by which the form is chosen, and the ends are then
    // looked up in the final form.
    set.rebuild_block_ranks();
    set.choose_compact_form();
    set.refresh_ends();
    return set;
}

PresentSamples PresentSamples::from_sorted_indices(const std::vector<std::uint64_t>& indices,
                                                   std::uint64_t length) {
    std::vector<std::uint64_t> words(word_count_for(length), 0);
    for (std::uint64_t index : indices) {
        if (index >= length) {
            fail_invariant("present sample index is outside its column");
        }
        // Setting bits makes the order of the indices irrelevant and merges duplicates.
        words[index / 64] |= std::uint64_t{1} << (index % 64);
    }
    return from_bitmap(std::move(words), length);
}

void PresentSamples::rebuild_block_ranks() {
    const std::uint64_t blocks = (words_.size() + words_per_block - 1) / words_per_block;
    block_ranks_.assign(blocks, 0);
    std::uint64_t running = 0;
    for (std::uint64_t w = 0; w < words_.size(); ++w) {
        if (w % words_per_block == 0) {
            // Holds the number of present samples before the block, so the first entry is 0.
            block_ranks_[w / words_per_block] = running;
        }
        running += static_cast<std::uint64_t>(std::popcount(words_[w]));
    }
    count_ = running;
}

// Picks the cheapest form for the current contents: every sample present
// needs nothing, fewer than one in 64 present is kept as a list of indices.
void PresentSamples::choose_compact_form() {
    if (form_ == Form::Sparse) {
        return;
    }
    // A column of length 0 also lands here, as 0 equals 0.
    if (count_ == length_) {
        form_ = Form::All;
        words_ = {};
        block_ranks_ = {};
    } else if (count_ * 64 < length_) {
        // The list must be taken while the form is still Bitmap, because indices() reads the
        // words. Of 1000 samples, 15 present give 960 and become a list; 16 give 1024 and stay a
        // bitmap.
        std::vector<std::uint64_t> list = indices();
        form_ = Form::Sparse;
        words_ = {};
        block_ranks_ = {};
        sparse_ = std::move(list);
    }
}

void PresentSamples::to_bitmap() {
    if (form_ == Form::Bitmap) {
        return;
    }
    std::vector<std::uint64_t> words(word_count_for(length_), 0);
    if (form_ == Form::All) {
        // Whole words first, then the rest: a length of 70 gives one full word and one with its
        // lowest 6 bits set.
        for (std::uint64_t i = 0; i < length_ / 64; ++i) {
            words[i] = ~std::uint64_t{0};
        }
        if (length_ % 64 != 0) {
            words.back() = (std::uint64_t{1} << (length_ % 64)) - 1;
        }
    } else {
        for (std::uint64_t index : sparse_) {
            words[index / 64] |= std::uint64_t{1} << (index % 64);
        }
        sparse_ = {};
    }
    words_ = std::move(words);
    form_ = Form::Bitmap;
    rebuild_block_ranks();
}

bool PresentSamples::bit(std::uint64_t index) const {
    // Valid only in Bitmap form and for an index below length_; contains checks both first.
    return (words_[index / 64] >> (index % 64)) & 1;
}

bool PresentSamples::contains(std::uint64_t index) const {
    if (index >= length_) {
        return false;
    }
    switch (form_) {
        case Form::All:
            return true;
        case Form::Bitmap:
            return bit(index);
        case Form::Sparse:
            return std::binary_search(sparse_.begin(), sparse_.end(), index);
    }
    return false;
}

void PresentSamples::refresh_ends() {
    // With nothing present there is no end to select, and select(0) would fail.
    if (count_ > 0) {
        first_ = select(0);
        last_ = select(count_ - 1);
    }
}

std::uint64_t PresentSamples::rank(std::uint64_t index) const {
    // An index past the end is treated as the length, so the result is then the full count.
    index = std::min(index, length_);
    switch (form_) {
        case Form::All:
            return index;
        case Form::Sparse:
            return static_cast<std::uint64_t>(
                std::lower_bound(sparse_.begin(), sparse_.end(), index) - sparse_.begin());
        case Form::Bitmap: {
            const std::uint64_t word = index / 64;
            const std::uint64_t block = word / words_per_block;
            // When the length fills its last block exactly, rank(length_) points one block past
            // the table, and the answer is count_.
            std::uint64_t result = block < block_ranks_.size() ? block_ranks_[block] : count_;
            for (std::uint64_t w = block * words_per_block; w < word && w < words_.size(); ++w) {
                result += static_cast<std::uint64_t>(std::popcount(words_[w]));
            }
            // Adds the bits below the index in its own word: for index 70 these are bits 0 to 5 of
            // word 1. At a multiple of 64 there are none.
            if (index % 64 != 0 && word < words_.size()) {
                result += static_cast<std::uint64_t>(
                    std::popcount(words_[word] & ((std::uint64_t{1} << (index % 64)) - 1)));
            }
            return result;
        }
    }
    return 0;
}

std::uint64_t PresentSamples::select(std::uint64_t k) const {
    if (k >= count_) {
        fail_invariant("present sample rank is outside the set");
    }
    switch (form_) {
        case Form::All:
            return k;
        case Form::Sparse:
            return sparse_[k];
        case Form::Bitmap: {
            // The last block whose starting rank is at most k holds it.
            auto block_it = std::upper_bound(block_ranks_.begin(), block_ranks_.end(), k);
            // The first entry is 0, so upper_bound never returns the beginning and the subtraction
            // is sound. With ranks 0, 5, 5, 9 and k = 5 it picks block 2, passing over block 1,
            // which holds nothing.
            const auto block = static_cast<std::uint64_t>(block_it - block_ranks_.begin()) - 1;
            std::uint64_t remaining = k - block_ranks_[block];
            for (std::uint64_t w = block * words_per_block; w < words_.size(); ++w) {
                const auto bits = static_cast<std::uint64_t>(std::popcount(words_[w]));
                if (remaining < bits) {
                    return w * 64 + select_in_word(words_[w], remaining);
                }
                remaining -= bits;
            }
            break;
        }
    }
    // Reached only when count_ or the block ranks disagree with the words.
    fail_invariant("present sample rank index is inconsistent");
}

std::optional<std::uint64_t> PresentSamples::last_at_or_before(std::uint64_t index) const {
    if (count_ == 0) {
        return std::nullopt;
    }
    // Something is present, so length_ is at least 1 and the subtraction cannot wrap.
    if (index >= length_) {
        index = length_ - 1;
    }
    if (form_ == Form::All) {
        return index;
    }
    if (form_ == Form::Bitmap) {
        // Most neighbours lie in the same word.
        const std::uint64_t here = bits_up_to(words_[index / 64], index % 64);
        if (here != 0) {
            // Turns the highest set bit into an index: if bits 2 and 5 are left, 58 zeros lead and
            // 63 - 58 gives 5.
            return (index / 64) * 64 + 63 - static_cast<unsigned>(std::countl_zero(here));
        }
    }
    // Counts the present samples up to and including index, so the wanted one has rank r - 1, and
    // zero means there is none.
    const std::uint64_t r = rank(index + 1);
    if (r == 0) {
        return std::nullopt;
    }
    return select(r - 1);
}

std::optional<std::uint64_t> PresentSamples::first_at_or_after(std::uint64_t index) const {
    if (index >= length_ || count_ == 0) {
        return std::nullopt;
    }
    if (form_ == Form::All) {
        return index;
    }
    if (form_ == Form::Bitmap) {
        const std::uint64_t here = bits_from(words_[index / 64], index % 64);
        if (here != 0) {
            return (index / 64) * 64 + static_cast<unsigned>(std::countr_zero(here));
        }
    }
    // The number of samples before index is also the 0-based rank of the first one at or after it;
    // when it equals count_, none is left.
    const std::uint64_t r = rank(index);
    if (r >= count_) {
        return std::nullopt;
    }
    return select(r);
}

std::vector<std::uint64_t> PresentSamples::indices() const {
    std::vector<std::uint64_t> result;
    result.reserve(count_);
    switch (form_) {
        case Form::All:
            for (std::uint64_t i = 0; i < length_; ++i) {
                result.push_back(i);
            }
            break;
        case Form::Sparse:
            result = sparse_;
            break;
        case Form::Bitmap:
            for (std::uint64_t w = 0; w < words_.size(); ++w) {
                std::uint64_t word = words_[w];
                // Takes the lowest bit each time, so the result is ascending, as Sparse requires.
                while (word != 0) {
                    result.push_back(w * 64 + static_cast<unsigned>(std::countr_zero(word)));
                    word &= word - 1;
                }
            }
            break;
    }
    return result;
}

void PresentSamples::push_back(bool present) {
    // An empty set starts again in the form its first sample calls for: a
    // column that starts empty and streams in with every sample present then
    // needs no bitmap, and pieces of it append in constant time.
    if (length_ == 0 && form_ != Form::All) {
        *this = PresentSamples();
    }
    // Done before the switch, while length_ is still the index of the new sample and count_ leaves
    // it out.
    if (present) {
        if (count_ == 0) {
            first_ = length_;
        }
        last_ = length_;
    }
    switch (form_) {
        case Form::All:
            if (present) {
                ++length_;
                ++count_;
                return;
            }
            // A column whose first sample is absent becomes an empty list, not a bitmap.
            if (length_ == 0) {
                form_ = Form::Sparse;
                ++length_;
                return;
            }
            // The first gap ends the All form. The conversion runs before length_ grows, so it
            // marks only the earlier samples, and the new one is added below.
            to_bitmap();
            break;
        case Form::Sparse:
            if (present) {
                sparse_.push_back(length_);
                ++count_;
            }
            ++length_;
            // A channel that fills up is cheaper as a bitmap.
            if (count_ * 32 > length_ && length_ >= 4096) {
                // By now length_ includes the new sample, so the bitmap has room for it. At 4096
                // samples, 129 present cause the switch and 128 do not. The limit of one in 32
                // lies above the one in 64 for choosing a list.
                to_bitmap();
            }
            return;
        case Form::Bitmap:
            break;
    }
    // Extends the tables as rebuild_block_ranks would fill them: a new block records count_ before
    // the new sample is counted, and its first word follows.
    if (length_ % 64 == 0) {
        if (words_.size() % words_per_block == 0) {
            block_ranks_.push_back(count_);
        }
        words_.push_back(0);
    }
    if (present) {
        words_.back() |= std::uint64_t{1} << (length_ % 64);
        ++count_;
    }
    ++length_;
}

// Grows sample by sample, so that a stream receiver appending chunk after
// chunk pays only for the new samples.
void PresentSamples::append(const PresentSamples& other) {
    // Two full sets join without visiting a sample.
    if (form_ == Form::All && other.form_ == Form::All) {
        length_ += other.length_;
        count_ += other.count_;
        refresh_ends();
        return;
    }
    // An empty set (how a streamed column starts) takes the other's form whole.
    if (length_ == 0) {
        // An empty set appended to itself is already the result.
        if (&other != this) {
            *this = other;
        }
        return;
    }
    // `other` may be this very set.
    const std::vector<std::uint64_t> added = other.indices();
    // Read beforehand too: in a set appended to itself length_ grows with each push, and the last
    // loop would never catch up with it.
    const std::uint64_t added_length = other.length_;
    std::uint64_t next = 0;
    // Walks positions of `other`, filling gaps with absent samples. Indices 1 and 4 of length 6
    // push absent, present, absent, absent, present, and the loop below adds the last absent one.
    for (std::uint64_t index : added) {
        for (; next < index; ++next) {
            push_back(false);
        }
        push_back(true);
        ++next;
    }
    for (; next < added_length; ++next) {
        push_back(false);
    }
}

PresentSamples PresentSamples::slice(std::uint64_t start, std::uint64_t end) const {
    // The range excludes end, so start equal to end is allowed and gives an empty set.
    if (start > end || end > length_) {
        fail_invariant("present sample range is outside its column");
    }
    if (form_ == Form::All) {
        return all(end - start);
    }
    std::vector<std::uint64_t> words(word_count_for(end - start), 0);
    std::uint64_t next = start;
    while (auto index = first_at_or_after(next)) {
        if (*index >= end) {
            break;
        }
        // Positions are counted from start: in slice(10, 80), index 75 becomes 65, which is bit 1
        // of word 1.
        const std::uint64_t local = *index - start;
        words[local / 64] |= std::uint64_t{1} << (local % 64);
        next = *index + 1;
    }
    // The form is chosen afresh, so a piece of a bitmap may come out as All or Sparse.
    return from_bitmap(std::move(words), end - start);
}

}  // namespace kelvanor::telemetry
