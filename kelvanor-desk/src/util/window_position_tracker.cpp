/*
 * Turns a window's remembered placement and display number into JSON and back. Writing cannot
 * fail, while reading checks each layer and passes the first error text up through std::expected,
 * so a damaged value yields a message instead of a half-filled tracker. Both directions name the
 * window state through one shared table. A missing placement or display is written as null, and
 * the reader takes null and an absent key alike.
 */
#include "kelvanor-desk/util/window_position_tracker.hpp"

#include <array>
#include <cmath>

namespace kelvanor::desk {
namespace {

using application::Json;

// Indexed by the numeric value of WindowState in both directions, so the order here must match the
// enumerators; an added state needs its name at the same index.
constexpr std::array<std::string_view, 3> state_names = {"Windowed", "Maximized", "Fullscreen"};

std::expected<kui::Pixels, std::string> number_member(const Json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) {
        return std::unexpected("missing or non-numeric \"" + std::string(key) + "\"");
    }
    const double value = found->get<double>();
    // Tested while still a double, before the cast to Pixels.
    if (!std::isfinite(value)) {
        return std::unexpected("\"" + std::string(key) + "\" is not finite");
    }
    return static_cast<kui::Pixels>(value);
}

std::expected<kui::Bounds, std::string> read_rectangle(const Json& value) {
    // A value that is not an object gives end() for both lookups, so the one test below rejects a
    // wrong type and a missing key alike.
    const auto origin = value.is_object() ? value.find("origin") : value.end();
    const auto size = value.is_object() ? value.find("size") : value.end();
    if (origin == value.end() || size == value.end() || !origin->is_object() ||
        !size->is_object()) {
        return std::unexpected(std::string("a window rectangle needs \"origin\" and \"size\""));
    }
    auto x = number_member(*origin, "x");
    auto y = number_member(*origin, "y");
    auto width = number_member(*size, "width");
    auto height = number_member(*size, "height");
    // All four numbers are read first; when several are bad, the error reported is the first in
    // the order x, y, width, height.
    for (const auto* part : {&x, &y, &width, &height}) {
        if (!*part) {
            return std::unexpected(part->error());
        }
    }
    return kui::Bounds{{*x, *y}, {*width, *height}};
}

std::expected<WindowPlacement, std::string> read_placement(const Json& value) {
    // The state is the key itself, as in {"Maximized": {"origin": ..., "size": ...}}. Exactly one
    // key is required, which also makes begin() below valid to read.
    if (!value.is_object() || value.size() != 1) {
        return std::unexpected(std::string("\"bounds\" names exactly one window state"));
    }
    const auto first = value.begin();
    const std::string name = first.key();
    const Json& rectangle = first.value();
    for (std::size_t i = 0; i < state_names.size(); ++i) {
        if (name == state_names[i]) {
            auto bounds = read_rectangle(rectangle);
            if (!bounds) {
                return std::unexpected(bounds.error());
            }
            // The index found becomes the state: "Maximized" matches at index 1 and gives the
            // WindowState whose value is 1.
            return WindowPlacement{static_cast<WindowState>(i), *bounds};
        }
    }
    return std::unexpected("unknown window state \"" + std::string(name) + "\"");
}

}  // namespace

Json window_position_to_json(const WindowPositionTracker& tracker) {
    Json out = Json::object();
    if (tracker.bounds) {
        const kui::Bounds& b = tracker.bounds->bounds;
        Json rectangle = {{"origin", {{"x", b.origin.x}, {"y", b.origin.y}}},
                          {"size", {{"width", b.size.width}, {"height", b.size.height}}}};
        out["bounds"] = Json{
            {std::string(state_names[static_cast<std::size_t>(tracker.bounds->state)]), rectangle}};
    } else {
        out["bounds"] = nullptr;
    }
    out["display"] = tracker.display ? Json(*tracker.display) : Json(nullptr);
    return out;
}

std::expected<WindowPositionTracker, std::string> window_position_from_json(const Json& value) {
    if (!value.is_object()) {
        return std::unexpected(std::string("a window position is an object"));
    }
    WindowPositionTracker tracker;
    const auto bounds = value.find("bounds");
    if (bounds != value.end() && !bounds->is_null()) {
        auto placement = read_placement(*bounds);
        if (!placement) {
            return std::unexpected(placement.error());
        }
        tracker.bounds = *placement;
    }
    const auto display = value.find("display");
    if (display != value.end() && !display->is_null()) {
        // The range is compared in 64 bits before narrowing, so 4294967296 is refused rather than
        // wrapped to 0. Negative and fractional numbers fail the first test.
        if (!display->is_number_unsigned() || display->get<std::uint64_t>() > UINT32_MAX) {
            return std::unexpected(std::string("\"display\" is not a display number"));
        }
        tracker.display = display->get<std::uint32_t>();
    }
    return tracker;
}

}  // namespace kelvanor::desk
