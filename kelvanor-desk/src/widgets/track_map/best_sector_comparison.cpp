/*
 * Compares the best sector times of two sides, each a single lap, an outing or all outings, and
 * derives the title, colours and tooltip contents from them. best_sector_comparison picks the
 * comparison lap, sides_of chooses both sides from it and the reference lap, and the bests of the
 * two sides are paired by sector index. The colour and tooltip functions read such pairs,
 * measuring side a against side b. pick_listed_lap and swap_in_sector_laps work on lap ids alone
 * and return a choice or a list of edits, changing no selection themselves.
 */
#include "kelvanor-desk/widgets/track_map/best_sector_comparison.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <QString>

namespace kelvanor::desk::widgets {

namespace {

using Kind = BestSectorSide::Kind;

constexpr std::size_t longest_outing_label = 16;  // code points shown whole

// The result points into inputs.selected, which lets comparison_lap tell laps apart by address. An
// id that is not selected gives null, just as an unset one does.
const SectorLap* selected_lap(const BestSectorInputs& inputs, std::optional<std::uint64_t> id) {
    if (!id)
        return nullptr;
    const auto found = std::find_if(inputs.selected.begin(), inputs.selected.end(),
                                    [&](const SectorLap& lap) { return lap.id == *id; });
    return found == inputs.selected.end() ? nullptr : &*found;
}

const SectorOuting* outing_of(const BestSectorInputs& inputs, std::uint64_t id) {
    const auto found = std::find_if(inputs.outings.begin(), inputs.outings.end(),
                                    [&](const SectorOuting& outing) { return outing.id == id; });
    return found == inputs.outings.end() ? nullptr : &*found;
}

// The two sides around comparison lap `c`, by the reference lap and the number of outings.
std::pair<BestSectorSide, BestSectorSide> sides_of(const SectorLap& c, const SectorLap* reference,
                                                   std::size_t outings) {
    const BestSectorSide all{Kind::all, 0};
    const BestSectorSide lap{Kind::lap, c.id};
    const auto outing = [](std::uint64_t id) { return BestSectorSide{Kind::outing, id}; };
    const bool several = outings > 1;
    if (!reference) {
        // With a single outing the lap is set against the best of its own outing. With several,
        // its whole outing is set against all of them, and a lap without an outing leaves all on
        // both sides.
        if (!several)
            return {lap, c.outing ? outing(*c.outing) : all};
        return c.outing ? std::pair{outing(*c.outing), all} : std::pair{all, all};
    }
    if (!reference->outing) {
        if (c.outing)
            return {outing(*c.outing), all};
        return several ? std::pair{all, all} : std::pair{lap, all};
    }
    if (!c.outing)
        return {all, outing(*reference->outing)};
    // Laps from different outings set the outings against each other, the comparison lap's as side
    // a and the reference's as side b.
    if (*c.outing != *reference->outing)
        return {outing(*c.outing), outing(*reference->outing)};
    // Both laps share an outing here, and the sides are the same as they would be without a
    // reference lap.
    return several ? std::pair{outing(*c.outing), all} : std::pair{lap, outing(*c.outing)};
}

bool is_blank(const std::string& text) {
    // The unsigned char parameter matters: bytes of non-ASCII text can be negative as plain char,
    // which std::isspace does not accept.
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char ch) { return std::isspace(ch) != 0; });
}

bool is_continuation(char byte) {
    // In UTF-8 the bytes after a character's first one start with the bits 10, so counting the
    // other bytes counts code points.
    return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U;
}

// The byte offset at which the first `count` code points of UTF-8 `text` end, or none when the
// text holds no more than `limit` code points.
std::optional<std::size_t> cut_after(const std::string& text, std::size_t limit,
                                     std::size_t count) {
    std::size_t points = 0;
    std::optional<std::size_t> cut;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_continuation(text[i]))
            continue;
        // This is the first byte of the code point after the ones to keep, so cutting here never
        // splits a character.
        if (points == count)
            cut = i;
        ++points;
    }
    if (points <= limit)
        return std::nullopt;
    return cut;
}

std::string outing_label(const std::string& name) {
    if (name.empty() || is_blank(name))
        return unnamed_outing_label;
    // A name of 16 code points is shown whole. One of 17 is cut to 15 and gets the ellipsis, which
    // makes 16 again.
    if (const auto cut = cut_after(name, longest_outing_label, longest_outing_label - 1))
        return name.substr(0, *cut) + "\u2026";
    return name;
}

