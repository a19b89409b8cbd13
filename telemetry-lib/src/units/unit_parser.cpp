/*
 * Turns a typed unit name into a ConcreteUnit by reducing the text to one normalised form and
 * looking that up in a fixed table. ConcreteUnit::parse drives the work: normalise trims the text,
 * decodes it character by character and appends the result to a small fixed buffer, and the buffer
 * is then compared with the table entries in order. Blank text gives none(), while text that is
 * too long or unknown gives custom(), so a caller gets a unit for any input and no error.
 */
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "telemetry-lib/units/concrete_unit.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::telemetry {
namespace {

// No accepted spelling is longer than this many bytes once normalised.
constexpr std::size_t longest_spelling = 26;

// An entry can match only if its text is already in the form normalise_into produces, since parse
// compares it byte for byte with the normalised key. A new spelling of more than 26 bytes needs
// longest_spelling raised too; "kilometersperhourpersecond" fills the limit exactly. Lower-casing
// merges symbols as well: "G" and "g" are both GForce, so grams have to be spelt out.
struct Spelling {
    std::string_view text;
    ConcreteUnit unit;
};

// Every accepted normalised spelling (lower case, no spaces, degree signs
// already spelt "deg"). No spelling gives the unit fraction, and the speeds
// are not accepted written out in words.
constexpr Spelling spellings[] = {
    {"m/s", SpeedUnit::MetersPerSecond},
    {"mps", SpeedUnit::MetersPerSecond},
    {"kmh", SpeedUnit::KilometersPerHour},
    {"kph", SpeedUnit::KilometersPerHour},
    {"km/h", SpeedUnit::KilometersPerHour},
    {"kmph", SpeedUnit::KilometersPerHour},
    {"mph", SpeedUnit::MilesPerHour},
    {"kn", SpeedUnit::Knots},
    {"kt", SpeedUnit::Knots},
    {"kts", SpeedUnit::Knots},
    {"knot", SpeedUnit::Knots},
    {"knots", SpeedUnit::Knots},
    {"mm", DistanceUnit::Millimeters},
    {"cm", DistanceUnit::Centimeters},
    {"m", DistanceUnit::Meters},
    {"meter", DistanceUnit::Meters},
    {"metre", DistanceUnit::Meters},
    {"meters", DistanceUnit::Meters},
    {"metres", DistanceUnit::Meters},
    {"km", DistanceUnit::Kilometers},
    {"kilometer", DistanceUnit::Kilometers},
    {"kilometre", DistanceUnit::Kilometers},
    {"kilometers", DistanceUnit::Kilometers},
    {"kilometres", DistanceUnit::Kilometers},
    {"ft", DistanceUnit::Feet},
    {"foot", DistanceUnit::Feet},
    {"feet", DistanceUnit::Feet},
    {"mi", DistanceUnit::Miles},
    {"mile", DistanceUnit::Miles},
    {"miles", DistanceUnit::Miles},
    {"us", TimeUnit::Microseconds},
    {"microsecond", TimeUnit::Microseconds},
    {"microseconds", TimeUnit::Microseconds},
    {"ms", TimeUnit::Milliseconds},
    {"millisecond", TimeUnit::Milliseconds},
    {"milliseconds", TimeUnit::Milliseconds},
    {"s", TimeUnit::Seconds},
    {"sec", TimeUnit::Seconds},
    {"secs", TimeUnit::Seconds},
    {"second", TimeUnit::Seconds},
    {"seconds", TimeUnit::Seconds},
    {"min", TimeUnit::Minutes},
    {"mins", TimeUnit::Minutes},
    {"minute", TimeUnit::Minutes},
    {"minutes", TimeUnit::Minutes},
    {"deg", AngleUnit::Degrees},
    {"degree", AngleUnit::Degrees},
    {"degrees", AngleUnit::Degrees},
    {"rad", AngleUnit::Radians},
    {"radian", AngleUnit::Radians},
    {"radians", AngleUnit::Radians},
    {"deg/s", AngularVelocityUnit::DegreesPerSecond},
    {"degree/s", AngularVelocityUnit::DegreesPerSecond},
    {"degrees/s", AngularVelocityUnit::DegreesPerSecond},
    {"degreespersecond", AngularVelocityUnit::DegreesPerSecond},
    {"rad/s", AngularVelocityUnit::RadiansPerSecond},
    {"radian/s", AngularVelocityUnit::RadiansPerSecond},
    {"radians/s", AngularVelocityUnit::RadiansPerSecond},
    {"radianspersecond", AngularVelocityUnit::RadiansPerSecond},
    {"m/s2", AccelerationUnit::MetersPerSecondSquared},
    {"mps2", AccelerationUnit::MetersPerSecondSquared},
    {"m/s^2", AccelerationUnit::MetersPerSecondSquared},
    {"meterspersecondsquared", AccelerationUnit::MetersPerSecondSquared},
    {"kmh/s", AccelerationUnit::KilometersPerHourPerSecond},
    {"kph/s", AccelerationUnit::KilometersPerHourPerSecond},
    {"km/h/s", AccelerationUnit::KilometersPerHourPerSecond},
    {"kmph/s", AccelerationUnit::KilometersPerHourPerSecond},
    {"kilometersperhourpersecond", AccelerationUnit::KilometersPerHourPerSecond},
    {"kilometresperhourpersecond", AccelerationUnit::KilometersPerHourPerSecond},
    {"g", AccelerationUnit::GForce},
    {"gs", AccelerationUnit::GForce},
    {"gforce", AccelerationUnit::GForce},
    {"ml", VolumeUnit::Milliliters},
    {"milliliter", VolumeUnit::Milliliters},
    {"millilitre", VolumeUnit::Milliliters},
    {"milliliters", VolumeUnit::Milliliters},
    {"millilitres", VolumeUnit::Milliliters},
    {"l", VolumeUnit::Liters},
    {"liter", VolumeUnit::Liters},
    {"litre", VolumeUnit::Liters},
    {"liters", VolumeUnit::Liters},
    {"litres", VolumeUnit::Liters},
    {"gal", VolumeUnit::UsGallons},
    {"usgal", VolumeUnit::UsGallons},
    {"gallon", VolumeUnit::UsGallons},
    {"gallons", VolumeUnit::UsGallons},
    {"usgallon", VolumeUnit::UsGallons},
    {"usgallons", VolumeUnit::UsGallons},
    {"gram", WeightUnit::Grams},
    {"grams", WeightUnit::Grams},
    {"kg", WeightUnit::Kilograms},
    {"kilogram", WeightUnit::Kilograms},
    {"kilograms", WeightUnit::Kilograms},
    {"lb", WeightUnit::Pounds},
    {"lbs", WeightUnit::Pounds},
    {"pound", WeightUnit::Pounds},
    {"pounds", WeightUnit::Pounds},
    {"mbar", PressureUnit::Millibar},
    {"millibar", PressureUnit::Millibar},
    {"millibars", PressureUnit::Millibar},
    {"bar", PressureUnit::Bar},
    {"bars", PressureUnit::Bar},
    {"kpa", PressureUnit::Kilopascal},
    {"psi", PressureUnit::Psi},
    {"c", TemperatureUnit::Celsius},
    {"celsius", TemperatureUnit::Celsius},
    {"f", TemperatureUnit::Fahrenheit},
    {"fahrenheit", TemperatureUnit::Fahrenheit},
    {"k", TemperatureUnit::Kelvin},
    {"kelvin", TemperatureUnit::Kelvin},
    {"#", CountUnit::Count},
    {"count", CountUnit::Count},
    {"counts", CountUnit::Count},
    {"rpm", RpmUnit::RevolutionsPerMinute},
    {"rev/min", RpmUnit::RevolutionsPerMinute},
    {"revolutionsperminute", RpmUnit::RevolutionsPerMinute},
    {"%", PercentageUnit::Percent},
    {"pct", PercentageUnit::Percent},
    {"percent", PercentageUnit::Percent},
    {"(null)", ConcreteUnit::none()},
};

// The normalised text, kept in a fixed buffer: anything longer than the
// longest spelling cannot match, so it is only marked as too long.
struct Normalised {
    std::array<char, longest_spelling> bytes{};
    std::size_t size = 0;
    bool too_long = false;

