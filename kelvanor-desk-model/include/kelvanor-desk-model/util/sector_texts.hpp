#pragma once
// The texts of the sector strip: a tooltip's two rows of lap times, and the difference between
// two times both as a share of the second (in tenths of a percent) and as a signed duration.

#include <string>
#include <utility>

namespace kelvanor::desk {

struct SectorTooltipRow {
    std::string label;
    std::string time;  // as lap times are written
    friend bool operator==(const SectorTooltipRow&, const SectorTooltipRow&) = default;
};
struct SectorTooltipRows {
    SectorTooltipRow first;
    SectorTooltipRow second;
    friend bool operator==(const SectorTooltipRows&, const SectorTooltipRows&) = default;
};

SectorTooltipRows sector_tooltip_rows(double a_seconds, double b_seconds,
                                      const std::pair<std::string, std::string>& labels);

// `a` against `b`: ("+1.5%", "+1:02.345"), from the difference rounded to whole milliseconds;
// "+" for no difference. Below a minute the delta reads "-0.250".
struct TimeDeltaTexts {
    std::string percent;
    std::string delta;
    friend bool operator==(const TimeDeltaTexts&, const TimeDeltaTexts&) = default;
};
TimeDeltaTexts format_time_delta(double a_seconds, double b_seconds);

}  // namespace kelvanor::desk
