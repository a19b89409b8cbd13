/*
 * Turns the text of a VBO file into a VboDocument in one pass over its lines. A bracketed line
 * selects the section, and the section decides which method takes the lines that follow. Units
 * have to come before the column names and those before the data, because take_column_names pairs
 * the units with columns and fixes the token positions by which take_row reads. A row enters the
 * document's parallel columns only after all its values have been read, which keeps them equally
 * long.
 */
#include "vbo_document.hpp"

#include <charconv>
#include <cmath>
#include <span>

#include "telemetry-lib/telemetry_files/importers/importer_helpers.hpp"
#include "telemetry_files/importers/importer_text.hpp"
#include "vbo_number.hpp"

namespace kelvanor::telemetry {
namespace {

// None is the state before the first known section line, where the creation date is looked for.
enum class Section {
    None,
    Header,
    ChannelUnits,
    Comments,
    Data,
    LapTiming,
    ColumnNames,
    Video,
    Other
};

// One standard column with the lower-case names it may have in the file. is_count sends its token
// to the whole-number reader and into counts_; the others are read as doubles.
struct ColumnAliases {
    VboColumn column;
    std::vector<std::string_view> aliases;
    bool is_count;
};

// Aliases in the order they are tried.
const std::array<ColumnAliases, vbo_column_count>& column_aliases() {
    static const std::array<ColumnAliases, vbo_column_count> table = {{
        {VboColumn::Satellites, {"sats", "satellites"}, true},
        {VboColumn::Time, {"time"}, false},
        {VboColumn::Latitude, {"lat", "latitude"}, false},
        {VboColumn::Longitude, {"long", "longitude", "lon"}, false},
        {VboColumn::Velocity, {"velocity", "speed", "velocity_kmh"}, false},
        {VboColumn::Heading, {"heading"}, false},
        {VboColumn::Height, {"height", "alt", "altitude"}, false},
        {VboColumn::VertVel, {"vert-vel", "vertical", "vertvel"}, false},
        {VboColumn::SamplePeriod, {"tsample", "sampleperiod"}, false},
        {VboColumn::SolutionType, {"solution_type", "solution"}, true},
        {VboColumn::AviFileIndex, {"avifileindex"}, true},
        {VboColumn::AviSyncTime, {"avitime", "avisynctime"}, false},
    }};
    return table;
}

// The tokens are views into the line, so they last only as long as the text being parsed. Runs of
// spaces give no empty tokens, and the vector is cleared but keeps its memory for the next row.
void split_tokens(std::string_view line, std::vector<std::string_view>& tokens) {
    tokens.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_ascii_space(line[i])) {
            ++i;
        }
        std::size_t start = i;
        while (i < line.size() && !is_ascii_space(line[i])) {
            ++i;
        }
        if (i > start) {
            tokens.push_back(line.substr(start, i - start));
        }
    }
}

// Expects a trimmed, lower-cased line. Without a match the caller treats the line as content of
// the current section.
std::optional<Section> section_of(std::string_view lower) {
    if (lower == "[header]")
        return Section::Header;
    if (lower == "[channel units]")
        return Section::ChannelUnits;
    if (lower == "[comments]")
        return Section::Comments;
    if (lower == "[data]")
        return Section::Data;
    if (lower == "[laptiming]")
        return Section::LapTiming;
    if (lower == "[column names]")
        return Section::ColumnNames;
    if (lower == "[avi]")
        return Section::Video;
    return std::nullopt;
}

