#include "kelvanor-desk/widgets/scatter/scatter_point_image.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kelvanor-desk/widgets/scatter/scatter_markers.hpp"

namespace kelvanor::desk {
namespace {

constexpr int phases = 4;          // quarter-pixel positions of a centre
constexpr int samples_per_px = 4;  // 4 × 4 coverage samples per pixel

// Whether p lies inside the convex outline (either winding).
bool inside(const std::vector<kui::Point>& outline, float x, float y) {
    bool positive = false;
    bool negative = false;
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const kui::Point a = outline[i];
        const kui::Point b = outline[(i + 1) % outline.size()];
        const float cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
        positive = positive || cross > 0.0F;
        negative = negative || cross < 0.0F;
    }
    return !(positive && negative);
}

// One channel level: the value clamped to 0..1, times 255, rounded half up.
std::uint8_t level_byte(float v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0.0F, 1.0F) * 255.0F + 0.5F);
}

// `count` levels at once, four to an instruction where the processor has them: the same bytes
// as level_byte (a NaN, which std::clamp passes through, truncates to 0 in both).
void to_bytes(const float* from, std::uint8_t* to, std::size_t count) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0F);
    const __m128 full = _mm_set1_ps(255.0F);
    const __m128 half = _mm_set1_ps(0.5F);
    for (; i + 4 <= count; i += 4) {
        // min and max return their second operand when either is NaN, as std::clamp keeps it.
        const __m128 clamped = _mm_max_ps(zero, _mm_min_ps(one, _mm_loadu_ps(from + i)));
        const __m128i whole = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(clamped, full), half));
        const __m128i words = _mm_packs_epi32(whole, whole);
        const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
        std::memcpy(to + i, &bytes, 4);
    }
#endif
    for (; i < count; ++i)
        to[i] = level_byte(from[i]);
}

// The pixels of the last clear stamp this thread let go, all zero.
std::vector<float>& spare_pixels() {
    thread_local std::vector<float> spare;
    return spare;
}

}  // namespace

ScatterPointImage::ScatterPointImage(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)) {
    const std::size_t size =
        static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4;
    if (std::vector<float>& spare = spare_pixels(); spare.size() == size)
        rgba_.swap(spare);
    else
        rgba_.assign(size, 0.0F);
}

ScatterPointImage::~ScatterPointImage() {
    // Only a stamp with nothing on it (taken, or never stamped) is all zero.
    if (touched_.left > touched_.right && !rgba_.empty())
        spare_pixels().swap(rgba_);
}

const ScatterPointImage::Mask& ScatterPointImage::mask(ScatterMarkerShape shape, float radius_px,
                                                       int phase_x, int phase_y) {
    // The masks outlive the image: every scatter of a page stamps the same few markers (a lap's
    // and a background lap's size) frame after frame, so each set is made once per thread, not
    // once per image. A set is reused in turn when a new shape or radius comes.
    constexpr std::size_t kept_sets = 4;
    thread_local std::array<MaskSet, kept_sets> sets{};
    thread_local std::size_t next_set = 0;
    MaskSet* set = nullptr;
    for (MaskSet& candidate : sets)
        if (candidate.shape == shape && candidate.radius_px == radius_px)
            set = &candidate;
    if (set == nullptr) {
        set = &sets[next_set];
        next_set = (next_set + 1) % kept_sets;
        *set = MaskSet{.shape = shape, .radius_px = radius_px};
    }
    Mask& m = set->masks[static_cast<std::size_t>(phase_y * phases + phase_x)];
    if (m.size > 0)
        return m;
    const auto outline = marker_outline(shape, radius_px);
    float reach = 0.0F;
    for (const kui::Point& v : outline)
        reach = std::max(reach, std::max(std::fabs(v.x), std::fabs(v.y)));
    m.offset = static_cast<int>(std::ceil(reach)) + 1;
    m.size = 2 * m.offset + 1;
    m.coverage.assign(static_cast<std::size_t>(m.size * m.size), 0.0F);
    // The centre sits at (phase / 4) of a pixel past the start of pixel `offset`.
    const float cx = static_cast<float>(m.offset) + static_cast<float>(phase_x) / phases;
    const float cy = static_cast<float>(m.offset) + static_cast<float>(phase_y) / phases;
    constexpr float share = 1.0F / (samples_per_px * samples_per_px);
    for (int py = 0; py < m.size; ++py)
        for (int px = 0; px < m.size; ++px) {
            float covered = 0.0F;
            for (int sy = 0; sy < samples_per_px; ++sy)
                for (int sx = 0; sx < samples_per_px; ++sx) {
                    const float x = static_cast<float>(px) + (sx + 0.5F) / samples_per_px - cx;
                    const float y = static_cast<float>(py) + (sy + 0.5F) / samples_per_px - cy;
                    if (inside(outline, x, y))
                        covered += share;
                }
            m.coverage[static_cast<std::size_t>(py * m.size + px)] = covered;
        }
    return m;
}

