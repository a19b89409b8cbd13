/*
 * Differentiates a stream of samples with a window of three, using the parabola through them, so
 * uneven spacing is allowed. Each inner sample gets its slope once its successor has arrived,
 * which delays the output by one sample. A missing value or a coordinate that does not rise ends
 * the run. flush_into must be called at the end, or the last samples of a run never get their
 * points.
 */
#include "telemetry-lib/scripting/calculus/derivative_window.hpp"

#include <cmath>

namespace kelvanor::telemetry::scripting::calculus {
namespace {

std::optional<double> finite_or_none(double value) {
    if (std::isfinite(value))
        return value;
    return std::nullopt;
}

bool is_valid(const std::optional<double>& v) {
    return v && std::isfinite(*v);
}

// Differences for the parabola's slope: a and b are the values relative to the first sample, which
// removes its term, and e1 and e2 are the denominators of the other two. For values 0, 1, 9 at 0,
// 1, 3 they are a=1, b=9, e1=-2, e2=6, and the slopes come out as 0, 2 and 6.
struct Triple {
    double x0, x1, x2, a, b, e1, e2;
};

template <typename S>
Triple triple_of(const S& p0, const S& p1, const S& p2) {
    return {p0.coordinate,
            p1.coordinate,
            p2.coordinate,
            p1.value - p0.value,
            p2.value - p0.value,
            (p1.coordinate - p0.coordinate) * (p1.coordinate - p2.coordinate),
            (p2.coordinate - p1.coordinate) * (p2.coordinate - p0.coordinate)};
}

double first_slope(const Triple& t) {
    return ((t.x0 - t.x2) * t.a) / t.e1 + ((t.x0 - t.x1) * t.b) / t.e2;
}

double middle_slope(const Triple& t) {
    return (((t.x1 - t.x0) - (t.x2 - t.x1)) * t.a) / t.e1 + ((t.x1 - t.x0) * t.b) / t.e2;
}

double last_slope(const Triple& t) {
    return ((t.x2 - t.x0) * t.a) / t.e1 + (((t.x2 - t.x0) - (t.x1 - t.x2)) * t.b) / t.e2;
}

}  // namespace

void DerivativeWindow::push_into(double time, std::optional<double> coordinate,
                                 std::optional<double> value, std::vector<CalculusPoint>& out) {
    if (!is_valid(coordinate) || !is_valid(value)) {
        flush_into(out);
        out.push_back({time, std::nullopt});
        return;
    }
    if (count_ > 0 && *coordinate <= samples_[count_ - 1].coordinate) {
        // A repeated coordinate gets an empty point and starts no run, while a step back falls
        // through and becomes the first sample of a new one.
        bool repeated = *coordinate == samples_[count_ - 1].coordinate;
        flush_into(out);
        if (repeated) {
            out.push_back({time, std::nullopt});
            return;
        }
    }
    if (count_ == 3) {
        samples_[0] = samples_[1];
        samples_[1] = samples_[2];
        count_ = 2;
    }
    samples_[count_++] = {time, *coordinate, *value};
    if (count_ < 3)
        return;
    Triple t = triple_of(samples_[0], samples_[1], samples_[2]);
    // The first sample of a run has no predecessor, so its slope waits for the third sample and is
    // written once per run.
    if (!first_emitted_)
        out.push_back({samples_[0].time, finite_or_none(first_slope(t))});
    out.push_back({samples_[1].time, finite_or_none(middle_slope(t))});
    first_emitted_ = true;
}

void DerivativeWindow::flush_into(std::vector<CalculusPoint>& out) {
    if (count_ == 3) {
        Triple t = triple_of(samples_[0], samples_[1], samples_[2]);
        // Only the newest sample is still owed a point here, since push_into has already written
        // the other two.
        out.push_back({samples_[2].time, finite_or_none(last_slope(t))});
    } else if (count_ == 2) {
        // Two samples define just a line, so both get its slope; a single sample gets an empty
        // point.
        double slope = (samples_[1].value - samples_[0].value) /
                       (samples_[1].coordinate - samples_[0].coordinate);
        out.push_back({samples_[0].time, finite_or_none(slope)});
        out.push_back({samples_[1].time, finite_or_none(slope)});
    } else if (count_ == 1) {
        out.push_back({samples_[0].time, std::nullopt});
    }
    clear();
}

void DerivativeWindow::clear() {
    count_ = 0;
    first_emitted_ = false;
}

}  // namespace kelvanor::telemetry::scripting::calculus
