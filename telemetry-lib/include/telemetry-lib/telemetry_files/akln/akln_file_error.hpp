#pragma once

#include <string>

namespace kelvanor::telemetry {

// Why an akln file could not be read: the file or its frames (Io), the compact
// decoding (Decode), or building the telemetry file from what was decoded
// (InvalidData). Each carries the held error's own text.
struct AklnFileError {
    enum class Kind { Io, Decode, InvalidData };
    Kind kind = Kind::Io;
    std::string message;

    static AklnFileError io(std::string message) { return {Kind::Io, std::move(message)}; }
    static AklnFileError decode(std::string message) { return {Kind::Decode, std::move(message)}; }
    static AklnFileError invalid_data(std::string message) {
        return {Kind::InvalidData, std::move(message)};
    }

    // "IO error: {}", "Decode error: {}" or "Invalid data: {}".
    std::string text() const;

    friend bool operator==(const AklnFileError&, const AklnFileError&) = default;
};

}  // namespace kelvanor::telemetry
