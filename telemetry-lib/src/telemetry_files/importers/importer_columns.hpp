#pragma once

// Small helpers the readers share to turn their columns into channel values.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "telemetry-lib/telemetry_files/building.hpp"
#include "telemetry-lib/telemetry_files/channel_values.hpp"
#include "telemetry-lib/telemetry_files/telemetry_channel.hpp"

namespace kelvanor::telemetry {

// Marks which entries of a column hold a value, bit by bit.
class PresenceBuilder {
  public:
    explicit PresenceBuilder(std::uint64_t length)
        : words_((length + 63) / 64, 0), length_(length) {}
    void set(std::uint64_t index) {
        words_[index / 64] |= std::uint64_t{1} << (index % 64);
        ++count_;
    }
    PresentSamples build() &&;

  private:
    std::vector<std::uint64_t> words_;
    std::uint64_t length_;
    std::uint64_t count_ = 0;
};

// A float column whose finite values are present and whose NaN and infinite
// values are absent.
ChannelValues finite_float_values(std::vector<double> values);

// A float column with an explicit presence flag per entry.
ChannelValues float_values_with_presence(std::vector<double> values,
                                         const std::vector<std::uint8_t>& present);

TelemetryChannel make_channel(std::string system, std::string name, CanonicalUnit unit,
                              ChannelValues values);

// Reader output with every field empty and the standard names of `system`.
TelemetrySamples samples_for_system(std::string_view system, TelemetrySource source);

// The file name without its last extension, when it is valid UTF-8.
std::optional<std::string> file_stem_text(const std::filesystem::path& path);
// The final path component, when it is valid UTF-8.
std::optional<std::string> file_name_text(const std::filesystem::path& path);

}  // namespace kelvanor::telemetry
