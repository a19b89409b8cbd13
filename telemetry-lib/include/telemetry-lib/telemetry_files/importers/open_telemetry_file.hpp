#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file_error.hpp"

namespace kelvanor::telemetry {

// A reader's own typed error carried inside TelemetryFileError; callers that
// need the typed value cast the carried ReaderError to this type.
template <typename Error>
class TypedReaderError final : public ReaderError {
  public:
    explicit TypedReaderError(Error error) : error_(std::move(error)) {}
    std::string text() const override { return error_.text(); }
    const Error& error() const { return error_; }

  private:
    Error error_;
};

// Opens a telemetry file with the reader its extension and content select:
// spreadsheets (xls) and databases (duckdb) by extension, then native files
// and Pi Toolbox text exports by their first bytes, then ibt, vbo, csv, kln,
// xkln and akln by extension. Every call reads the file again.
std::expected<TelemetryFile, TelemetryFileError> open_telemetry_file(
    const std::filesystem::path& path);

}  // namespace kelvanor::telemetry