// Reads 1 to `max_digits` digits and nothing else.
std::optional<unsigned> parse_small_number(std::string_view text, std::size_t max_digits) {
    // The length limit also keeps the value small enough for unsigned; callers here ask for at
    // most 4 digits.
    if (text.empty() || text.size() > max_digits) {
        return std::nullopt;
    }
    unsigned value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit, so the end has to be compared too:
    // 12x would otherwise pass as 12.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Century years count only when 400 divides them: 2000 is a leap year, 1900 is not.
bool is_leap_year(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table directly.
unsigned days_in_month(int year, unsigned month) {
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

// The widths are upper limits, not exact lengths, so 9:05:30 passes with widths of 2, 2 and 2.
std::optional<std::array<unsigned, 3>> split_three(std::string_view text, char separator,
                                                   std::array<std::size_t, 3> widths) {
    std::array<unsigned, 3> parts{};
    for (std::size_t i = 0; i < 3; ++i) {
        // The last part takes all that is left, so a further separator ends up inside it and is
        // refused as no number: 1:2:3:4 gives nothing.
        std::size_t end = i < 2 ? text.find(separator) : text.size();
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        auto number = parse_small_number(text.substr(0, end), widths[i]);
        if (!number) {
            return std::nullopt;
        }
        parts[i] = *number;
        text = i < 2 ? text.substr(end + 1) : std::string_view();
    }
    return parts;
}

// "File created on DD/MM/YYYY @ HH:MM:SS"; the caller has removed the prefix.
std::optional<VboDateTime> parse_creation(std::string_view rest) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        std::size_t at = rest.find('@', start);
        pieces.push_back(trim_ascii_space(
            rest.substr(start, at == std::string_view::npos ? rest.npos : at - start)));
        if (at == std::string_view::npos) {
            break;
        }
        start = at + 1;
    }
    // Exactly one @ is accepted; a second one makes three pieces.
    if (pieces.size() != 2) {
        return std::nullopt;
    }
    auto date = split_three(pieces[0], '/', {2, 2, 4});
    auto time = split_three(pieces[1], ':', {2, 2, 2});
    if (!date || !time) {
        return std::nullopt;
    }
    VboDateTime created;
    created.day = (*date)[0];
    created.month = (*date)[1];
    created.year = static_cast<int>((*date)[2]);
    created.hour = (*time)[0];
    created.minute = (*time)[1];
    created.second = (*time)[2];
    // The month is checked before the day because days_in_month must not be called with a month
    // outside 1 to 12.
    if (created.month < 1 || created.month > 12 || created.day < 1 ||
        created.day > days_in_month(created.year, created.month) || created.hour > 23 ||
        created.minute > 59 || created.second > 59) {
        return std::nullopt;
    }
    return created;
}

// The time of day of an HHMMSS.sss value, in seconds; nothing when it is no valid time.
std::optional<double> time_of_day(double value) {
    if (!std::isfinite(value) || value < 0.0) {
        return std::nullopt;
    }
    // The digits are taken apart by place: 123456.789 gives 12 hours, leaves 3456.789 for 34
    // minutes, then 56 seconds and 789 milliseconds, in all 45296.789 seconds.
    double hours = std::floor(value / 10000.0);
    double minutes = std::floor((value - hours * 10000.0) / 100.0);
    double rest = value - hours * 10000.0 - minutes * 100.0;
    double seconds = std::floor(rest);
    // Rounding to whole milliseconds removes the small error that the subtractions leave in the
    // fraction.
    double milliseconds = std::round((rest - seconds) * 1000.0);
    if (hours > 23 || minutes > 59 || seconds > 59 || milliseconds > 999) {
        return std::nullopt;
    }
    return hours * 3600.0 + minutes * 60.0 + seconds + milliseconds / 1000.0;
}

// State for a single text: run moves the document out at its end, so each parse needs a new
// Parser. tokens_ points into the text given to run, while the document gets its own copies of
// names and comments.
class Parser {
  public:
    std::expected<VboDocument, VboProblem> run(std::string_view text) {
        std::size_t start = 0;
        // With <=, a text that ends in a line break gives one last empty line, which take_line
        // ignores.
        while (start <= text.size()) {
            std::size_t end = text.find('\n', start);
            std::string_view line =
                text.substr(start, end == std::string_view::npos ? text.npos : end - start);
            if (auto failed = take_line(trim_ascii_space(line)); !failed) {
                return std::unexpected(failed.error());
            }
            if (end == std::string_view::npos) {
                break;
            }
            start = end + 1;
        }
        // Column names are the one part that a file must have; with names but no data rows the
        // document is returned with empty columns.
        if (!have_columns_) {
            return std::unexpected(VboProblem{VboProblem::Kind::NoColumnNames, {}, {}});
        }
        return std::move(document_);
    }

  private:
    std::expected<void, VboProblem> take_line(std::string_view line) {
        // Blank lines count nowhere: they add no unit, do not advance the video lines and do not
        // bring out a held failure.
        if (line.empty()) {
            return {};
        }
        // A failed row is reported once the text goes on after it.
        if (held_failure_) {
            return std::unexpected(*held_failure_);
        }
        // Only bracketed lines, the preamble and lap timing need the lower-cased form.
        std::string lower;
        if (line.front() == '[' || section_ == Section::None || section_ == Section::LapTiming) {
            lower = lower_ascii(line);
        }
        // For lines that were not lower-cased, lower is empty and matches no section. Since this
        // test comes before the switch, a section line ends any section, and a repeated one starts
        // it again.
        if (auto section = section_of(lower)) {
            section_ = *section;
            video_lines_ = 0;
            return {};
        }
        switch (section_) {
            case Section::None:
                take_preamble(line, lower);
                return {};
            case Section::ChannelUnits:
                // Each line adds one entry, even when vbo_unit_text gives no unit, because the
                // units are matched to columns by their position.
                units_.push_back(vbo_unit_text(line));
                return {};
            case Section::Comments:
                document_.comments.emplace_back(line);
                return {};
            case Section::ColumnNames:
                return take_column_names(line);
            case Section::LapTiming:
                take_lap_timing(line, lower);
                return {};
            case Section::Video:
                take_video(line);
                return {};
            case Section::Data:
                // Without column names there are no positions to read by, so such data lines are
                // passed over.
                if (have_columns_) {
                    if (auto row = take_row(line); !row) {
                        // Kept back instead of returned: if no further non-empty line follows, run
                        // returns the document without this row, so a last row that was cut short
                        // does not cost the rows before it.
                        held_failure_ = row.error();
                    }
                }
                return {};
            default:
                return {};
        }
    }

    // A date that does not parse is no error; created is just not set. The prefix is matched in
    // lower but cut from line, which relies on both having the same length.
    void take_preamble(std::string_view line, const std::string& lower) {
        constexpr std::string_view prefix = "file created on ";
        if (lower.starts_with(prefix)) {
            if (auto created = parse_creation(line.substr(prefix.size()))) {
                document_.created = created;
            }
        }
    }

    // Sorts the tokens into standard and extra columns and pairs the extras with their units. A
    // later line of names replaces the positions, while rows already kept stay in the document.
    std::expected<void, VboProblem> take_column_names(std::string_view line) {
        split_tokens(line, tokens_);
        have_columns_ = true;
        positions_.fill(std::nullopt);
        std::vector<bool> standard(tokens_.size(), false);
        std::vector<std::string> lower_tokens;
        lower_tokens.reserve(tokens_.size());
        for (std::string_view token : tokens_) {
            lower_tokens.push_back(lower_ascii(token));
        }
        // The order of the aliases decides, not that of the file: with both speed and velocity
        // present, velocity becomes the standard column and speed an extra one. Of two equal names
        // the first is taken and the second becomes an extra.
        for (const ColumnAliases& entry : column_aliases()) {
            for (std::string_view alias : entry.aliases) {
                std::optional<std::size_t> found;
                for (std::size_t i = 0; i < lower_tokens.size(); ++i) {
                    if (lower_tokens[i] == alias) {
                        found = i;
                        break;
                    }
                }
                if (found) {
                    positions_[static_cast<std::size_t>(entry.column)] = found;
                    standard[*found] = true;
                    break;
                }
            }
        }
        for (std::size_t c = 0; c < vbo_column_count; ++c) {
            document_.has_column[c] = positions_[c].has_value();
        }
        extra_positions_.clear();
        std::vector<std::string> extra_names;
        for (std::size_t i = 0; i < tokens_.size(); ++i) {
            if (!standard[i]) {
                extra_positions_.push_back(i);
                extra_names.emplace_back(tokens_[i]);
            }
        }
        // Pair the units read so far with the extra columns.
        std::size_t extras = extra_names.size();
        std::size_t skip = 0;
        bool with_units = true;
        // Units belong to the extra columns only. One unit too many is accepted when the AVI sync
        // time column is present, and then the first is skipped: with 3 units and 2 extras, the
        // extras get the second and third. No units at all leaves the extras without any, and
        // other counts are an error.
        if (units_.size() == extras) {
            skip = 0;
        } else if (units_.size() == extras + 1 && document_.has(VboColumn::AviSyncTime)) {
            skip = 1;
        } else if (units_.empty()) {
            with_units = false;
        } else {
            return std::unexpected(
                VboProblem{VboProblem::Kind::UnitsCountMismatch, {}, {}, units_.size(), extras});
        }
        // Columns are kept by position; rows kept earlier hold 0 in columns added later.
        std::size_t rows = document_.row_count();
        document_.extras.resize(extras);
        // Keeps extras, extra_positions_ and the later extra_values_ in the same order and number,
        // on which take_row and keep_row rely when they index one by another's position.
        for (std::size_t j = 0; j < extras; ++j) {
            VboExtraColumn& column = document_.extras[j];
            column.name = extra_names[j];
            column.unit = with_units ? units_[j + skip] : std::nullopt;
            column.values.resize(rows, 0.0);
        }
        return {};
    }

    void take_lap_timing(std::string_view line, const std::string& lower) {
        if (!lower.starts_with("start")) {
            return;
        }
        split_tokens(line, tokens_);
        std::vector<double> numbers;
        for (std::size_t i = 1; i < tokens_.size(); ++i) {
            // Tokens that are no numbers are skipped, so numbers holds the first two that parse,
            // wherever they stand after the first token.
            if (auto number = parse_vbo_number(tokens_[i])) {
                numbers.push_back(*number);
            }
        }
        if (numbers.size() >= 2) {
            // The line gives longitude before latitude, while the pair holds latitude first. Both
            // are converted as in keep_row, so the values 60 and 3120 become 52 and -1.
            document_.finish_point = std::pair{numbers[1] / 60.0, -(numbers[0] / 60.0)};
        }
    }

    void take_video(std::string_view line) {
        // The first line is the prefix and the second the extension; further lines are counted but
        // not stored. A new section line resets the count, so a second video section overwrites
        // both.
        if (video_lines_ == 0) {
            document_.video_prefix = std::string(line);
        } else if (video_lines_ == 1) {
            document_.video_extension = std::string(line);
        }
        ++video_lines_;
    }

    // Reads and checks the whole line before keep_row touches the document, so a failure midway
    // leaves no column longer than the others.
    std::expected<void, VboProblem> take_row(std::string_view line) {
        split_tokens(line, tokens_);
        std::span<const std::string_view> tokens(tokens_);
        std::array<double, vbo_column_count> values{};
        for (const ColumnAliases& entry : column_aliases()) {
            std::size_t c = static_cast<std::size_t>(entry.column);
            std::string_view name = vbo_column_name(entry.column);
            if (entry.is_count) {
                auto count = read_vbo_count_token(tokens, positions_[c], name);
                if (!count) {
                    return std::unexpected(count.error());
                }
                // Written anew for every row; the entries of columns that are no counts stay 0 and
                // are not read.
                counts_[c] = *count;
            } else {
                auto number = read_vbo_number_token(tokens, positions_[c], name);
                if (!number) {
                    return std::unexpected(number.error());
                }
                values[c] = *number;
            }
        }
        extra_values_.clear();
        for (std::size_t j = 0; j < extra_positions_.size(); ++j) {
            auto number =
                read_vbo_number_token(tokens, extra_positions_[j], document_.extras[j].name);
            if (!number) {
                return std::unexpected(number.error());
            }
            extra_values_.push_back(*number);
        }
        double time_value = values[static_cast<std::size_t>(VboColumn::Time)];
        // Runs before the satellite check, so a row with an invalid time fails even if it would
        // have been dropped for having no fix.
        auto seconds_of_day = time_of_day(time_value);
        if (!seconds_of_day) {
            return std::unexpected(
                VboProblem{VboProblem::Kind::InvalidTime, plain_number_text(time_value), {}});
        }
        std::uint64_t satellites = counts_[static_cast<std::size_t>(VboColumn::Satellites)];
        // Only the rows ahead of the first fix are dropped: after satellite counts of 0, 0, 5, 0
        // the last two rows are kept. A file without a satellites column keeps all its rows.
        if (document_.has(VboColumn::Satellites) && !seen_fix_) {
            if (satellites == 0) {
                return {};  // rows before the first fix are dropped
            }
            seen_fix_ = true;
        }
        keep_row(values, *seconds_of_day);
        return {};
    }

    // Adds one value to each column, so that an index means the same row in all of them; a new
    // per-row column must be filled here too.
    void keep_row(const std::array<double, vbo_column_count>& values, double seconds_of_day) {
        auto at = [&](VboColumn column) { return values[static_cast<std::size_t>(column)]; };
        auto count = [&](VboColumn column) { return counts_[static_cast<std::size_t>(column)]; };
        document_.satellites.push_back(count(VboColumn::Satellites));
        // Dividing by 60 turns minutes of arc into degrees, and the longitude's sign is also
        // turned: 3120 and 60 become 52 and -1.
        document_.latitude.push_back(at(VboColumn::Latitude) / 60.0);
        document_.longitude.push_back(-(at(VboColumn::Longitude) / 60.0));
        document_.velocity.push_back(at(VboColumn::Velocity));
        document_.heading.push_back(at(VboColumn::Heading));
        document_.height.push_back(at(VboColumn::Height));
        document_.vert_vel.push_back(at(VboColumn::VertVel));
        document_.sample_period.push_back(at(VboColumn::SamplePeriod));
        document_.solution_type.push_back(count(VboColumn::SolutionType));
        document_.avi_file_index.push_back(count(VboColumn::AviFileIndex));
        document_.avi_sync_time.push_back(at(VboColumn::AviSyncTime));
        document_.time_of_day.push_back(seconds_of_day);
        for (std::size_t j = 0; j < document_.extras.size(); ++j) {
            document_.extras[j].values.push_back(extra_values_[j]);
        }
    }

    VboDocument document_;
    Section section_ = Section::None;
    std::vector<std::optional<std::string>> units_;
    bool have_columns_ = false;
    std::array<std::optional<std::size_t>, vbo_column_count> positions_{};
    std::array<std::uint64_t, vbo_column_count> counts_{};
    std::vector<std::size_t> extra_positions_;
    std::vector<double> extra_values_;
    std::vector<std::string_view> tokens_;
    // Set by the first row that fails; the next non-empty line of any kind, a section line
    // included, ends the parse with it.
    std::optional<VboProblem> held_failure_;
    bool seen_fix_ = false;
    int video_lines_ = 0;
};

}  // namespace

std::string_view vbo_column_name(VboColumn column) {
    // Indexed by the enumerator's value, so the order must be that of VboColumn. take_row passes
    // these names to the token readers whichever alias the file used.
    static constexpr std::array<std::string_view, vbo_column_count> names = {
        "satellites",    "time",          "latitude",      "longitude",
        "velocity",      "heading",       "height",        "vert_vel",
        "sample_period", "solution_type", "avifile_index", "avi_sync_time",
    };
    return names[static_cast<std::size_t>(column)];
}

std::expected<VboDocument, VboProblem> parse_vbo_text(std::string_view text) {
    return Parser().run(text);
}

}  // namespace kelvanor::telemetry
