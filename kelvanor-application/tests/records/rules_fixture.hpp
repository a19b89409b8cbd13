#pragma once

// Small declared records that show each reading and writing rule.

#include "kelvanor-application/records/record_codec.hpp"

namespace kelvanor::application::rules_fixture {

enum class Mode { time, distance, track_distance };
const UnitEnumSpec& unit_enum_spec(Mode);

enum class Speed { slow, fast };
const UnitEnumSpec& unit_enum_spec(Speed);

struct Sample {
    Uuid source;
    std::optional<Uuid> snapshot;
    std::uint64_t offset = 0;
    std::uint8_t small = 0;
    float gain = 0;
    std::vector<std::string> tags = {"all"};
    bool flag = true;
    Mode mode = Mode::time;
    static const RecordSpec<Sample>& spec();
};

// Read back from published state: unknown keys are skipped.
struct Published {
    std::uint64_t revision = 0;
    std::optional<std::string> label;
    static const RecordSpec<Published>& spec();
};

struct Nothing {
    static const RecordSpec<Nothing>& spec();
};

struct Rename {
    Uuid target;
    std::string name;
    static const RecordSpec<Rename>& spec();
};

struct Move {
    std::uint64_t by = 0;
    Mode mode = Mode::time;
    static const RecordSpec<Move>& spec();
};

// Internally tagged by `operation`.
struct Action {
    using Alternatives = std::variant<Rename, Move, NoData>;
    Alternatives value;
    static const TaggedEnumSpec<Alternatives>& spec();
};

struct Named {
    std::string named;
    static const RecordSpec<Named>& spec();
};

// Untagged: a number, a text or `{"named": ...}`.
struct Argument {
    using Alternatives = std::variant<double, std::string, Named>;
    Alternatives value;
    static const UntaggedEnumSpec<Alternatives>& spec();
};

// A record that holds a list of itself and an optional pair.
struct Tree {
    std::vector<Tree> children;
    std::optional<std::pair<double, double>> range;
    Json extra;
    std::array<float, 3> widths = {1, 2, 3};
    std::map<std::string, Argument, std::less<>> arguments;
    static const RecordSpec<Tree>& spec();
};

}  // namespace kelvanor::application::rules_fixture
