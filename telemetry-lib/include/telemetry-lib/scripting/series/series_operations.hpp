#pragma once

#include <string>

#include "telemetry-lib/scripting/series/series.hpp"

namespace kelvanor::telemetry::scripting::series {

enum class ArithmeticOp { Add, Sub, Mul, Div, Mod, Pow };

// The element-wise operations behind the script operators and methods. Two
// series must have equal lengths (the callers check it); a result cell is
// present only where its inputs are and the number is finite.
SeriesCells combine(ArithmeticOp op, const SeriesCells& a, const SeriesCells& b);
SeriesCells combine(ArithmeticOp op, const SeriesCells& a, double b);
SeriesCells combine(ArithmeticOp op, double a, const SeriesCells& b);
SeriesCells negate(const SeriesCells& a);

SeriesCells absolute(const SeriesCells& a);
SeriesCells square_root(const SeriesCells& a);
SeriesCells power(const SeriesCells& a, double exponent);
SeriesCells clamp_cells(const SeriesCells& a, double lo, double hi);
SeriesCells minimum_with(const SeriesCells& a, const SeriesCells& b);
SeriesCells minimum_with(const SeriesCells& a, double c);
SeriesCells maximum_with(const SeriesCells& a, const SeriesCells& b);
SeriesCells maximum_with(const SeriesCells& a, double c);
SeriesCells threshold_cells(const SeriesCells& a, const SeriesCells& b);
SeriesCells threshold_cells(const SeriesCells& a, double c);
SeriesCells filled(std::size_t count, double value);
SeriesCells smoothed(const SeriesCells& values, const SeriesCells& times, double amount);

std::optional<double> mean_of(const SeriesCells& a);
std::optional<double> minimum_of(const SeriesCells& a);
std::optional<double> maximum_of(const SeriesCells& a);
std::optional<double> first_of(const SeriesCells& a);
std::optional<double> last_of(const SeriesCells& a);
std::size_t gap_count(const SeriesCells& a);

// A bound as clamp's refusal writes it: shortest round-trip decimal without
// an exponent, NaN, inf or -inf.
std::string bound_text(double value);

}  // namespace kelvanor::telemetry::scripting::series
