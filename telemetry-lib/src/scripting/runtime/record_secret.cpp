#include "scripting/runtime/record_secret.hpp"

#include <chrono>
#include <cstdint>
#include <exception>
#include <random>

namespace kelvanor::telemetry::scripting::runtime {
namespace {

// A random word from the system's source; where it has none, the clock and
// this call's address, which still differ from state to state.
std::uint32_t random_word() {
    try {
        return std::random_device()();
    } catch (const std::exception&) {
        auto now =
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        auto here = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&now));
        return static_cast<std::uint32_t>((now ^ (here << 7) ^ (now >> 29)) * 2654435761u);
    }
}

}  // namespace

std::string record_secret() {
    std::string secret;
    for (int i = 0; i < 4; ++i) {
        std::uint32_t word = random_word();
        for (int nibble = 0; nibble < 8; ++nibble, word >>= 4)
            secret += "0123456789abcdef"[word & 0xF];
    }
    return secret;
}

}  // namespace kelvanor::telemetry::scripting::runtime
