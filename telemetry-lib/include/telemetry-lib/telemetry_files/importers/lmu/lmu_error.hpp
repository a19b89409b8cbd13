#pragma once

#include <string>

namespace kelvanor::telemetry {

// Why an LMU telemetry database could not be read.
struct LmuError {
    enum class Kind { Database, FileStillOpen, NotLmuFile, MissingChannel, NoDataSamples };
    Kind kind = Kind::Database;
    std::string message;  // the engine's text for Database, the channel for MissingChannel

    static LmuError database(std::string text) { return {Kind::Database, std::move(text)}; }
    static LmuError file_still_open() { return {Kind::FileStillOpen, {}}; }
    static LmuError not_lmu_file() { return {Kind::NotLmuFile, {}}; }
    static LmuError missing_channel(std::string name) {
        return {Kind::MissingChannel, std::move(name)};
    }
    static LmuError no_data_samples() { return {Kind::NoDataSamples, {}}; }

    std::string text() const;

    friend bool operator==(const LmuError&, const LmuError&) = default;
};

}  // namespace kelvanor::telemetry
