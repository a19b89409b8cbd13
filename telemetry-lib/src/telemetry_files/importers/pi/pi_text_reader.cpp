/*
 * Reads a Pi Toolbox text export into a telemetry file. The bytes are decoded to UTF-8, parsed
 * line by line into a PiTextExport, and converted by into_telemetry_file, which puts each channel
 * it keeps on one shared time base. The parser is lenient and drops lines it can't use; the
 * conversion is strict and returns an error for missing channels, bad times or bad positions.
 * probe_pi_file stands apart and looks only at the first bytes to tell whether a file is such an
 * export.
 */
#include "telemetry-lib/telemetry_files/importers/pi/pi_text_reader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <set>
#include <system_error>

#include "telemetry-lib/telemetry_files/building.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"
#include "telemetry-lib/util/utf8.hpp"
#include "telemetry_files/importers/great_circle.hpp"
#include "telemetry_files/importers/importer_columns.hpp"
#include "telemetry_files/importers/importer_text.hpp"
#include "telemetry_files/importers/vbo/vbo_number.hpp"

namespace kelvanor::telemetry {
namespace {

constexpr const char* system = "pi";
constexpr std::string_view identifier = "PiToolboxVersionedASCIIDataSet";

std::string os_text(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// Has no error result: a surrogate without its partner and an odd last byte each become U+FFFD. A
// proper pair is joined, so 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
std::string decode_utf16(std::string_view bytes, bool little_endian) {
    std::string out;
    out.reserve(bytes.size());
    auto unit_at = [&](std::size_t i) -> std::uint32_t {
        auto a = static_cast<std::uint8_t>(bytes[i]);
        auto b = static_cast<std::uint8_t>(bytes[i + 1]);
        return little_endian ? (a | b << 8) : (a << 8 | b);
    };
    std::size_t i = 0;
    while (i + 1 < bytes.size()) {
        std::uint32_t unit = unit_at(i);
        i += 2;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A second unit that isn't a low surrogate isn't consumed, so the next pass still
            // decodes it in its own right.
            if (i + 1 < bytes.size()) {
                std::uint32_t low = unit_at(i);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    i += 2;
                    utf8::append_code_point(out,
                                            0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                    continue;
                }
            }
            utf8::append_code_point(out, 0xFFFD);
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            utf8::append_code_point(out, 0xFFFD);
        } else {
            utf8::append_code_point(out, unit);
        }
    }
    if (i < bytes.size()) {
        utf8::append_code_point(out, 0xFFFD);  // an odd byte at the end
    }
    return out;
}

std::string decode_windows_1252(std::string_view bytes) {
    // Covers bytes 0x80 to 0x9F, where the code page differs from Unicode: 0x80 gives high[0],
    // U+20AC. From 0xA0 up the byte is the code point itself.
    static constexpr std::uint16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x80) {
            out += c;
        } else if (byte < 0xA0) {
            utf8::append_code_point(out, high[byte - 0x80]);
        } else {
            utf8::append_code_point(out, byte);
        }
    }
    return out;
}

