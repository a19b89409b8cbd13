/*
 * Works out where a stint's laps stand, which ticks and labels they get, and which points of a
 * trace are worth drawing. Doubles become integers through saturating_integer, so extreme ranges
 * stay defined. Thinning splits the visible range into columns with column_of and has keep_run
 * pick up to four points from each, which bounds the drawing work while peaks remain visible.
 */
#include "kelvanor-desk/widgets/stint/stint_layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvanor::desk {

namespace {

// Casting a double outside the int64 range is undefined, hence the clamping. `high` rounds up to
// 2^63, one above the largest int64, so the test must be >= and not >.
std::int64_t saturating_integer(double value) {
    if (std::isnan(value))
        return 0;
    constexpr double low = static_cast<double>(std::numeric_limits<std::int64_t>::min());
    constexpr double high = static_cast<double>(std::numeric_limits<std::int64_t>::max());
    if (value <= low)
        return std::numeric_limits<std::int64_t>::min();
    if (value >= high)
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(value);
}

// Everything left of the range shares column -1 and everything from its end on shares column
// `columns`. With start 0, width 10 and 5 columns, x -3 gives -1, 47 gives 4, and both 50 and 1000
// give 5.
std::int64_t column_of(double x, double start, double width, std::size_t columns) {
    const double column = std::floor((x - start) / width);
    return std::clamp<std::int64_t>(saturating_integer(column), -1,
                                    static_cast<std::int64_t>(columns));
}

// The first, lowest, highest and last point of points [from, to), each once, in index order.
void keep_run(std::span<const StintPoint2> points, std::size_t from, std::size_t to,
              std::vector<StintPoint2>& out) {
    std::size_t lowest = from;
    std::size_t highest = from;
    for (std::size_t i = from + 1; i < to; ++i) {
        if (points[i].y < points[lowest].y)
            lowest = i;
        if (points[i].y > points[highest].y)
            highest = i;
    }
    // One point can fill several roles, such as first and lowest, so duplicates are removed after
    // sorting. The run must not be empty, or `to - 1` would not lie in it.
    std::vector<std::size_t> kept = {from, lowest, highest, to - 1};
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    for (std::size_t i : kept)
        out.push_back(points[i]);
}

}  // namespace

// Gives each lap a slot, filling in the missing ones from their neighbours: {none, 5, none, 7}
// becomes 4, 5, 6, 7. With no slot given at all, the laps count 0, 1, 2 and so on.
std::vector<std::uint64_t> assign_lap_slots(std::span<const StintSlotInput> laps) {
    std::vector<std::uint64_t> slots;
    slots.reserve(laps.size());
    std::optional<std::uint64_t> previous;
    for (std::size_t i = 0; i < laps.size(); ++i) {
        if (laps[i]) {
            slots.push_back(*laps[i]);
            previous = *laps[i];
        } else if (previous) {
            // Increments the stored value itself, so a row of missing laps keeps counting up.
            slots.push_back(++*previous);
        } else {
            const auto next =
                std::find_if(laps.begin() + static_cast<std::ptrdiff_t>(i) + 1, laps.end(),
                             [](const auto& lap) { return lap.has_value(); });
            if (next != laps.end()) {
                slots.push_back(**next - 1);
            } else {
                slots.push_back(0);
                previous = 0;
            }
        }
    }
    return slots;
}

std::vector<StintTick> build_lap_ticks(const std::map<std::int64_t, std::string>& labels,
                                       double start, double end, double step) {
    // Written as !(step >= 1.0) so that NaN is refused too. From here `every` is at least 1, which
    // the remainder below needs.
    if (!std::isfinite(start) || !std::isfinite(end) || !(step >= 1.0))
        return {};
    const std::int64_t every = saturating_integer(std::round(step));
    std::vector<StintTick> regular;
    std::vector<StintTick> dashes;
    const std::int64_t last = saturating_integer(std::floor(end));
    for (std::int64_t g = saturating_integer(std::ceil(start)); g <= last; ++g) {
        const auto found = labels.find(g);
        // A dash is shown whatever the step, while numbers appear just at its multiples. From 0.5
        // to 6 with step 2 and a dash at 4, the result is 2, 6, then the dash: dashes come last,
        // not in order of position.
        if (found != labels.end() && found->second == stint_dash_label)
            dashes.push_back({static_cast<double>(g), stint_dash_label});
        else if (((g % every) + every) % every == 0)
            regular.push_back({static_cast<double>(g), std::to_string(g)});
        // Leaves before ++g would overflow when the range reaches the largest int64.
        if (g == std::numeric_limits<std::int64_t>::max())
            break;
    }
    regular.insert(regular.end(), dashes.begin(), dashes.end());
    return regular;
}

std::string lap_kind_label(const telemetry::LapType& type) {
    switch (type.kind) {
        case telemetry::LapKind::RegularLap:
            return "Lap " + std::to_string(type.number);
        case telemetry::LapKind::CurrentLap:
            return "Live lap";
        case telemetry::LapKind::OptimalLap:
            return "Lap";
        case telemetry::LapKind::InLap:
        case telemetry::LapKind::OutLap:
        case telemetry::LapKind::DiscontinuousLap:
            return "Partial lap";
    }
    return "Partial lap";
}

// Needs points sorted by x, for the binary searches and so that each column forms one unbroken
// run. The neighbours just outside the range are kept so that the line reaches both edges.
std::vector<StintPoint2> thin_trace_points(std::span<const StintPoint2> points, double start,
                                           double end, std::size_t columns) {
    if (points.empty() || !(end > start) || columns == 0)
        return {};
    const auto by_x = [](const StintPoint2& p, double x) { return p.x < x; };
    // The last point before the range (or the first point) to the first point past it (or the
    // last point).
    auto first = std::lower_bound(points.begin(), points.end(), start, by_x);
    if (first != points.begin())
        --first;
    auto past = std::upper_bound(points.begin(), points.end(), end,
                                 [](double x, const StintPoint2& p) { return x < p.x; });
    if (past != points.end())
        ++past;
    const std::span<const StintPoint2> window(first, past);
    // Four points per column is what thinning could keep anyway, so a smaller window is returned
    // unchanged.
    if (window.size() <= 4 * columns)
        return {window.begin(), window.end()};
    const double width = (end - start) / static_cast<double>(columns);
    std::vector<StintPoint2> kept;
    std::size_t run = 0;
    // Goes one step past the last index so that the final run is closed as well.
    for (std::size_t i = 1; i <= window.size(); ++i) {
        if (i < window.size() && column_of(window[i].x, start, width, columns) ==
                                     column_of(window[run].x, start, width, columns))
            continue;
        keep_run(window, run, i, kept);
        run = i;
    }
    return kept;
}

}  // namespace kelvanor::desk
