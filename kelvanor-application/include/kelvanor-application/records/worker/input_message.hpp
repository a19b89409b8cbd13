#pragma once

// The arguments of the worker's `__input` operation: one message that admits
// a telemetry source, carries a fragment of one of its records or of a raw
// page, or names the sources to keep.

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"
#include "kelvanor-application/sealed_input/sealed_input.hpp"

namespace kelvanor::application {
const UnitEnumSpec& unit_enum_spec(InputDecision);
}  // namespace kelvanor::application

namespace kelvanor::application::records::worker {

struct RawFragmentInput {
    Uuid source{};
    std::uint64_t ordinal = 0;
    std::uint64_t offset = 0;
    std::uint64_t total = 0;
    std::vector<std::uint8_t> bytes;
    static const RecordSpec<RawFragmentInput>& spec();
};

struct RetainInput {
    std::vector<Uuid> sources;
    static const RecordSpec<RetainInput>& spec();
};

struct BeginInput {
    Uuid source{};
    Json header = Json::object();
    std::uint64_t through = 0;
    std::optional<std::uint64_t> context_revision;
    static const RecordSpec<BeginInput>& spec();
};

struct FragmentInput {
    Uuid source{};
    std::uint64_t ordinal = 0;
    InputDecision decision = InputDecision::abandoned;
    std::optional<std::uint64_t> native_revision;
    std::uint64_t offset = 0;
    std::uint64_t total = 0;
    std::vector<std::uint8_t> bytes;
    static const RecordSpec<FragmentInput>& spec();
};

// Internally tagged by `kind`.
struct InputMessage {
    using Alternatives = std::variant<RawFragmentInput, RetainInput, BeginInput, FragmentInput>;
    Alternatives value;
    static const TaggedEnumSpec<Alternatives>& spec();
};

}  // namespace kelvanor::application::records::worker