// The text with its first character in its full upper-case form (an outing named "élan" gives
// "Élan"); a first character that is not well-formed UTF-8 is kept as it is.
std::string with_capital(const std::string& text) {
    // Gathers all bytes of the first character, since a letter such as "é" takes two and half of
    // it could not be converted. For an empty text this stays 0 and nothing is read.
    std::size_t first = std::min<std::size_t>(1, text.size());
    while (first < text.size() && is_continuation(text[first]))
        ++first;
    const QString head = QString::fromUtf8(text.data(), static_cast<qsizetype>(first));
    if (head.contains(QChar::ReplacementCharacter))
        return text;
    return head.toUpper().toStdString() + text.substr(first);
}

// Zero and negative durations are refused along with missing and non-finite ones, as a zero would
// otherwise win its sector.
bool counts(const std::optional<double>& duration) {
    return duration && std::isfinite(*duration) && *duration > 0.0;
}

void note_candidate(std::vector<SectorBest>& bests, const SectorLap& lap) {
    // Bounded by both lists: a lap with fewer sectors leaves the later ones open to other laps,
    // and times beyond the sector count are ignored.
    for (std::size_t s = 0; s < bests.size() && s < lap.sector_times.size(); ++s) {
        const std::optional<double>& duration = lap.sector_times[s];
        if (!counts(duration))
            continue;
        // On equal times the earlier candidate keeps the sector.
        if (!bests[s].lap || *duration < bests[s].time)
            bests[s] = SectorBest{.lap = lap, .time = *duration};
    }
}

// The colour the difference points to, and how far: none when there is nothing to compare.
struct SectorDelta {
    // Points into the SectorColours given to sector_delta, so those colours must outlive this
    // value.
    const kui::Hsla* target = nullptr;
    double weight = 0.0;
};

SectorDelta sector_delta(std::optional<std::pair<double, double>> times,
                         const SectorColours& colours) {
    if (!times)
        return {};
    const auto [a, b] = *times;
    if (!std::isfinite(a) || !std::isfinite(b) || !(b > 0.0))
        return {};
    // The gap is rounded to whole thousandths, so times less than half a thousandth apart count as
    // equal and get no target colour.
    const double d = std::round((a - b) * 1000.0);
    if (d == 0.0)
        return {};
    // As d is in thousandths, e is the gap in tenths of a percent of b. For 30.3 against 30.0, d
    // is 300 and e is 10, so the weight is 0.35 + 0.65 * 0.5 = 0.675 towards danger. From two
    // percent on the weight is 1, and the smallest gap that counts still gets at least 0.35.
    const double e = std::round(std::abs(d) / b);
    return {.target = d < 0.0 ? &colours.success : &colours.danger,
            .weight = 0.35 + 0.65 * std::min(e / 20.0, 1.0)};
}

kui::Hsla mixed(kui::Hsla from, kui::Hsla to, double weight) {
    if (weight <= 0.0)
        return from.with_alpha(1.0F);
    if (weight >= 1.0)
        return to.with_alpha(1.0F);
    // The mix is made in RGB because going from one hue to another would pass through unrelated
    // colours. The result is opaque in each branch, whatever alpha the inputs had.
    const kui::Rgba a = kui::to_rgba(from);
    const kui::Rgba b = kui::to_rgba(to);
    const auto w = static_cast<float>(weight);
    const auto mix = [w](float x, float y) { return x + (y - x) * w; };
    return kui::to_hsla({mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), 1.0F});
}

bool holds(const std::vector<std::uint64_t>& laps, std::uint64_t lap) {
    return std::find(laps.begin(), laps.end(), lap) != laps.end();
}

}  // namespace

