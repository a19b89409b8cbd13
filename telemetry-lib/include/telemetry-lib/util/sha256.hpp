#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace kelvanor::telemetry {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Incremental SHA-256. A digest can be taken at any point without ending the
// hash: more data may follow.
class Sha256 {
  public:
    Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    ~Sha256();

    void update(std::span<const std::uint8_t> bytes);
    void update(std::string_view bytes);

    // Digest of everything given so far, taken from a copy of the state.
    Sha256Digest digest() const;

    // The OpenSSL state, defined in the implementation.
    struct State;

  private:
    std::unique_ptr<State> state_;
};

Sha256Digest sha256(std::span<const std::uint8_t> bytes);
Sha256Digest sha256(std::string_view bytes);

// Lower-case hexadecimal text of a digest (64 characters).
std::string to_hex(const Sha256Digest& digest);

}  // namespace kelvanor::telemetry
