/*
 * Converts tracks to and from JSON. There are two ways out: track_to_json writes compact text
 * through TrackWriter with its own number form, and track_to_json_value builds a library value
 * with the same keys in the same order. Reading goes from a parsed value through
 * track_fields_from_json_value to plain fields, and from there into a Track. The read helpers
 * return either their result or an error text, and the first error ends the reading. A record is
 * accepted as an object or as an array of its values in order.
 */
#include "telemetry-lib/track/track_json.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::telemetry {
namespace {

using Json = nlohmann::ordered_json;

void append_exponent(std::string& out, int exponent) {
    out += 'e';
    out += std::to_string(exponent);
}

// The track form of a number: the shortest text that reads back to the same
// double, in plain notation while the decimal point stays within 16 digits and
// as an exponent without sign or padding past that ("1e-7", "1.5e16"). It is
// not the shared writer's form ("1e-07", "1e+16"): track identities are digested
// from this text and track JSON is stored and sent as it is, so it must not change.
void append_track_number(std::string& out, double value) {
    if (!std::isfinite(value)) {
        // JSON has no NaN or infinity. read_number refuses null, so a track with such a coordinate
        // does not read back.
        out += "null";
        return;
    }
    // The shortest round-trip digits in scientific form: d.ddde[+-]xx.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e_at = text.find('e');
    std::string_view mantissa = text.substr(0, e_at);
    // atoi accepts the sign and padding that to_chars writes: +16 gives 16 and -07 gives -7.
    const int exponent = std::atoi(std::string(text.substr(e_at + 1)).c_str());
    if (!mantissa.empty() && mantissa.front() == '-') {
        out += '-';
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (char c : mantissa) {
        if (c != '.') {
            digits += c;
        }
    }
    const int length = static_cast<int>(digits.size());
    const int kk = exponent + 1;  // position of the decimal point after the first digit
    const int k = kk - length;    // exponent of the last digit
    // Whole numbers: 100 has digits 1, kk 3 and k 2, giving 100.0. Zero has kk 1 and k 0, giving
    // 0.0.
    if (k >= 0 && kk <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(k), '0');
        out += ".0";
    } else if (kk > 0 && kk <= 16) {
        // The point falls among the digits: 12.5 has digits 125 and kk 2.
        out.append(digits, 0, static_cast<std::size_t>(kk));
        out += '.';
        out.append(digits, static_cast<std::size_t>(kk));
    } else if (kk > -5 && kk <= 0) {
        // Small values keep up to four zeros after the point: 0.05 has kk -1 and gets one zero,
        // and 0.00001 has kk -4 and gets four, while 1e-6 has kk -5 and takes an exponent.
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out += digits;
    } else if (length == 1) {
        // A single digit takes no point: 1e-7 has kk -6, and kk - 1 restores the exponent.
        out += digits;
        append_exponent(out, kk - 1);
    } else {
        // 1.5e16 has digits 15 and kk 17, one past the plain range.
        out += digits[0];
        out += '.';
        out.append(digits, 1);
        append_exponent(out, kk - 1);
    }
}

// Names pass byte for byte, as they always have: the compact form is digested.
void append_track_string(std::string& out, std::string_view text) {
    json::append_json_string_verbatim(out, text);
}

// Writes the track records without any whitespace.
class TrackWriter {
  public:
    // Moves the text out, so it has to be the last call on a writer.
    std::string finish() { return std::move(out_); }

    void track(const Track& t) {
        open('{');
        // The key order is part of the text form; reordering these calls would change the text,
        // and with it anything digested from it.
        key("finish_point", true);
        point(t.finish_point());
        key("points", false);
        list(t.points(), [this](const Point& p) { point(p); });
        key("sectors", false);
        list(t.sectors(), [this](const Sector& s) { sector(s); });
        key("name", false);
        append_track_string(out_, t.name());
        close('}');
    }

  private:
    void point(Point p) {
        open('{');
        key("lat", true);
        append_track_number(out_, p.lat);
        key("lon", false);
        append_track_number(out_, p.lon);
        close('}');
    }

    void sector(const Sector& s) {
        open('{');
        key("name", true);
        if (s.name) {
            append_track_string(out_, *s.name);
        } else {
            out_ += "null";
        }
        key("start_point", false);
        point(s.start_point);
        close('}');
    }