std::optional<SectorLap> comparison_lap(const BestSectorInputs& inputs) {
    const SectorLap* reference = selected_lap(inputs, inputs.reference);
    const SectorLap* highlighted = selected_lap(inputs, inputs.highlighted);
    const SectorLap* first = inputs.selected.empty() ? nullptr : &inputs.selected.front();
    const SectorLap* chosen = nullptr;
    if (highlighted && highlighted != reference) {
        chosen = highlighted;
    } else if (reference) {
        // Reached when the highlighted lap is the reference itself or is not selected. The first
        // other selected lap is taken; if the reference is the only one selected, it is compared
        // with itself.
        const auto other = std::find_if(inputs.selected.begin(), inputs.selected.end(),
                                        [&](const SectorLap& lap) { return &lap != reference; });
        chosen = other != inputs.selected.end() ? &*other : (highlighted ? highlighted : first);
    } else {
        chosen = highlighted ? highlighted : first;
    }
    if (!chosen)
        return std::nullopt;
    return *chosen;
}

std::string best_sector_side_label(const BestSectorSide& side, const BestSectorInputs& inputs) {
    switch (side.kind) {
        case Kind::lap: {
            const SectorLap* lap = selected_lap(inputs, side.id);
            // A lap that is no longer selected gives an empty label, whereas an unknown outing
            // below gets the label of an unnamed one.
            return lap ? lap->label : std::string();
        }
        case Kind::outing: {
            const SectorOuting* outing = outing_of(inputs, side.id);
            return outing_label(outing ? outing->name : std::string());
        }
        case Kind::all:
            break;
    }
    return "all";
}

std::vector<SectorBest> side_sector_bests(const BestSectorSide& side, std::size_t sector_count,
                                          const BestSectorInputs& inputs) {
    // The list has one entry per sector from the start, and a sector without a usable time keeps
    // an entry with no lap. best_sector_comparison indexes both sides by sector and relies on this
    // length.
    std::vector<SectorBest> bests(sector_count);
    switch (side.kind) {
        case Kind::lap:
            // A lap side is looked up among the selected laps, while the other two kinds draw on
            // the laps of the outings, selected or not.
            if (const SectorLap* lap = selected_lap(inputs, side.id))
                note_candidate(bests, *lap);
            break;
        case Kind::outing:
            if (const SectorOuting* outing = outing_of(inputs, side.id))
                for (const SectorLap& lap : outing->laps)
                    note_candidate(bests, lap);
            break;
        case Kind::all:
            for (const SectorOuting& outing : inputs.outings)
                for (const SectorLap& lap : outing.laps)
                    note_candidate(bests, lap);
            break;
    }
    return bests;
}

std::optional<BestSectorComparison> best_sector_comparison(const BestSectorInputs& inputs) {
    if (inputs.sector_count == 0)
        return std::nullopt;
    const auto c = comparison_lap(inputs);
    if (!c)
        return std::nullopt;
    const auto [a, b] = sides_of(*c, selected_lap(inputs, inputs.reference), inputs.outings.size());
    BestSectorComparison comparison{.title = {}, .side_a = a, .side_b = b, .sectors = {}};
    std::string label_b = best_sector_side_label(b, inputs);
    // A lap named "Lap 7" in the outing "morning" gives "Lap 7 against best of morning". Two
    // outings are named without the extra words.
    if (a.kind == Kind::lap)
        label_b = "best of " + label_b;
    comparison.title = with_capital(best_sector_side_label(a, inputs) + " against " + label_b);
    std::vector<SectorBest> bests_a = side_sector_bests(a, inputs.sector_count, inputs);
    std::vector<SectorBest> bests_b = side_sector_bests(b, inputs.sector_count, inputs);
    comparison.sectors.reserve(inputs.sector_count);
    for (std::size_t s = 0; s < inputs.sector_count; ++s)
        comparison.sectors.emplace_back(std::move(bests_a[s]), std::move(bests_b[s]));
    return comparison;
}

std::optional<std::pair<double, double>> sector_times_of(
    const std::pair<SectorBest, SectorBest>& sector) {
    if (!sector.first.lap || !sector.second.lap)
        return std::nullopt;
    return std::pair{sector.first.time, sector.second.time};
}

kui::Hsla sector_comparison_color(std::optional<std::pair<double, double>> times,
                                  const SectorColours& colours) {
    const SectorDelta delta = sector_delta(times, colours);
    if (!delta.target)
        return colours.support.with_alpha(1.0F);
    return mixed(colours.support, *delta.target, delta.weight);
}

// Unlike sector_comparison_color, this gives the target colour at full strength however small the
// gap, and keeps the alpha of the colour it picks.
kui::Hsla sector_delta_color(std::optional<std::pair<double, double>> times,
                             const SectorColours& colours) {
    const SectorDelta delta = sector_delta(times, colours);
    return delta.target ? *delta.target : colours.support;
}

