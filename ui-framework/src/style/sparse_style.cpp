/*
 * Stores only the style members that are set, packed one after another in a single pooled block.
 * Each entry is a header followed by its value, and held_ has a bit for each member present, so a
 * lookup can fail without walking the block. Values enter through take() and leave by copy or
 * move, with visit() turning the member in a header back into a C++ type. The end of the code
 * lends out one reusable StyleRefinement per thread, which saves building a new one for each use.
 */
#include "ui-framework/sparse_style.hpp"

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "ui-framework/pooled_allocator.hpp"
#include "ui-framework/style.hpp"

namespace kui {

namespace {

// Calls `f` with the member of `r` that `member` names.
template <class R, class F>
void visit(StyleMember member, R& r, F&& f) {
    // There is no default: a member without a case never reaches `f`, so its value would be
    // neither moved, copied nor destroyed.
    switch (member) {
        case StyleMember::display:
            return f(r.display);
        case StyleMember::overflow_x:
            return f(r.overflow_x);
        case StyleMember::overflow_y:
            return f(r.overflow_y);
        case StyleMember::position:
            return f(r.position);
        case StyleMember::visibility:
            return f(r.visibility);
        case StyleMember::inset_value:
            return f(r.inset_value);
        case StyleMember::size_value:
            return f(r.size_value);
        case StyleMember::min_size:
            return f(r.min_size);
        case StyleMember::max_size:
            return f(r.max_size);
        case StyleMember::aspect_ratio_value:
            return f(r.aspect_ratio_value);
        case StyleMember::margin:
            return f(r.margin);
        case StyleMember::padding:
            return f(r.padding);
        case StyleMember::border_widths:
            return f(r.border_widths);
        case StyleMember::gap_value:
            return f(r.gap_value);
        case StyleMember::flex_direction:
            return f(r.flex_direction);
        case StyleMember::flex_wrap_value:
            return f(r.flex_wrap_value);
        case StyleMember::align_items:
            return f(r.align_items);
        case StyleMember::align_self:
            return f(r.align_self);
        case StyleMember::align_content:
            return f(r.align_content);
        case StyleMember::justify_content:
            return f(r.justify_content);
        case StyleMember::flex_grow_value:
            return f(r.flex_grow_value);
        case StyleMember::flex_shrink_value:
            return f(r.flex_shrink_value);
        case StyleMember::flex_basis_value:
            return f(r.flex_basis_value);
        case StyleMember::background:
            return f(r.background);
        case StyleMember::border_color_value:
            return f(r.border_color_value);
        case StyleMember::corner_radii:
            return f(r.corner_radii);
        case StyleMember::box_shadows:
            return f(r.box_shadows);
        case StyleMember::opacity_value:
            return f(r.opacity_value);
        case StyleMember::mouse_cursor:
            return f(r.mouse_cursor);
        case StyleMember::text:
            return f(r.text);
    }
}

// take_all() counts from 0 to this value, so it must stay the highest member.
constexpr StyleMember last_member = StyleMember::text;

// Only the member's type is read from it.
const StyleRefinement& type_probe() {
    static const StyleRefinement probe;
    return probe;
}

template <class T>
bool is_set(const std::optional<T>& v) {
    return v.has_value();
}
// One set side is enough: the group is stored whole, unset sides included.
template <class T>
bool is_set(const Edges<std::optional<T>>& e) {
    return e.top || e.right || e.bottom || e.left;
}
template <class T>
bool is_set(const SizeOf<std::optional<T>>& s) {
    return s.width || s.height;
}
template <class T>
bool is_set(const Corners<std::optional<T>>& c) {
    return c.top_left || c.top_right || c.bottom_right || c.bottom_left;
}
bool is_set(const TextStyleRefinement& t) {
    return !t.empty();
}

// The length lets a walk step to the next entry without knowing the value's type.
struct Header {
    StyleMember member;
    std::uint32_t bytes;  // of the whole entry
};
constexpr std::uint32_t value_at = 8;  // the value's offset in its entry, aligned for any member
static_assert(sizeof(Header) <= value_at);
constexpr std::uint32_t first_capacity = 192;  // three or four members

// Rounded up to a multiple of 8 so that the next header and value stay aligned: a 20-byte value
// takes 32 bytes, a 1-byte value 16.
std::uint32_t entry_bytes(std::size_t value_bytes) {
    return static_cast<std::uint32_t>((value_at + value_bytes + 7) / 8 * 8);
}

Header& header_at(std::byte* entry) {
    return *std::launder(reinterpret_cast<Header*>(entry));
}

// T must be exactly the type the entry was built with; callers get it from visit() on the entry's
// own member.
template <class T>
T& value_of(std::byte* entry) {
    return *std::launder(reinterpret_cast<T*>(entry + value_at));
}

// Inside a visitor decltype(m) is a reference, often to const; this strips it to the stored type.
template <class M>
using MemberType = std::remove_cvref_t<M>;

}  // namespace

// The source is left with no block, so its destructor releases nothing.
SparseStyle::SparseStyle(SparseStyle&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      used_(std::exchange(other.used_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      held_(std::exchange(other.held_, 0)) {}

SparseStyle& SparseStyle::operator=(SparseStyle&& other) noexcept {
    // Without this check, assigning an object to itself would destroy the data it is about to
    // take.
    if (this != &other) {
        destroy();
        data_ = std::exchange(other.data_, nullptr);
        used_ = std::exchange(other.used_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        held_ = std::exchange(other.held_, 0);
    }
    return *this;
}

SparseStyle::~SparseStyle() {
    destroy();
}

void SparseStyle::destroy() {
    if (!data_)
        return;
    // Only these members own anything.
    const bool owning = holds(StyleMember::text) || holds(StyleMember::box_shadows);
    for (std::uint32_t at = 0; owning && at < used_;) {
        std::byte* entry = data_ + at;
        // A copy, because the header is destroyed before its length is used to step on.
        const Header h = header_at(entry);
        visit(h.member, type_probe(),
              [&](const auto& m) { std::destroy_at(&value_of<MemberType<decltype(m)>>(entry)); });
        std::destroy_at(&header_at(entry));
        at += h.bytes;
    }
    // The pool is given the same size the block was allocated with, so this must come before
    // capacity_ is cleared.
    detail::pooled_release(data_, capacity_);
    data_ = nullptr;
    used_ = capacity_ = 0;
    held_ = 0;
}

// Walks the entries in the order they were added. The pointer holds only until the next add(),
// which may move the block.
std::byte* SparseStyle::find(StyleMember member) const {
    if (!holds(member))
        return nullptr;
    for (std::uint32_t at = 0; at < used_; at += header_at(data_ + at).bytes)
        if (header_at(data_ + at).member == member)
            return data_ + at;
    return nullptr;
}

void SparseStyle::grow(std::uint32_t at_least) {
    // Doubles until the request fits: with 192 bytes held and 500 needed, it goes through 384 to
    // 768.
    std::uint32_t capacity = capacity_ ? capacity_ * 2 : first_capacity;
    while (capacity < at_least)
        capacity *= 2;
    auto* data = static_cast<std::byte*>(detail::pooled_allocate(capacity));
    for (std::uint32_t at = 0; at < used_;) {
        std::byte* from = data_ + at;
        std::byte* to = data + at;
        const Header h = header_at(from);
        new (to) Header(h);
        visit(h.member, type_probe(), [&](const auto& m) {
            using T = MemberType<decltype(m)>;
            // Each value is moved by its own constructor, since text and shadows own memory and
            // cannot be copied as raw bytes. Offsets do not change, so used_ and held_ stay right.
            new (to + value_at) T(std::move(value_of<T>(from)));
            std::destroy_at(&value_of<T>(from));
        });
        at += h.bytes;
    }
    if (data_)
        detail::pooled_release(data_, capacity_);
    data_ = data;
    capacity_ = static_cast<std::uint16_t>(capacity);
}

// A new entry whose value the caller constructs.
std::byte* SparseStyle::add(StyleMember member, std::uint32_t bytes) {
    if (used_ + bytes > capacity_)
        grow(used_ + bytes);
    // Worked out only after grow(), which replaces data_.
    std::byte* entry = data_ + used_;
    new (entry) Header{member, bytes};
    // The entry counts as present from here on, so the caller must construct its value at once,
    // before anything walks the block. The member must not be held already; take() checks that
    // with find().
    used_ = static_cast<std::uint16_t>(used_ + bytes);
    held_ |= bit(member);
    return entry;
}

// Points into the block, so it goes stale when an entry is added or the style is moved from or
// destroyed.
const TextStyleRefinement* SparseStyle::text() const {
    std::byte* entry = find(StyleMember::text);
    return entry ? &value_of<TextStyleRefinement>(entry) : nullptr;
}

void SparseStyle::copy_into(StyleMember member, StyleRefinement& into) const {
    // The member is replaced whole: a stored margin with only its top set also clears the other
    // three sides in `into`. A member not held leaves `into` alone.
    if (std::byte* entry = find(member))
        visit(member, into, [&](auto& m) { m = value_of<MemberType<decltype(m)>>(entry); });
}

void SparseStyle::copy_into(StyleRefinement& into) const {
    for (std::uint32_t at = 0; at < used_; at += header_at(data_ + at).bytes) {
        std::byte* entry = data_ + at;
        visit(header_at(entry).member, into,
              [&](auto& m) { m = value_of<MemberType<decltype(m)>>(entry); });
    }
}

// Resets only the members held here, which undoes copy_into() on a refinement that was clean
// before.
void SparseStyle::unset_in(StyleRefinement& r) const {
    for (std::uint32_t at = 0; at < used_; at += header_at(data_ + at).bytes)
        visit(header_at(data_ + at).member, r, [](auto& m) { m = MemberType<decltype(m)>{}; });
}

void SparseStyle::take(StyleMember member, StyleRefinement& from) {
    visit(member, from, [&](auto& m) {
        using T = MemberType<decltype(m)>;
        // A member already held is overwritten in place; its entry has the right size because the
        // type is the same.
        if (std::byte* entry = find(member))
            value_of<T>(entry) = std::move(m);
        else
            new (add(member, entry_bytes(sizeof(T))) + value_at) T(std::move(m));
        // A moved-from optional still has a value, so without this the member would go on looking
        // set in `from`.
        m = T{};
    });
}

// Members not set in `from` keep whatever entry they already have here.
void SparseStyle::take_all(StyleRefinement& from) {
    for (int i = 0; i <= static_cast<int>(last_member); ++i) {
        const auto member = static_cast<StyleMember>(i);
        bool set = false;
        visit(member, from, [&](const auto& m) { set = is_set(m); });
        if (set)
            take(member, from);
    }
}

void SparseStyle::move_into(StyleRefinement& into) {
    for (std::uint32_t at = 0; at < used_; at += header_at(data_ + at).bytes) {
        std::byte* entry = data_ + at;
        visit(header_at(entry).member, into,
              [&](auto& m) { m = std::move(value_of<MemberType<decltype(m)>>(entry)); });
    }
    // The moved-from values still need their destructors, and this leaves the style empty and
    // ready for reuse.
    destroy();
}

namespace detail {

namespace {

struct CleanStyle {
    StyleRefinement style;
    bool lent = false;
    ~CleanStyle();
};

// Read without the guard a thread-local object with a destructor costs at every use: the
// refinement is lent several times for every element of every frame.
thread_local CleanStyle* clean_style = nullptr;
thread_local bool clean_style_gone = false;  // the thread is ending: nothing more is lent

// Lets a borrow made later in the thread's shutdown see that the object is gone rather than follow
// a dangling pointer.
CleanStyle::~CleanStyle() {
    clean_style = nullptr;
    clean_style_gone = true;
}

CleanStyle* make_clean_style() {
    // Built on the thread's first borrow and destroyed with the thread; later borrows go through
    // the plain pointer.
    thread_local std::unique_ptr<CleanStyle> owner = std::make_unique<CleanStyle>();
    clean_style = owner.get();
    return clean_style;
}

}  // namespace

// Null when the thread is ending or the refinement is already lent, as in a nested borrow, so the
// caller needs a fallback of its own.
StyleRefinement* borrow_clean_style() {
    if (clean_style_gone)
        return nullptr;
    CleanStyle* clean = clean_style ? clean_style : make_clean_style();
    if (clean->lent)
        return nullptr;
    clean->lent = true;
    return &clean->style;
}

// Clears only the flag. Anything left set in the refinement reaches the next borrower, so it has
// to be emptied first, for example with take_all() or unset_in().
void give_back_clean_style() {
    if (clean_style)
        clean_style->lent = false;
}

}  // namespace detail

}  // namespace kui