    template <typename T, typename F>
    void list(const std::vector<T>& items, F write_item) {
        if (items.empty()) {
            out_ += "[]";
            return;
        }
        open('[');
        for (std::size_t i = 0; i < items.size(); ++i) {
            element(i == 0);
            write_item(items[i]);
        }
        close(']');
    }

    void open(char bracket) { out_ += bracket; }
    void close(char bracket) { out_ += bracket; }
    // Writes the separator ahead of an item rather than after it, so no trailing comma has to be
    // removed.
    void element(bool first) {
        if (!first) {
            out_ += ',';
        }
    }
    void key(const char* name, bool first) {
        element(first);
        append_track_string(out_, name);
        out_ += ':';
    }

    std::string out_;
};

// ---- reading ----

template <typename T>
using Result = std::expected<T, std::string>;

// Describes a value for error texts. Strings, numbers and booleans appear with their value,
// containers by kind only, so a long array does not end up in the message.
std::string describe(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::string:
            return "string " + v.dump();
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        default:
            return "number " + v.dump();
    }
}

std::string invalid_type(const Json& v, const char* expected) {
    return "invalid type: " + describe(v) + ", expected " + expected;
}

Result<double> read_number(const Json& v) {
    // Integers count as numbers, so 45 reads as 45.0; the string "45" does not.
    if (!v.is_number()) {
        return std::unexpected(invalid_type(v, "f64"));
    }
    return v.get<double>();
}

// Looks up the named fields of an object (other keys ignored) or takes the
// elements of an array of exactly that many values, in order.
Result<std::vector<const Json*>> fields(const Json& v, std::initializer_list<const char*> names,
                                        const char* record, std::size_t required) {
    // The pointers refer into v, so they are good only while v lives unchanged. Their order
    // follows the names argument, not the order of keys in the object.
    std::vector<const Json*> found(names.size(), nullptr);
    if (v.is_array()) {
        if (v.size() != names.size()) {
            return std::unexpected("invalid length " + std::to_string(v.size()) +
                                   ", expected struct " + record + " with " +
                                   std::to_string(names.size()) + " elements");
        }
        for (std::size_t i = 0; i < names.size(); ++i) {
            found[i] = &v[i];
        }
        return found;
    }
    if (!v.is_object()) {
        return std::unexpected(invalid_type(v, (std::string("struct ") + record).c_str()));
    }
    // The required count covers names from the front of the list. The calls below require each
    // name they pass, so a successful result holds no null pointers for them.
    std::size_t i = 0;
    for (const char* name : names) {
        const auto it = v.find(name);
        if (it != v.end()) {
            found[i] = &*it;
        } else if (i < required) {
            return std::unexpected(std::string("missing field `") + name + "`");
        }
        ++i;
    }
    return found;
}

Result<Point> read_point(const Json& v) {
    auto f = fields(v, {"lat", "lon"}, "Point", 2);
    if (!f) {
        return std::unexpected(f.error());
    }
    auto lat = read_number(*(*f)[0]);
    if (!lat) {
        return std::unexpected(lat.error());
    }
    auto lon = read_number(*(*f)[1]);
    if (!lon) {
        return std::unexpected(lon.error());
    }
    return Point{*lat, *lon};
}

Result<Sector> read_sector(const Json& v) {
    // name may be absent or null; start_point is required.
    std::vector<const Json*> f(2, nullptr);
    // Objects are handled here because only the second name is required, while fields can only
    // make leading names mandatory.
    if (v.is_object()) {
        const auto name = v.find("name");
        const auto start = v.find("start_point");
        if (start == v.end()) {
            return std::unexpected(std::string("missing field `start_point`"));
        }
        f = {name == v.end() ? nullptr : &*name, &*start};
    } else {
        // An array needs both elements, with null as the first for a sector without a name. Other
        // types get their error from fields.
        auto all = fields(v, {"name", "start_point"}, "Sector", 2);
        if (!all) {
            return std::unexpected(all.error());
        }
        f = *all;
    }
    Sector sector;
    if (f[0] && !f[0]->is_null()) {
        if (!f[0]->is_string()) {
            return std::unexpected(invalid_type(*f[0], "a string"));
        }
        sector.name = f[0]->get<std::string>();
    }
    auto start = read_point(*f[1]);
    if (!start) {
        return std::unexpected(start.error());
    }
    sector.start_point = *start;
    return sector;
}

