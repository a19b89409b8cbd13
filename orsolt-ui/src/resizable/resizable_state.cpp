/*
 * Keeps the lengths of a group's panels along one axis and moves length between them. Each render
 * syncs the panel list and the rem size, layout then reports the measured bounds of the group and
 * its panels, and a divider drag goes through resize_panel. The lists sizes and panels share one
 * index, and fit_to_container brings them into line with the group's length after a change. The
 * bool results tell the caller whether to notify.
 */
#include "orsolt-ui/resizable/resizable_state.hpp"

#include "ui-framework/fatal.hpp"

#include <algorithm>
#include <cmath>

namespace orsolt::ui {

namespace {

// NaN fails every ordered comparison, so min > max alone would let it through; hence the separate
// tests.
void check_range(const PanelSizeRange& r) {
    if (std::isnan(r.min) || std::isnan(r.max) || r.min > r.max)
        kui::fatal("BUG: a panel's size range has its minimum above its maximum");
}

float clamp_to(float v, const PanelSizeRange& r) {
    check_range(r);
    return std::min(std::max(v, r.min), r.max);
}

bool differs(float a, float b) {
    return !(a == b);  // NaN differs from everything
}

bool lists_differ(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size())
        return true;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (differs(a[i], b[i]))
            return true;
    return false;
}

}  // namespace

// Records go by position, so a shorter list drops them from the end. The caller sets
// min_panel_size first, because a new panel without an initial size takes it as its placeholder
// length.
bool ResizableState::sync_panels(kui::Axis new_axis, const std::vector<PanelSetup>& setups) {
    bool changed = axis != new_axis;
    axis = new_axis;
    std::size_t n = setups.size();
    if (panels.size() < n) {
        for (std::size_t i = panels.size(); i < n; ++i) {
            const PanelSetup& setup = setups[i];
            panels.push_back(PanelSizing{
                setup.initial_size, setup.initial_size, setup.size_range, {}, setup.fixed});
            sizes.push_back(setup.initial_size.value_or(min_panel_size));
        }
        changed = true;
    }
    if (panels.size() > n) {
        panels.resize(n);
        if (sizes.size() > n)
            sizes.resize(n);
        changed = true;
    }
    for (std::size_t i = 0; i < std::min(panels.size(), n); ++i) {
        PanelSizing& record = panels[i];
        const PanelSetup& setup = setups[i];
        if (record.fixed != setup.fixed || differs(record.size_range.min, setup.size_range.min) ||
            differs(record.size_range.max, setup.size_range.max))
            changed = true;
        record.fixed = setup.fixed;
        record.size_range = setup.size_range;
    }
    if (changed)
        fit_to_container();
    return changed;
}

// The first call only remembers the rem size. A later change from 14 to 21 scales by 1.5, so a
// panel of 200 becomes 300 before the refit.
bool ResizableState::sync_rem_size(float rem) {
    std::optional<float> previous = std::exchange(last_rem_size, rem);
    if (!previous || *previous == 0 || *previous == rem)
        return false;
    float ratio = rem / *previous;
    for (float& s : sizes)
        s *= ratio;
    for (PanelSizing& record : panels) {
        if (record.size)
            *record.size *= ratio;
        if (record.preferred_size)
            *record.preferred_size *= ratio;
    }
    fit_to_container();
    return true;
}

bool ResizableState::set_bounds(kui::Bounds b) {
    float before = along(bounds);
    bounds = b;
    // Only a change along the axis refits the panels; one across it is stored and reported as no
    // change.
    return differs(before, along(b)) && fit_to_container();
}