// Gives at least one field, even for an empty line, and keeps empty ones: "a", tab, tab, "b" gives
// three. The views point into the line's text, which must outlive them.
std::vector<std::string_view> split_tabs(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        std::size_t tab = line.find('\t', start);
        fields.push_back(
            line.substr(start, tab == std::string_view::npos ? line.npos : tab - start));
        if (tab == std::string_view::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

std::optional<std::uint32_t> parse_version(std::string_view field) {
    // from_chars takes no plus sign, so one is removed here; the test after it refuses a second
    // sign, as in "+-5".
    if (!field.empty() && field.front() == '+') {
        field.remove_prefix(1);
    }
    if (field.empty() || field.front() == '+' || field.front() == '-') {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    auto result = std::from_chars(field.data(), field.data() + field.size(), value);
    // The whole field has to be digits that fit 32 bits; "12a" and 4294967296 both give nothing.
    if (result.ec != std::errc() || result.ptr != field.data() + field.size()) {
        return std::nullopt;
    }
    return value;
}

// Unknown holds before the first line in braces and again under any section name the parser
// doesn't know.
enum class Section { Unknown, OutingInformation, ChannelBlock, EventBlock };

// "Throttle [%]" gives Throttle with unit %, "Brake[]" Brake without unit. A
// header whose "]" comes before its "[" is all name.
std::pair<std::string, std::optional<std::string>> split_header(std::string_view header) {
    std::size_t open = header.find('[');
    std::size_t close = header.find(']');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        return {std::string(header), std::nullopt};
    }
    std::string_view unit = trim_ascii_space(header.substr(open + 1, close - open - 1));
    return {std::string(trim_ascii_space(header.substr(0, open))),
            unit.empty() ? std::nullopt : std::optional<std::string>(unit)};
}

bool contains_any(const std::string& text, std::initializer_list<std::string_view> parts) {
    for (std::string_view part : parts) {
        if (text.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The first matching channel in file order wins, whatever the order of the parts. The pointer is
// into the vector, which must not change while it is in use.
const PiTextChannel* first_matching(const std::vector<PiTextChannel>& channels,
                                    std::initializer_list<std::string_view> parts) {
    for (const PiTextChannel& channel : channels) {
        if (contains_any(lower_ascii(channel.name), parts)) {
            return &channel;
        }
    }
    return nullptr;
}

}  // namespace

// A byte order mark picks the decoder and is cut off; text without one is taken as Windows-1252.
std::string decode_pi_text(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        return utf8::to_valid_lossy(bytes.substr(3));
    }
    if (bytes.starts_with("\xFF\xFE")) {
        return decode_utf16(bytes.substr(2), true);
    }
    if (bytes.starts_with("\xFE\xFF")) {
        return decode_utf16(bytes.substr(2), false);
    }
    return decode_windows_1252(bytes);
}

// Works as a small state machine: a line in braces sets the section, and the section decides how
// later lines are read. It has no error result; a line that doesn't fit its section is passed
// over.
PiTextExport parse_pi_text(std::string_view text) {
    PiTextExport parsed;
    Section section = Section::Unknown;
    std::optional<PiTextChannel> open;
    auto finish = [&] {
        if (open) {
            parsed.channels.push_back(std::move(*open));
            // A moved-from optional still counts as filled, so without the reset the next finish
            // would add that channel a second time, emptied.
            open.reset();
        }
    };
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        std::string_view line = trim_ascii_space(
            text.substr(start, end == std::string_view::npos ? text.npos : end - start));
        // Going one past the end stops the loop after the last line, with or without a newline
        // there.
        start = end == std::string_view::npos ? text.size() + 1 : end + 1;
        if (line.empty()) {
            continue;
        }
        if (line.front() == '{' && line.back() == '}') {
            finish();
            section = line == "{OutingInformation}" ? Section::OutingInformation
                      : line == "{ChannelBlock}"    ? Section::ChannelBlock
                      : line == "{EventBlock}"      ? Section::EventBlock
                                                    : Section::Unknown;
            continue;
        }
        std::vector<std::string_view> fields = split_tabs(line);
        switch (section) {
            case Section::Unknown:
                // A later readable version replaces an earlier one, and an unreadable one leaves
                // it as it was.
                if (line.starts_with("Version") && fields.size() >= 2) {
                    if (auto version = parse_version(fields[1])) {
                        parsed.version = version;
                    }
                }
                break;
            case Section::OutingInformation:
                if (fields.size() >= 2) {
                    parsed.outing_information[std::string(fields[0])] = std::string(fields[1]);
                }
                break;
            case Section::EventBlock:
                if (line.starts_with("Time\t")) {
                    break;
                }
                if (fields.size() >= 5) {
                    if (auto time = parse_vbo_number(fields[0])) {
                        PiTextEvent event;
                        event.time = *time;
                        for (std::size_t i = 0; i < 4; ++i) {
                            event.texts[i] = std::string(fields[i + 1]);
                        }
                        parsed.events.push_back(std::move(event));
                    }
                }
                break;
            case Section::ChannelBlock:
                // A row headed Time starts a new channel named by the second field, so one block
                // can hold many channels, each with its own times.
                if (line.size() > 4 && line.starts_with("Time\t")) {
                    finish();
                    if (fields.size() >= 2) {
                        auto [name, unit] = split_header(trim_ascii_space(fields[1]));
                        open = PiTextChannel{std::move(name), std::move(unit), {}};
                    }
                    break;
                }
                // Number rows before the first Time row have no open channel and are dropped, as
                // are rows where either number can't be read.
                if (open && fields.size() >= 2) {
                    auto time = parse_vbo_number(fields[0]);
                    auto value = parse_vbo_number(fields[1]);
                    if (time && value) {
                        open->samples.emplace_back(*time, *value);
                    }
                }
                break;
        }
    }
    finish();
    return parsed;
}

// Interpolates linearly between neighbouring samples. j only moves forward, so both lists must be
// in ascending time order, and one pass over each is enough. For samples (0, 10) and (2, 20), t =
// 0.5 gives 10 + 10 * 0.5 / 2 = 12.5, and t = 3 gives the last value, 20. A channel without
// samples gives zeros.
std::vector<double> resample_onto(const std::vector<std::pair<double, double>>& samples,
                                  const std::vector<double>& targets) {
    std::vector<double> values(targets.size(), 0.0);
    if (samples.empty()) {
        return values;
    }
    std::size_t j = 0;
    for (std::size_t k = 0; k < targets.size(); ++k) {
        double t = targets[k];
        while (j + 1 < samples.size() && t >= samples[j + 1].first) {
            ++j;
        }
        if (j + 1 >= samples.size()) {
            values[k] = samples.back().second;
            continue;
        }
        auto [ta, ya] = samples[j];
        auto [tb, yb] = samples[j + 1];
        // Two samples at nearly the same time would mean dividing by about zero, so the earlier
        // one's value is taken.
        values[k] = std::abs(tb - ta) > 1e-9 ? ya + (yb - ya) * (t - ta) / (tb - ta) : ya;
    }
    return values;
}

// Takes the export by value, so the pointers to its channels hold until the return as long as the
// list isn't changed.
std::expected<TelemetryFile, PiError> PiTextExport::into_telemetry_file(PiTextExport text_export) {
    const std::vector<PiTextChannel>& channels = text_export.channels;
    if (channels.empty()) {
        return std::unexpected(PiError::no_data_samples());
    }
    const PiTextChannel* time = nullptr;
    for (const PiTextChannel& channel : channels) {
        // Time has to match the full name, case aside; the channels looked up below match on a
        // part of it.
        if (lower_ascii(channel.name) == "time") {
            time = &channel;
            break;
        }
    }
    if (time == nullptr) {
        return std::unexpected(PiError::missing_required_channel("Time"));
    }
    const PiTextChannel* latitude = first_matching(channels, {"lat"});
    const PiTextChannel* longitude = first_matching(channels, {"lon"});
    const PiTextChannel* speed = first_matching(channels, {"speed", "velocity"});
    const PiTextChannel* heading = first_matching(channels, {"heading", "yaw", "direction"});
    if (latitude == nullptr || longitude == nullptr) {
        return std::unexpected(
            PiError::missing_required_channel("GPS latitude/longitude channels"));
    }
    // Time's own samples give the base; when it has none, the latitude's sample times do.
    const PiTextChannel* base_channel = !time->samples.empty() ? time : latitude;
    if (base_channel->samples.empty()) {
        return std::unexpected(PiError::no_data_samples());
    }
    std::vector<double> base;
    base.reserve(base_channel->samples.size());
    for (const auto& [t, value] : base_channel->samples) {
        // Equal times pass and only a step back is refused. NaN needs its own test because a
        // less-than comparison with it is false. resample_onto relies on this order for its
        // targets.
        if (!std::isfinite(t) || (!base.empty() && t < base.back())) {
            return std::unexpected(
                PiError::invalid_export("time is not monotonically increasing at sample " +
                                        std::to_string(base.size() + 1)));
        }
        base.push_back(t);
    }
    const std::size_t n = base.size();

    std::vector<double> lat = resample_onto(latitude->samples, base);
    std::vector<double> lon = resample_onto(longitude->samples, base);
    std::vector<std::pair<double, double>> positions(n);
    for (std::size_t k = 0; k < n; ++k) {
        if (!std::isfinite(lat[k]) || !std::isfinite(lon[k])) {
            return std::unexpected(
                PiError::invalid_export("invalid GPS position at sample " + std::to_string(k + 1)));
        }
        positions[k] = {lat[k], lon[k]};
    }
    std::vector<double> speeds(n, 0.0);
    if (speed != nullptr) {
        speeds = resample_onto(speed->samples, base);
        // Without a unit the numbers are taken as canonical, except that "kph" in the name has
        // them divided: 90 / 3.6 = 25. A unit that isn't one of speed leaves them unchanged.
        if (!speed->unit) {
            if (lower_ascii(speed->name).find("kph") != std::string::npos) {
                for (double& value : speeds) {
                    value /= 3.6;
                }
            }
        } else if (ConcreteUnit unit = ConcreteUnit::parse(*speed->unit);
                   unit.kind() == CanonicalUnit::Speed) {
            for (double& value : speeds) {
                value = unit.to_canonical(value);
            }
        }
    }
    std::vector<double> headings(n, 0.0);
    if (heading != nullptr) {
        headings = resample_onto(heading->samples, base);
        if (heading->unit) {
            if (ConcreteUnit unit = ConcreteUnit::parse(*heading->unit);
                unit.kind() == CanonicalUnit::Angle) {
                for (double& value : headings) {
                    value = unit.to_canonical(value);
                }
            }
        }
    } else {
        // With no heading channel, each heading is the bearing from the previous position to this
        // one, and the first stays 0.
        for (std::size_t k = 1; k < n; ++k) {
            headings[k] = initial_bearing_degrees(lat[k - 1], lon[k - 1], lat[k], lon[k]);
        }
    }
    std::vector<double> distance = cumulative_haversine_distance(positions);

    TelemetrySamples samples = samples_for_system(system, TelemetrySource::Pi);
    std::set<std::string> used;
    auto add = [&](std::string name, CanonicalUnit unit, std::vector<double> values) {
        // The name is noted before the call below moves it away.
        used.insert(name);
        samples.channels.push_back(
            make_channel(system, std::move(name), unit, ChannelValues::floats(std::move(values))));
    };
    // These names are taken first, so a channel of the export called exactly "distance" is refused
    // later as a duplicate.
    add("latitude", CanonicalUnit::Angle, std::move(lat));
    add("longitude", CanonicalUnit::Angle, std::move(lon));
    add("speed", CanonicalUnit::Speed, std::move(speeds));
    add("heading", CanonicalUnit::Angle, std::move(headings));
    add("distance", CanonicalUnit::Distance, std::move(distance));
    for (const PiTextChannel& channel : channels) {
        if (contains_any(lower_ascii(channel.name),
                         {"time", "lat", "latitude", "lon", "longitude", "gps_lat", "gps_lon",
                          "speed", "velocity", "gps_speed", "heading", "yaw", "direction"})) {
            continue;
        }
        if (used.contains(channel.name)) {
            return std::unexpected(
                PiError::invalid_export("duplicate channel name " + channel.name));
        }
        std::vector<double> values = resample_onto(channel.samples, base);
        // Without a unit the values stay as they are. With one, kind and values come from the same
        // parsed unit, so they agree.
        CanonicalUnit unit = CanonicalUnit::None;
        if (channel.unit) {
            ConcreteUnit parsed = ConcreteUnit::parse(*channel.unit);
            unit = parsed.kind();
            for (double& value : values) {
                value = parsed.to_canonical(value);
            }
        }
        add(channel.name, unit, std::move(values));
    }

    // The outing information goes in first, so the entries set below win over its keys of the same
    // name.
    samples.metadata = text_export.outing_information;
    if (text_export.version) {
        samples.metadata["version"] = std::to_string(*text_export.version);
    }
    samples.metadata["row_count"] = std::to_string(n);
    if (!text_export.events.empty()) {
        samples.metadata["event_count"] = std::to_string(text_export.events.size());
    }
    for (const PiTextEvent& event : text_export.events) {
        if (lower_ascii(event.texts[0]).find("finish") != std::string::npos ||
            lower_ascii(event.texts[3]).find("finish") != std::string::npos) {
            samples.finish_point = Point{positions.back().first, positions.back().second};
            break;
        }
    }
    // Shifts the times to start at 0, so 12.5 and 13.0 become 0 and 0.5. This has to wait until
    // all resampling is done, as the samples still have the original times.
    const double origin = base.front();
    for (double& t : base) {
        t -= origin;
    }
    samples.timestamps = std::move(base);
    auto built = TelemetryFile::from_samples(std::move(samples));
    if (!built) {
        return std::unexpected(PiError::invalid_export(built.error().text()));
    }
    return std::move(*built);
}

// False means the file could be read but wasn't recognised; an error means it couldn't be read.
// The identifier must lie wholly within the first 100 bytes.
std::expected<bool, PiError> probe_pi_file(const std::string& path) {
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return std::unexpected(PiError::io(os_text(errno)));
    }
    char buffer[100];
    ssize_t got = ::read(descriptor, buffer, sizeof buffer);
    // Saved at once, as close may change errno.
    int error = errno;
    ::close(descriptor);
    if (got < 0) {
        return std::unexpected(PiError::io(os_text(error)));
    }
    if (got < 20) {
        return false;
    }
    std::string text =
        utf8::to_valid_lossy(std::string_view(buffer, static_cast<std::size_t>(got)));
    return text.find(identifier) != std::string::npos;
}

std::expected<TelemetryFile, PiError> read_pi_text_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::unexpected(PiError::io(os_text(errno)));
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::unexpected(PiError::io(os_text(errno)));
    }
    // Of these three steps only the conversion can report an error.
    auto file = PiTextExport::into_telemetry_file(parse_pi_text(decode_pi_text(bytes)));
    if (file) {
        file->set_display_name(file_name_text(path));
    }
    return file;
}

}  // namespace kelvanor::telemetry