    // Takes a piece whole or not at all: with 25 bytes held, "deg" would need 28, so the flag is
    // set and the buffer stays as it was. From then on later pieces are ignored.
    void append(std::string_view piece) {
        if (too_long)
            return;
        if (size + piece.size() > bytes.size()) {
            too_long = true;
            return;
        }
        for (char c : piece)
            bytes[size++] = c;
    }
    // Points into this object's own buffer, so the view must not outlive the object.
    std::string_view view() const { return {bytes.data(), size}; }
};

struct DecodedChar {
    std::uint32_t code_point;
    std::size_t length;  // bytes; ill-formed bytes count as one unknown character
};

// Decodes the UTF-8 character that starts at i, which must be below text.size(). The returned
// length is at least 1 even for ill-formed input, so a loop that advances by it always ends.
DecodedChar decode_at(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    // The lead byte alone decides the length; 0 marks a continuation byte (0x80 to 0xBF), which
    // cannot start a character.
    std::size_t length = lead < 0x80    ? 1
                         : lead >= 0xF0 ? 4
                         : lead >= 0xE0 ? 3
                         : lead >= 0xC0 ? 2
                                        : 0;
    if (length == 0 || i + length > text.size())
        return {0xFFFD, 1};
    // The mask keeps the payload bits of the lead byte. For the degree sign, bytes C2 B0, 0xC2 &
    // 0x1F is 2, and the loop below makes (2 << 6) | 0x30, which is 0xB0.
    std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        // Only the lead byte is given up here, so decoding resumes at the next byte and a valid
        // character starting there is not swallowed.
        if ((byte(i + k) & 0xC0) != 0x80)
            return {0xFFFD, 1};
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    return {code, length};
}

// Writes the normalised form of a unit text into `out` (anything with
// append(string_view) and too_long).
template <typename Out>
void normalise_into(std::string_view text, Out& out) {
    const std::string_view trimmed = utf8::trim_white_space(text);
    // Stops as soon as the output is too long, because nothing that follows could make it match
    // again.
    for (std::size_t i = 0; i < trimmed.size() && !out.too_long;) {
        const auto decoded = decode_at(trimmed, i);
        const std::string_view original = trimmed.substr(i, decoded.length);
        i += decoded.length;
        switch (decoded.code_point) {
            // Spaces inside the text vanish, so "KM / H" becomes "km/h". A tab inside is kept and
            // then matches no entry.
            case 0x20:
                break;
            case 0xB0:  // degree sign
            case 0xBA:  // masculine ordinal, often typed in place of the degree sign
                out.append("deg");
                break;
            // Superscript two becomes a plain digit, which lets metres per second squared match
            // "m/s2".
            case 0xB2:
                out.append("2");
                break;
            // The one-character Celsius sign gives just "c", without "deg", to match the table;
            // the Fahrenheit sign below gives "f" likewise.
            case 0x2103:
                out.append("c");
                break;
            case 0x2109:
                out.append("f");
                break;
            default:
                if (decoded.length == 1 && decoded.code_point >= 'A' && decoded.code_point <= 'Z') {
                    const char lower = static_cast<char>(decoded.code_point - 'A' + 'a');
                    out.append({&lower, 1});
                } else {
                    // Kept byte for byte. The table is pure ASCII, so a non-ASCII character that
                    // gets here makes parse return custom().
                    out.append(original);
                }
        }
    }
}

Normalised normalise(std::string_view text) {
    Normalised out;
    normalise_into(text, out);
    return out;
}

}  // namespace

ConcreteUnit ConcreteUnit::parse(std::string_view text) {
    const Normalised normalised = normalise(text);
    // Must come before the lookup: the buffer then holds only what fitted, and
    // "kilometersperhourpersecond" plus one more letter would otherwise match as if the letter
    // were not there.
    if (normalised.too_long)
        return custom();
    const std::string_view key = normalised.view();
    // Reached for empty text and for text of nothing but white space.
    if (key.empty())
        return none();
    for (const Spelling& spelling : spellings) {
        if (spelling.text.size() == key.size() && spelling.text == key)
            return spelling.unit;
    }
    return custom();
}

}  // namespace kelvanor::telemetry