void ScatterPointImage::stamp(ScatterMarkerShape shape, float radius_px,
                              std::span<const ScatterPoint> positions, kui::Rgba colour) {
    if (width_ == 0 || height_ == 0 || !(radius_px > 0.0F) || !(colour.a > 0.0F))
        return;
    const float alpha = std::clamp(colour.a, 0.0F, 1.0F);
    for (const ScatterPoint& p : positions) {
        const float fx = std::floor(p.x);
        const float fy = std::floor(p.y);
        if (!std::isfinite(fx) || !std::isfinite(fy))
            continue;
        const int phase_x = std::min(static_cast<int>((p.x - fx) * phases), phases - 1);
        const int phase_y = std::min(static_cast<int>((p.y - fy) * phases), phases - 1);
        const Mask& m = mask(shape, radius_px, phase_x, phase_y);
        const int left = static_cast<int>(fx) - m.offset;
        const int top = static_cast<int>(fy) - m.offset;
        if (left >= width_ || top >= height_ || left + m.size <= 0 || top + m.size <= 0)
            continue;
        const int first_row = std::max(0, -top);
        const int first_column = std::max(0, -left);
        const int end_row = std::min(m.size, height_ - top);
        const int end_column = std::min(m.size, width_ - left);
        touched_.left = std::min(touched_.left, left + first_column);
        touched_.top = std::min(touched_.top, top + first_row);
        touched_.right = std::max(touched_.right, left + end_column);
        touched_.bottom = std::max(touched_.bottom, top + end_row);
        for (int my = first_row; my < end_row; ++my)
            for (int mx = first_column; mx < end_column; ++mx) {
                const float a = m.coverage[static_cast<std::size_t>(my * m.size + mx)] * alpha;
                if (a <= 0.0F)
                    continue;
                float* dst = &rgba_[(static_cast<std::size_t>(top + my) * width_ +
                                     static_cast<std::size_t>(left + mx)) *
                                    4];
                const float keep = 1.0F - a;
                dst[0] = colour.r * a + dst[0] * keep;
                dst[1] = colour.g * a + dst[1] * keep;
                dst[2] = colour.b * a + dst[2] * keep;
                dst[3] = a + dst[3] * keep;
            }
    }
}

std::shared_ptr<const kui::ImageData> ScatterPointImage::take() {
    auto image = std::make_shared<kui::ImageData>();
    image->width = width_;
    image->height = height_;
    image->rgba.resize(rgba_.size());
    // Only the pixels a marker touched hold anything; the rest stay clear in both images.
    for (int y = touched_.top; y < touched_.bottom; ++y) {
        const std::size_t begin =
            (static_cast<std::size_t>(y) * width_ + static_cast<std::size_t>(touched_.left)) * 4;
        const std::size_t end =
            (static_cast<std::size_t>(y) * width_ + static_cast<std::size_t>(touched_.right)) * 4;
        to_bytes(&rgba_[begin], &image->rgba[begin], end - begin);
        std::fill(rgba_.begin() + static_cast<std::ptrdiff_t>(begin),
                  rgba_.begin() + static_cast<std::ptrdiff_t>(end), 0.0F);
    }
    touched_ = {};
    return image;
}

}  // namespace kelvanor::desk
