// Layouts of generated trees against the boxes this engine gave them when they were recorded.
// The trees mix every property the engine reads (directions, wrapping, alignment, sizes and
// their limits, fractions, margins incl. auto, padding, borders, gaps, flexing, aspect ratios,
// absolute boxes, clipping, hidden nodes) with leaves that measure themselves as text does, so
// that a change made for speed that moves any box, even by one bit, fails here.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ui-framework/layout.hpp"
#include "ui-framework/style.hpp"

using namespace kui;

namespace {

// splitmix64: the same sequence on every platform and standard library.
struct Random {
    // Pass the generator by reference: a copy would repeat draws that its original goes on to
    // make, and the two trees of values would no longer be independent.
    std::uint64_t state;

    // The state moves by a fixed step and the mixing works on a local copy. Both rely on unsigned
    // 64-bit arithmetic wrapping around.
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1 and takes one draw. n must be above zero, since it is the divisor.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    // Takes a draw whatever the percent is, so chance(0) is never true but still moves the
    // sequence on.
    bool chance(int percent) { return below(100) < percent; }
    template <class T, std::size_t N>
    T pick(const std::array<T, N>& from) {
        return from[static_cast<std::size_t>(below(static_cast<int>(N)))];
    }
};

// Zero and fractional sizes are mixed in on purpose, so that empty boxes and rounding both reach
// the prints.
constexpr std::array<float, 7> pixel_sizes{0, 6, 10, 37.5f, 80, 121.25f, 300};
constexpr std::array<float, 4> fractions{0.25f, 0.5f, 0.7f, 1};

Length some_length(Random& r) {
    if (r.chance(25))
        return Length(relative(r.pick(fractions)));
    return Length(px(r.pick(pixel_sizes)));
}

// An empty result leaves the property unset. The number of draws depends on the outcome: one when
// unset, two for auto, four for a length. Changing a percentage therefore shifts every later value
// of the tree, not just this one.
std::optional<Length> maybe_size(Random& r, int percent) {
    if (!r.chance(percent))
        return std::nullopt;
    return r.chance(10) ? auto_length() : some_length(r);
}

std::optional<Length> maybe_margin(Random& r) {
    if (!r.chance(15))
        return std::nullopt;
    if (r.chance(20))
        return auto_length();
    // The negative margin lets boxes overlap their neighbours or reach outside their parent.
    return Length(px(r.pick(std::array<float, 4>{0, 3, 8, -4})));
}

std::optional<DefiniteLength> maybe_padding(Random& r) {
    if (!r.chance(25))
        return std::nullopt;
    if (r.chance(15))
        return relative(0.05f);
    return DefiniteLength(px(r.pick(std::array<float, 3>{1, 2, 6.5f})));
}

// The order of the draws here is part of the recorded data: adding, removing or moving one gives
// other trees for the same seeds, and the recorded prints no longer apply.
StyleRefinement random_style(Random& r, bool is_root) {
    StyleRefinement s;
    // Enumerators are chosen by number, here 0 to 3, so renumbering an enum that is cast to in
    // this function changes the trees as much as a new draw would.
    if (r.chance(60))
        s.flex_direction = static_cast<FlexDirection>(r.below(4));
    // Gives 1 or 2; the enumerator numbered 0 is never set explicitly.
    if (r.chance(25))
        s.flex_wrap_value = static_cast<FlexWrap>(1 + r.below(2));
    if (r.chance(40))
        s.align_items = static_cast<AlignItems>(r.below(5));
    if (r.chance(20))
        s.align_self = static_cast<AlignItems>(r.below(5));
    if (r.chance(25))
        s.align_content = static_cast<AlignContent>(r.below(7));
    if (r.chance(40))
        s.justify_content = static_cast<JustifyContent>(r.below(6));
    // Elements of a braced list are evaluated left to right, which fixes which draw goes to which
    // side. Arguments of an ordinary function call have no such order, so these lists should not
    // become calls that draw in several arguments.
    s.size_value = {maybe_size(r, 40), maybe_size(r, 40)};
    s.min_size = {maybe_size(r, 12), maybe_size(r, 12)};
    s.max_size = {maybe_size(r, 12), maybe_size(r, 12)};
    s.margin = {maybe_margin(r), maybe_margin(r), maybe_margin(r), maybe_margin(r)};
    s.padding = {maybe_padding(r), maybe_padding(r), maybe_padding(r), maybe_padding(r)};
    if (r.chance(15))
        s.border_widths = Edges<std::optional<AbsoluteLength>>::all(px(1 + r.below(2)));
    if (r.chance(25))
        s.gap_value = {DefiniteLength(px(r.pick(std::array<float, 2>{3, 8}))),
                       r.chance(30) ? DefiniteLength(relative(0.1f)) : DefiniteLength(px(5))};
    if (r.chance(30))
        s.flex_grow_value = r.pick(std::array<float, 4>{0, 0.5f, 1, 2});
    if (r.chance(20))
        s.flex_shrink_value = r.pick(std::array<float, 3>{0, 0.3f, 2});
    if (r.chance(20))
        s.flex_basis_value = r.chance(30) ? auto_length() : some_length(r);
    if (r.chance(5))
        s.aspect_ratio_value = r.pick(std::array<float, 3>{0.5f, 1, 1.75f});
    // The root is never absolute, and as the test stops at is_root it does not take this draw
    // either. Nodes that fail this test may still get a single left inset while keeping their
    // default position.
    if (!is_root && r.chance(7)) {
        s.position = Position::absolute;
        s.inset_value = {maybe_size(r, 50), maybe_size(r, 50), maybe_size(r, 50),
                         maybe_size(r, 50)};
    } else if (r.chance(5)) {
        s.inset_value.left = Length(px(7));
    }
    if (r.chance(10))
        s.overflow_x = Overflow::hidden;
    if (r.chance(10))
        s.overflow_y = Overflow::scroll;
    if (!is_root && r.chance(3))
        s.display = Display::none;
    return s;
}

// Words of a width, wrapped at the width given, in lines of a height: a text leaf.
MeasureFn words(int count, float word, float line) {
    return [=](SizeOf<std::optional<Pixels>> known, SizeOf<AvailableSpace> avail) {
        constexpr float space = 4;
        // A known width wins over the available space. Min-content gives a limit of 0, which the
        // clamp below turns into one word a line, and max-content a limit so large that all words
        // share one line.
        float limit = known.width                                             ? *known.width
                      : avail.width.is_definite()                             ? avail.width.value
                      : avail.width.kind == AvailableSpace::Kind::min_content ? 0.f
                                                                              : 1e9f;
        // n words need n * word + (n - 1) * space, hence the extra space on both sides of the
        // division. With 5 words of 10 and a limit of 40, 44 / 14 gives 3 a line, so 2 lines, 38
        // wide. The clamp keeps at least one word even where it overflows, which also keeps the
        // next line from dividing by zero.
        int per_line = std::clamp(static_cast<int>((limit + space) / (word + space)), 1, count);
        int lines = (count + per_line - 1) / per_line;
        Size size{per_line * word + (per_line - 1) * space, lines * line};
        // A known size is returned unchanged, but the wrapping above has already used the known
        // width, so the height still follows from it.
        if (known.width)
            size.width = *known.width;
        if (known.height)
            size.height = *known.height;
        return size;
    };
}

// A leaf that fills the space it has up to a size of its own, in both axes.
MeasureFn filler(float width, float height) {
    // Each axis is settled alone: a known size first, then the smaller of a definite space and its
    // own size. Min-content and max-content both give its own size.
    return [=](SizeOf<std::optional<Pixels>> known, SizeOf<AvailableSpace> avail) {
        auto axis = [](std::optional<Pixels> k, AvailableSpace a, float own) {
            if (k)
                return *k;
            return a.is_definite() ? std::min(a.value, own) : own;
        };
        return Size{axis(known.width, avail.width, width),
                    axis(known.height, avail.height, height)};
    };
}

// Requests one generated tree; `order` gets every node's id in pre-order.
LayoutId build(LayoutEngine& engine, Random& r, int depth, std::vector<LayoutId>& order) {
    // The style is drawn before the kind of node is, so a leaf that ends up without a style has
    // still used up its draws.
    StyleRefinement style = random_style(r, depth == 0);
    // The id is known only after the children have theirs, so a place is reserved first to keep
    // the parent ahead of them. It is held as an index because the recursive calls may reallocate
    // the vector.
    std::size_t slot = order.size();
    order.push_back(0);
    // The odds are 0 for the root, then 40, 60, 80 and 100 percent. Every node at depth 4 is thus
    // a leaf, which is what ends the recursion.
    int leaf_odds = depth == 0 ? 0 : 20 + 20 * depth;
    LayoutId id = 0;
    if (r.chance(leaf_odds)) {
        int kind = r.below(10);
        // Of ten leaves, on average six are bare texts, two are measured leaves with a style and
        // two are styled nodes with neither children nor a measure function.
        if (kind < 6) {
            int count = 1 + r.below(6);
            float word = static_cast<float>(10 + r.below(30));
            id = engine.request_measured_layout(words(count, word, 16));
        } else if (kind < 8) {
            id = engine.request_measured_layout(
                refined(Style{}, style),
                r.chance(50) ? words(1 + r.below(6), 12, 20) : filler(40, 30), 16);
        } else {
            id = engine.request_layout(style, {}, 16);
        }
    } else {
        std::vector<LayoutId> children;
        // At depth 3 the count may be 0, which gives a container without children, unless the draw
        // below sets it to 1.
        int count = depth >= 3 ? r.below(3) : 1 + r.below(5);
        // Rows of cells that each hold a text, as tables and lists are built.
        if (depth >= 1 && r.chance(30))
            count = 1;
        for (int i = 0; i < count; ++i)
            children.push_back(build(engine, r, depth + 1, order));
        // Both ways of asking for a container: a resolved style and a refinement.
        id = r.chance(50) ? engine.request_layout(refined(Style{}, style), children, 16)
                          : engine.request_layout(style, children, 16);
    }
    order[slot] = id;
    return id;
}

// Half of the results are definite and a quarter each max-content and min-content. The caller has
// already drawn the definite size, whether or not it is used.
AvailableSpace random_space(Random& r, float definite) {
    switch (r.below(4)) {
        case 0:
            return AvailableSpace::max_content();
        case 1:
            return AvailableSpace::min_content();
        default:
            return AvailableSpace::definite(definite);
    }
}

// The bytes are taken by shifting, lowest first, so the byte order of the machine does not matter.
// Comparing bits also tells 0 from -0, which == would not.
std::uint64_t mix(std::uint64_t hash, float v) {
    // FNV-1a over the bits: a box that moves by the least amount changes the print.
    std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) {
        hash ^= (bits >> (8 * i)) & 0xFF;
        hash *= 0x100000001B3ull;
    }
    return hash;
}