bool ResizableState::fit_to_container() {
    float container = along(bounds);
    // Until a layout has given the group a length there is nothing to share out.
    if (container == 0)
        return false;
    std::vector<float> next = sizes;
    float remaining = container;
    std::vector<std::size_t> fixed_panels, flexible;
    for (std::size_t j = 0; j < panels.size() && j < sizes.size(); ++j) {
        const PanelSizing& record = panels[j];
        if (!record.fixed) {
            flexible.push_back(j);
            continue;
        }
        // Starts from the preferred length, not the current one, so a fixed panel squeezed by a
        // small container gets its length back when the container grows.
        float v = clamp_to(record.preferred_size.value_or(sizes[j]), record.size_range);
        next[j] = v;
        remaining -= v;
        fixed_panels.push_back(j);
    }
    // Flexible panels share what is left in proportion to their current lengths; a panel held
    // at a bound of its range leaves the sharing, and the others share again.
    while (!flexible.empty()) {
        float weight = 0;
        for (std::size_t j : flexible)
            weight += std::max(sizes[j], 0.f);
        float k = static_cast<float>(flexible.size());
        std::vector<std::size_t> clamped;
        for (std::size_t j : flexible) {
            // With 800 left and current lengths 100 and 300, the shares are 200 and 600. If the
            // second panel may be 500 at most, it is held there and the first shares again, now
            // getting all of the remaining 300. Panels that all have length 0 share equally.
            float share = weight > 0 ? std::max(sizes[j], 0.f) * remaining / weight : remaining / k;
            float v = clamp_to(share, panels[j].size_range);
            next[j] = v;
            if (v != share)
                clamped.push_back(j);
        }
        // Each further pass has removed at least one panel from the sharing, so the loop ends.
        if (clamped.empty())
            break;
        for (std::size_t j : clamped) {
            flexible.erase(std::find(flexible.begin(), flexible.end(), j));
            remaining -= next[j];
        }
    }
    // Fixed panels give back an overflow, each in proportion to how far it is above its minimum.
    float total = 0;
    for (float v : next)
        total += v;
    if (!fixed_panels.empty()) {
        float give_sum = 0;
        for (std::size_t j : fixed_panels)
            give_sum += std::max(next[j] - panels[j].size_range.min, 0.f);
        if (total - container > 0 && give_sum > 0) {
            // A container of 500 with a fixed panel of 300 (minimum 100) and a flexible one held
            // at 250 overflows by 50. The factor is 50 / 200 = 0.25, and the fixed panel gives 50.
            // The cap of 1 keeps fixed panels from going below their minimum.
            float factor = std::min((total - container) / give_sum, 1.f);
            for (std::size_t j : fixed_panels)
                next[j] -= std::max(next[j] - panels[j].size_range.min, 0.f) * factor;
        }
    }
    if (!lists_differ(next, sizes))
        return false;
    sizes = next;
    // The preferred length stays untouched here; only a drag or a rem change alters it.
    for (std::size_t j = 0; j < panels.size() && j < sizes.size(); ++j)
        panels[j].size = sizes[j];
    return true;
}

bool ResizableState::update_panel_size(std::size_t index, kui::Bounds b, PanelSizeRange range) {
    if (index >= sizes.size() || index >= panels.size())
        kui::fatal("BUG: invalid panel index");
    PanelSizing& record = panels[index];
    bool changed = false;
    // Without an initial size the length is still min_panel_size, which marks it as not yet
    // measured.
    if (sizes[index] == min_panel_size) {
        // The placeholder of a panel without an initial size gives way to its first layout.
        sizes[index] = along(b);
        record.size = sizes[index];
        changed = differs(along(b), min_panel_size);
    }
    changed = changed || !(record.bounds == b) || !(record.size_range == range);
    record.bounds = b;
    record.size_range = range;
    return changed;
}

// Length is the wanted length of panel i, the one before the divider. The last panel has no
// follower to trade with, so it is refused.
bool ResizableState::resize_panel(std::size_t i, float length) {
    std::size_t n = sizes.size();
    if (i + 1 >= n)
        return false;
    float container = along(bounds);
    // The drag starts from what is on screen, which may differ from the stored lengths.
    for (std::size_t j = 0; j < panels.size() && j < n; ++j)
        sizes[j] = along(panels[j].bounds);
    std::vector<float> old = sizes;
    float delta = length - old[i];
    if (delta == 0)
        return false;
    auto min_of = [&](std::size_t j) {
        return j < panels.size() ? panels[j].size_range.min : min_panel_size;
    };
    PanelSizeRange range = i < panels.size() ? panels[i].size_range
                                             : PanelSizeRange{min_panel_size, panel_size_unbounded};
    float target = clamp_to(length, range);
    std::vector<float> next = old;
    if (delta < 0) {
        // What panel i cannot give up comes from the panels before it, nearest first; the
        // follower grows by what was given up.
        next[i] = target;
        // From 200, 150 and 300 with minimums of 100, dragging panel 1 to 20 leaves it at 100 and
        // owes 80. Panel 0 gives that and ends at 120, and panel 2 grows by 130 to 430, so the sum
        // stays 650.
        float owed = target - length;
        for (std::size_t j = i; j-- > 0 && owed > 0;) {
            float take = std::min(owed, std::max(next[j] - min_of(j), 0.f));
            next[j] -= take;
            owed -= take;
        }
        next[i + 1] += (old[i] - length) - owed;
    } else {
        float need = target - old[i];
        next[i] = target;
        for (std::size_t j = i + 1; j < n && need > 0; ++j) {
            float take = std::min(need, std::max(next[j] - min_of(j), 0.f));
            next[j] -= take;
            need -= take;
        }
    }
    float total = 0;
    for (float v : next)
        total += v;
    // Takes back growth the followers could not pay for: if panel i grew by 100 and they gave only
    // 70, it loses the other 30 again.
    if (total > container)
        next[i] = std::max(next[i] - (total - container), range.min);
    if (panels.size() < n)
        kui::fatal("BUG: invalid panel index");
    // A dragged length also becomes the preferred one, so later refits of a fixed panel start from
    // it.
    for (std::size_t j = 0; j < n; ++j)
        panels[j].size = panels[j].preferred_size = next[j];
    sizes = next;
    return true;
}

void ResizableState::done_resizing(kui::Context<ResizableState>& cx) {
    resizing_panel.reset();
    cx.emit(PanelsResized{});
}

}  // namespace orsolt::ui