template <typename T, typename F>
Result<std::vector<T>> read_list(const Json& v, F read_item) {
    if (!v.is_array()) {
        return std::unexpected(invalid_type(v, "a sequence"));
    }
    std::vector<T> items;
    items.reserve(v.size());
    for (const Json& item : v) {
        auto read = read_item(item);
        if (!read) {
            // One bad item refuses the whole list, and the items read so far are dropped.
            return std::unexpected(read.error());
        }
        items.push_back(std::move(*read));
    }
    return items;
}

}  // namespace

std::string track_to_json(const Track& track) {
    TrackWriter writer;
    writer.track(track);
    return writer.finish();
}

nlohmann::ordered_json point_to_json_value(Point point) {
    Json out = Json::object();
    // An explicit null makes the value itself null, matching what the text form writes for numbers
    // that are not finite.
    out["lat"] = std::isfinite(point.lat) ? Json(point.lat) : Json(nullptr);
    out["lon"] = std::isfinite(point.lon) ? Json(point.lon) : Json(nullptr);
    return out;
}

nlohmann::ordered_json track_to_json_value(const Track& track) {
    // The library's ordered object keeps insertion order, so these assignments set the key order
    // and should stay in step with TrackWriter. Text dumped from this value takes the library's
    // number form, not that of append_track_number.
    Json out = Json::object();
    out["finish_point"] = point_to_json_value(track.finish_point());
    Json points = Json::array();
    for (const Point& p : track.points()) {
        points.push_back(point_to_json_value(p));
    }
    out["points"] = std::move(points);
    Json sectors = Json::array();
    for (const Sector& s : track.sectors()) {
        Json sector = Json::object();
        sector["name"] = s.name ? Json(*s.name) : Json(nullptr);
        sector["start_point"] = point_to_json_value(s.start_point);
        sectors.push_back(std::move(sector));
    }
    out["sectors"] = std::move(sectors);
    out["name"] = track.name();
    return out;
}

std::expected<TrackFields, std::string> track_fields_from_json_value(
    const nlohmann::ordered_json& value) {
    // The four names are looked up before any value is read, so a missing field is reported ahead
    // of a wrong type in another one.
    auto f = fields(value, {"finish_point", "points", "sectors", "name"}, "Track", 4);
    if (!f) {
        return std::unexpected(f.error());
    }
    auto finish = read_point(*(*f)[0]);
    if (!finish) {
        return std::unexpected(finish.error());
    }
    auto points = read_list<Point>(*(*f)[1], read_point);
    if (!points) {
        return std::unexpected(points.error());
    }
    // An empty list passes here; track_from_json_value refuses it afterwards.
    auto sectors = read_list<Sector>(*(*f)[2], read_sector);
    if (!sectors) {
        return std::unexpected(sectors.error());
    }
    const Json& name = *(*f)[3];
    if (!name.is_string()) {
        return std::unexpected(invalid_type(name, "a string"));
    }
    return TrackFields{.finish_point = *finish,
                       .points = std::move(*points),
                       .sectors = std::move(*sectors),
                       .name = name.get<std::string>()};
}

// Consumes the fields. They must hold at least one sector, because the Track constructor treats an
// empty list as a failed invariant.
Track track_from_fields(TrackFields&& fields) {
    return Track(fields.finish_point.lat, fields.finish_point.lon, std::move(fields.points),
                 std::move(fields.sectors), std::move(fields.name));
}

std::expected<Track, std::string> track_from_json_value(const nlohmann::ordered_json& value) {
    auto read = track_fields_from_json_value(value);
    if (!read) {
        return std::unexpected(read.error());
    }
    // A track without sectors cannot be built; refuse it instead of stopping.
    if (read->sectors.empty()) {
        return std::unexpected(std::string("invalid length 0, expected at least one sector"));
    }
    return track_from_fields(std::move(*read));
}

}  // namespace kelvanor::telemetry