// Lays out the tree of one seed and prints every box. Some trees have an inner node laid out on
// its own first, as a list lays out a row to measure it, before the whole tree is.
std::uint64_t layout_print(LayoutEngine& engine, std::uint64_t seed) {
    Random r{seed};
    engine.clear();
    std::vector<LayoutId> order;
    LayoutId root = build(engine, r, 0, order);
    // The width is drawn first, from 200 to 1099, then the height, from 100 to 799.
    SizeOf<AvailableSpace> available{random_space(r, 200 + r.below(900)),
                                     random_space(r, 100 + r.below(700))};
    // The index starts at 1 to skip the root: with 5 nodes, below(4) gives 0 to 3 and so picks 1
    // to 4. Trees of one or two nodes take no draw here.
    if (order.size() > 2 && r.chance(25)) {
        LayoutId inner =
            order[1 + static_cast<std::size_t>(r.below(static_cast<int>(order.size() - 1)))];
        engine.compute_layout(inner,
                              {AvailableSpace::definite(300), AvailableSpace::max_content()});
    }
    // Boxes are read only after this call, so anything left over from the inner layout that alters
    // the whole tree shows in the print.
    engine.compute_layout(root, available);
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (LayoutId id : order) {
        // Hidden nodes and everything under them are read too, so their boxes are held to the
        // record as well.
        Bounds b = engine.layout_bounds(id);
        for (float v : {b.origin.x, b.origin.y, b.size.width, b.size.height})
            hash = mix(hash, v);
    }
    return hash;
}

