/*
 * Walks a JSON Schema document and draws random values that follow it. `draw` settles references,
 * constants, enums and choices first and leaves the rest to a method for the drawn type, which
 * calls `draw` again for members and items. The depth grows with each such step and, past
 * `shallow_depth`, steers the choices towards small values so that recursive schemas end. One
 * random engine serves all draws, so the order of calls decides the values.
 */
#include "records/schema_values.hpp"

#include <algorithm>
#include <random>
#include <string>

namespace kelvanor::application::testing {
namespace {

// Beyond this depth the drawing takes no optional member, empty lists and,
// where it may choose, an alternative that refers to no other definition, so
// that recursive records end.
constexpr int shallow_depth = 5;

// Keeps a reference to the document, which must outlive the drawer.
class Drawer {
  public:
    Drawer(const Json& document, std::uint32_t seed) : document_(document), random_(seed) {}

    // The order of the checks matters. A property may hold a `$ref` beside a `default`, and a tag
    // has both `type` and `const`: `{"type":"string","const":"move"}` must give `move`, not a
    // random text.
    Json draw(const Json& schema, int depth) {
        // A `true` schema accepts any value, so null will do.
        if (schema.is_boolean()) {
            return nullptr;
        }
        if (auto ref = schema.find("$ref"); ref != schema.end()) {
            return draw(resolve(ref->get<std::string>()), depth + 1);
        }
        if (auto value = schema.find("const"); value != schema.end()) {
            return *value;
        }
        if (auto names = schema.find("enum"); names != schema.end()) {
            return (*names)[pick(names->size())];
        }
        for (const char* choice : {"oneOf", "anyOf"}) {
            if (auto branches = schema.find(choice); branches != schema.end()) {
                return draw((*branches)[branch(*branches, depth)], depth + 1);
            }
        }
        return draw_typed(schema, type_of(schema, depth), depth);
    }

  private:
    // `#` is the document itself. Otherwise the prefix is cut off and the rest used as the key as
    // it stands, so `#/$defs/Mode` looks up `Mode`; the definition has to exist.
    const Json& resolve(const std::string& ref) {
        if (ref == "#") {
            return document_;
        }
        return document_["$defs"][ref.substr(std::string("#/$defs/").size())];
    }

    // Draws an index from 0 to n - 1. `n` must be at least 1, as 0 would wrap around to a huge
    // upper bound.
    std::size_t pick(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
    }
    bool coin() { return pick(2) == 0; }

    // Once deep, the first branch whose text holds no `$ref` wins: for
    // `[{"$ref":...},{"type":"null"}]` that is index 1, which ends the recursion. If all of them
    // refer elsewhere, the draw stays random.
    std::size_t branch(const Json& branches, int depth) {
        if (depth > shallow_depth) {
            for (std::size_t i = 0; i < branches.size(); ++i) {
                if (branches[i].dump().find("$ref") == std::string::npos) {
                    return i;
                }
            }
        }
        return pick(branches.size());
    }

    // A schema without a `type`, such as `{"default":null}`, is answered with null.
    std::string type_of(const Json& schema, int depth) {
        const auto type = schema.find("type");
        if (type == schema.end()) {
            return "null";
        }
        if (type->is_string()) {
            return type->get<std::string>();
        }
        // A nullable form: null now and then, and always once deep.
        if (depth > shallow_depth || pick(4) == 0) {
            return "null";
        }
        for (const auto& name : *type) {
            if (name != "null") {
                return name.get<std::string>();
            }
        }
        return "null";
    }

    Json draw_typed(const Json& schema, const std::string& type, int depth) {
        if (type == "object") {
            return draw_object(schema, depth);
        }
        if (type == "array") {
            return draw_array(schema, depth);
        }
        if (type == "string") {
            return draw_string(schema);
        }
        if (type == "integer") {
            return draw_integer(schema);
        }
        if (type == "number") {
            return draw_number(schema);
        }
        if (type == "boolean") {
            return Json(coin());
        }
        return nullptr;
    }

