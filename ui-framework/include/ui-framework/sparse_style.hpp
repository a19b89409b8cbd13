#pragma once
// A style refinement that holds only the members set on it. Most elements set three or four of
// its thirty members, and every frame makes, reads and drops each element's style: held whole, a
// refinement spans thirteen cache lines, held this way one or two.
//
// It is written and read through a whole refinement with nothing set (`CleanStyle`): members are
// copied into it, read or changed there, and moved back.

#include <cstddef>
#include <cstdint>

#include "ui-framework/style_member.hpp"

namespace kui {

struct StyleRefinement;
struct TextStyleRefinement;

class SparseStyle {
  public:
    SparseStyle() = default;
    SparseStyle(SparseStyle&& other) noexcept;
    SparseStyle& operator=(SparseStyle&& other) noexcept;
    SparseStyle(const SparseStyle&) = delete;
    SparseStyle& operator=(const SparseStyle&) = delete;
    ~SparseStyle();

    bool empty() const { return held_ == 0; }
    bool holds(StyleMember member) const { return held_ & bit(member); }
    // The text member, when held.
    const TextStyleRefinement* text() const;
    // Copies the member, when held, into `into`, where it is unset.
    void copy_into(StyleMember member, StyleRefinement& into) const;
    // Copies every held member into `into`, where they are unset.
    void copy_into(StyleRefinement& into) const;
    // Unsets in `r` every member held here: undoes copy_into.
    void unset_in(StyleRefinement& r) const;
    // Moves the member out of `from` into this style, leaving it unset in `from`.
    void take(StyleMember member, StyleRefinement& from);
    // The same for every member that is set in `from`.
    void take_all(StyleRefinement& from);
    // Moves every held member into `into`, where they are unset, and holds none.
    void move_into(StyleRefinement& into);

  private:
    static std::uint32_t bit(StyleMember member) {
        return std::uint32_t{1} << static_cast<unsigned>(member);
    }
    std::byte* find(StyleMember member) const;
    std::byte* add(StyleMember member, std::uint32_t value_bytes);
    void grow(std::uint32_t at_least);
    void destroy();

    // Entries one after another: a header, then the member's value.
    std::byte* data_ = nullptr;
    std::uint16_t used_ = 0;
    std::uint16_t capacity_ = 0;
    std::uint32_t held_ = 0;  // one bit per member held
};

namespace detail {

// A refinement with nothing set, lent for one edit or read at a time; the borrower leaves it
// with nothing set again. Null while it is lent out.
StyleRefinement* borrow_clean_style();
void give_back_clean_style();

}  // namespace detail

}  // namespace kui