// Print i covers seeds 1000 + 10 * i to 1009 + 10 * i. Changing either constant makes the whole
// recorded table stale.
constexpr std::uint64_t first_seed = 1000;
constexpr std::uint64_t trees_per_print = 10;
// Recorded from the engine, one print for each ten trees in seed order; a seed's tree is the same
// wherever the test runs.
constexpr std::uint64_t recorded[] = {
    0x208683e5aba8eb26ull, 0xcdda1a940b574e57ull, 0x6b5504dc1131dd37ull, 0xa71172f606fd13feull,
    0x477a77d6845ed946ull, 0x5cd34fa0f36f86dfull, 0x85385a527b85a113ull, 0x5cc1b7bcb20b6edfull,
    0x0c7bac88fcf04a8full, 0xf7f2efcde84497c4ull, 0x1839790d24538a99ull, 0x01ac96c133d1c37aull,
    0xc24b2c2ace61ffdeull, 0x9477b20b9205c2d6ull, 0x0d72e277e21aff30ull, 0xcfbcfac18099f78eull,
    0xf0a8406f67fcb4b8ull, 0x51348bfb5762fe9cull, 0xa741d01af667f9abull, 0x553f8e363c22c77aull,
    0x42403382396dd33eull, 0x47ea3057b36ec28eull, 0x99aa90f1db8eaa86ull, 0x8c794a032edefe1aull,
    0xacbf56e71711ae43ull, 0xfcde0daa8044fd8eull, 0xd67f3b3931c5e57eull, 0xc92986144f1aecd2ull,
    0x1eeacbe67bb17c8full, 0x2d08e842dbdf7a18ull, 0xcd7f26e510a65c1cull, 0xcd508b79e348c6c2ull,
    0x7bbdb5c417932761ull, 0x52067c4b9279fc9aull, 0x536e3a5454cf8281ull, 0x6e9d2475d26d1307ull,
    0x46df105c466f21b4ull, 0x5521ec364d0de142ull, 0x3ac1909ca6c3f9e3ull, 0x404005e2edbbae9aull,
    0xd1ce6788fb7fd844ull, 0x7e360069b62737deull, 0x24c593aaef00812full, 0x82caec6f96c81440ull,
    0xc43f850390699067ull, 0xced195e9e8ec98a7ull, 0x62548b2cee208260ull, 0x4ede97fd22ab064bull,
    0x1f0ffc904fed425aull, 0x7a9003b094e02e23ull, 0xe45ca182101ffeaeull, 0xa90e7a30573dde4cull,
    0x5edec4d22e6d65c8ull, 0xf20726f6fd444eb6ull, 0xc22b5bdffccb7df5ull, 0x67fb4a927307a8d4ull,
    0x72d8b33e5dbaabbdull, 0x2e7e471f5f76c0ceull, 0xb962f9aeaf5c1a95ull, 0x7576b08f430603acull,
    0x2a0f7b38577a5bfaull, 0xe52cb5b719c364bfull, 0x09e9a2f6c1a33062ull, 0x75fb8e40b9e7e9cbull,
    0x8321ee9e9ba3791full, 0xb056dc94ba272251ull, 0x22e24c2bd847ea22ull, 0x65a336cac80d22bdull,
    0xd96d084bbc44f425ull, 0x685b33cb6e5f68d2ull, 0x7c4e88697b19fc21ull, 0xe4fd2c1600b79f4dull,
    0xfbdf537b9eeb0c93ull, 0xbaf800c5406c9f92ull, 0x172e36a1e1017ebeull, 0x8a65f2c7c500518dull,
    0xc640d2a596a5b003ull, 0xbef2105a2c829ad9ull, 0x1d212f812228c026ull, 0x8c0720f15597c1a9ull,
    0xc2a764eedd6b5a1aull, 0xdfe09c8ba0db7e3cull, 0x7433848767759908ull, 0x3b646d8268507b87ull,
    0x84269b58d48b7823ull, 0x2b590a2e97e44b1full, 0x2a4c66c9d8ff2abaull, 0x7843a1934affe645ull,
    0xcf5bee648d9e6cbdull, 0x8590292df09e7119ull, 0xb587f3949bf03fbdull, 0x397f2ea4db970c11ull,
    0x590651afe1ac64bfull, 0x5a1f1cd1de6442feull, 0x4cfda4598cf5872dull, 0xfe8d4a089740ce95ull,
    0x1d50e580c9e38808ull, 0x3948e6086ebc41adull, 0x6f452fc0a0b33b91ull, 0xc83298ddc579892dull,
    0xf2c9ebda6680fb8dull, 0x62f395defd263639ull, 0xbcd359eb38a7ad37ull, 0x53afd740180f3dd1ull,
    0xc7d01e73353b9c6full, 0x005050facf9f0ec8ull, 0x7f5a3e4d0962fb84ull, 0xc8653fbc88af0caaull,
    0x3ab99f06e8a6c307ull, 0x1dda429edd25b598ull, 0x0ea4644e515c7b61ull, 0x945a2c59c56cb193ull,
    0xe35d232f2e770b78ull, 0xd276e31ec2248516ull, 0x140a7bf2dbf91b64ull, 0x13b8bc7b7eee2543ull,
    0xa85bd30df8329e4cull, 0x732bcdfa00a9bab6ull, 0x413c85465715a994ull, 0x50326021f2116030ull};

}  // namespace