    // Required members are drawn at any depth, optional ones by a coin toss and only while
    // shallow.
    Json draw_object(const Json& schema, int depth) {
        Json object = Json::object();
        const Json required = schema.value("required", Json::array());
        const Json properties = schema.value("properties", Json::object());
        for (const auto& [key, property] : properties.items()) {
            const bool needed = std::find(required.begin(), required.end(), key) != required.end();
            if (needed || (depth <= shallow_depth && coin())) {
                object[key] = draw(property, depth + 1);
            }
        }
        // An object here is the schema of a map's values, so one entry with a made-up key is
        // added; `false` adds nothing.
        if (auto values = schema.find("additionalProperties");
            values != schema.end() && values->is_object() && depth <= shallow_depth) {
            object["k" + std::to_string(pick(100))] = draw(*values, depth + 1);
        }
        return object;
    }

    // A tuple gets exactly one item for each prefix schema. Other arrays get between `minItems`
    // and `maxItems`: 3 and 3 leave `pick(1)`, which is 0, so three items; with neither given the
    // size is 0 to 2.
    Json draw_array(const Json& schema, int depth) {
        Json array = Json::array();
        if (auto prefix = schema.find("prefixItems"); prefix != schema.end()) {
            for (const auto& item : *prefix) {
                array.push_back(draw(item, depth + 1));
            }
            return array;
        }
        const std::size_t least = schema.value("minItems", std::size_t{0});
        const std::size_t most = schema.value("maxItems", least + 2);
        const std::size_t size = depth > shallow_depth ? least : least + pick(most - least + 1);
        const Json items = schema.value("items", Json(true));
        for (std::size_t i = 0; i < size; ++i) {
            array.push_back(draw(items, depth + 1));
        }
        return array;
    }

    Json draw_string(const Json& schema) {
        if (schema.value("format", "") == "uuid") {
            static constexpr char hex[] = "0123456789abcdef";
            std::string text;
            for (int i = 0; i < 32; ++i) {
                text += hex[pick(16)];
                // Dashes follow the 8th, 12th, 16th and 20th digit, which gives the 8-4-4-4-12
                // layout.
                if (i == 7 || i == 11 || i == 15 || i == 19) {
                    text += '-';
                }
            }
            return text;
        }
        return "text" + std::to_string(pick(10));
    }

    // Quarter steps from 0 to 15.75, or 65 steps across the schema's range where it has one.
    Json draw_number(const Json& schema) {
        if (!schema.contains("minimum") || !schema.contains("maximum"))
            return Json(static_cast<double>(pick(64)) / 4.0);
        const double least = schema["minimum"].get<double>();
        const double most = schema["maximum"].get<double>();
        // `pick(65)` runs from 0 to 64, so both ends of the range can be drawn and 32 gives its
        // middle.
        return Json(least + (most - least) * static_cast<double>(pick(65)) / 64.0);
    }

    // Unsigned values run from 0 to 1000, or to 255 for `uint8`, and a lower `maximum` wins. The
    // others run from -1000 to 1000.
    Json draw_integer(const Json& schema) {
        const auto format = schema.value("format", "");
        std::uint64_t most = format == "uint8" ? 255 : 1000;
        if (const auto maximum = schema.find("maximum"); maximum != schema.end())
            most = std::min(most, maximum->get<std::uint64_t>());
        if (schema.contains("minimum") || format.starts_with("uint")) {
            return Json(static_cast<std::uint64_t>(pick(most + 1)));
        }
        return Json(static_cast<std::int64_t>(pick(2001)) - 1000);
    }

    const Json& document_;
    std::mt19937 random_;
};

}  // namespace

// The values come from one drawer in turn, so a smaller `count` with the same seed gives the first
// values of a longer run.
std::vector<Json> values_from_schema(const Json& document, std::size_t count, std::uint32_t seed) {
    Drawer drawer(document, seed);
    std::vector<Json> values;
    for (std::size_t i = 0; i < count; ++i) {
        values.push_back(drawer.draw(document, 0));
    }
    return values;
}

}  // namespace kelvanor::application::testing