std::optional<SectorTooltipContent> sector_tooltip_content(std::size_t sector,
                                                           const BestSectorComparison& comparison,
                                                           const BestSectorInputs& inputs) {
    if (sector >= comparison.sectors.size())
        return std::nullopt;
    const auto& [a, b] = comparison.sectors[sector];
    // These are the conditions under which sector_delta can compare, so a sector that cannot be
    // compared gets no tooltip. Equal times still get one.
    if (!a.lap || !b.lap || !std::isfinite(a.time) || !std::isfinite(b.time) || !(b.time > 0.0))
        return std::nullopt;
    return SectorTooltipContent{
        .sector_label = "S" + std::to_string(sector + 1),
        .sector_name = sector < inputs.sector_names.size() ? inputs.sector_names[sector] : "",
        .lap_a_label = a.lap->label,
        .lap_a_colour = a.lap->colour,
        .lap_b_label = b.lap->label,
        .lap_b_colour = b.lap->colour,
        .time_a = a.time,
        .time_b = b.time};
}

std::optional<std::uint64_t> pick_listed_lap(std::optional<std::uint64_t> comparison,
                                             std::optional<std::uint64_t> reference,
                                             const std::vector<std::uint64_t>& listed) {
    if (listed.empty())
        return std::nullopt;
    // A listed reference lap wins even when it is also the comparison lap.
    if (reference && std::find(listed.begin(), listed.end(), *reference) != listed.end())
        return reference;
    if (!comparison)
        return listed.front();
    // With comparison lap 4 and laps 4 and 9 listed, 9 is picked. If 4 is the only one listed, the
    // answer is none.
    const auto other = std::find_if(listed.begin(), listed.end(),
                                    [&](std::uint64_t lap) { return lap != *comparison; });
    return other == listed.end() ? std::nullopt : std::optional(*other);
}

std::vector<SelectionEdit> swap_in_sector_laps(std::uint64_t lap_a, std::uint64_t lap_b,
                                               const std::vector<std::uint64_t>& listed,
                                               std::optional<std::uint64_t> comparison,
                                               std::optional<std::uint64_t> listed_reference) {
    using Edit = SelectionEdit::Kind;
    std::vector<SelectionEdit> edits;
    // A working copy that follows the edits, so the second lap is placed by what the first one's
    // edit left behind.
    std::vector<std::uint64_t> laps = listed;
    // A lap already listed stays where it is; a listed lap is never replaced by the other one's
    // edit, so both end up selected.
    const auto bring_in = [&](std::uint64_t lap, std::optional<std::uint64_t> place,
                              std::uint64_t keep) {
        if (holds(laps, lap))
            return;
        // A lap takes over its place only if that place is not the other wanted lap and is still
        // listed; otherwise it is added. With 4 and 9 listed as comparison and reference, asking
        // for laps 9 and 2 adds 2, because its place holds 9.
        if (place && *place != keep && holds(laps, *place)) {
            edits.push_back({Edit::replace, lap, *place});
            std::replace(laps.begin(), laps.end(), *place, lap);
        } else {
            edits.push_back({Edit::add, lap, 0});
            laps.push_back(lap);
        }
    };
    // Replacing needs two different places to fill. With 4 and 9 listed in those roles, asking for
    // laps 2 and 9 replaces 4 by 2 and leaves 9 alone.
    const bool in_place =
        comparison && listed_reference && *comparison != *listed_reference && listed.size() >= 2;
    if (in_place) {
        bring_in(lap_a, comparison, lap_b);
        bring_in(lap_b, listed_reference, lap_a);
    } else {
        // lap_b is added first when both are new. If the two ids are equal, the second call finds
        // the lap listed and does nothing.
        bring_in(lap_b, std::nullopt, lap_a);
        bring_in(lap_a, std::nullopt, lap_b);
    }
    // The roles come after the edits that select the laps, so when the list is applied in order
    // both laps are already selected by then.
    edits.push_back({Edit::set_reference, lap_b, 0});
    edits.push_back({Edit::set_highlighted, lap_a, 0});
    return edits;
}

}  // namespace kelvanor::desk::widgets