TEST(GeneratedTrees, LayOutAsWhenTheyWereRecorded) {
    LayoutEngine engine;
    std::string got;
    int differ = 0;
    for (std::size_t i = 0; i < std::size(recorded); ++i) {
        std::uint64_t print = 0;
        // Multiplying before adding makes the order of the trees count, and overflow simply wraps.
        // One differing tree is enough to change the print, but the print does not say which of
        // the ten it was.
        for (std::uint64_t t = 0; t < trees_per_print; ++t)
            print = print * 31 + layout_print(engine, first_seed + i * trees_per_print + t);
        char text[32];
        // Written as the table above is, four to a row, so the output can replace its contents
        // after an intended change of layout. An entry takes 22 characters and the terminator.
        std::snprintf(text, sizeof text, "0x%016llxull,", static_cast<unsigned long long>(print));
        got += text;
        got += i % 4 == 3 ? "\n" : " ";
        // The failure does not end the loop, so every range that differs is reported and the list
        // of prints is complete.
        if (print != recorded[i]) {
            ++differ;
            ADD_FAILURE() << "a tree of seeds " << first_seed + i * trees_per_print << " to "
                          << first_seed + (i + 1) * trees_per_print - 1 << " lays out differently";
        }
    }
    EXPECT_EQ(differ, 0) << "prints now:\n" << got;
}

// Needs no recorded values: it compares two engines of the same build, so it holds even when
// layouts change on purpose. What it catches is state that survives clear() and leaks into a later
// tree.
TEST(GeneratedTrees, AnEngineThatLaidOutOtherFramesGivesWhatANewOneGives) {
    LayoutEngine reused;
    for (std::uint64_t seed = first_seed; seed < first_seed + 60; ++seed) {
        LayoutEngine fresh;
        std::uint64_t want = layout_print(fresh, seed);
        EXPECT_EQ(layout_print(reused, seed), want) << "seed " << seed;
        // The second run follows the very same tree, where results kept from the run before would
        // be the most likely to be taken up again.
        EXPECT_EQ(layout_print(reused, seed), want) << "seed " << seed << ", again";
    }
}
