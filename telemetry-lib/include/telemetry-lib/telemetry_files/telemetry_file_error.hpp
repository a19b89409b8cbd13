#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "telemetry-lib/telemetry_files/channel_name.hpp"

namespace kelvanor::telemetry {

// The errors shown when a telemetry file cannot be opened, extended or read.
// Each has a text form (what the user sees); the wording is fixed.

// The IBT reader's error.
struct IbtError {
    enum class Kind : std::uint8_t {
        Io,                      // "IO error: {}"
        MissingRequiredChannel,  // "Missing required channel: {}"
        NoDataSamples,           // "No data samples found in file"
        InvalidGpsData,          // "Invalid GPS data"
        InvalidHeaderData,       // "Invalid header data"
    };
    Kind kind = Kind::InvalidHeaderData;
    std::string
        detail;  // the system's error text for Io, the channel name for MissingRequiredChannel

    static IbtError io(std::string system_text) { return {Kind::Io, std::move(system_text)}; }
    static IbtError missing_required_channel(std::string name) {
        return {Kind::MissingRequiredChannel, std::move(name)};
    }
    static IbtError no_data_samples() { return {Kind::NoDataSamples, {}}; }
    static IbtError invalid_gps_data() { return {Kind::InvalidGpsData, {}}; }
    static IbtError invalid_header_data() { return {Kind::InvalidHeaderData, {}}; }

    std::string text() const;
    friend bool operator==(const IbtError&, const IbtError&) = default;
};

// The VBO reader's error.
struct VboError {
    enum class Kind : std::uint8_t {
        MissingRequiredColumns,  // "Missing required columns: [\"a\", \"b\"]"
        UnitsCountMismatch,      // "Units count ({}) doesn't match extra channels count ({})"
        InvalidNumber,           // "Failed to parse numeric value '{}' for column '{}'"
        MissingDataToken,        // "Missing data token for column '{}'"
        InvalidTimeFormat,       // "Invalid time format '{}' (expected HHMMSS.sss)"
        NoColumnNamesSection,    // "No [column names] section found in VBO file"
        ExtraChannelMismatch,    // "Mismatch between extra channel indices and metadata"
        Io,                      // "IO error: {}"
        InvalidFileFormat,       // "Invalid file format: {}"
    };
    Kind kind = Kind::InvalidFileFormat;
    std::vector<std::string> columns;  // MissingRequiredColumns
    std::uint64_t units = 0;           // UnitsCountMismatch
    std::uint64_t channels = 0;        // UnitsCountMismatch
    std::string value;                 // InvalidNumber, InvalidTimeFormat
    std::string column;                // InvalidNumber, MissingDataToken
    std::string message;               // Io, InvalidFileFormat

    static VboError missing_required_columns(std::vector<std::string> columns);
    static VboError extra_channel_mismatch();
    static VboError units_count_mismatch(std::uint64_t units, std::uint64_t channels);
    static VboError invalid_number(std::string value, std::string column);
    static VboError missing_data_token(std::string column);
    static VboError invalid_time_format(std::string value);
    static VboError no_column_names_section();
    static VboError io(std::string message);
    static VboError invalid_file_format(std::string message);

    std::string text() const;
    friend bool operator==(const VboError&, const VboError&) = default;
};

// The native kln / xkln reader's and writer's error.
struct NativeFileError {
    enum class Kind : std::uint8_t {
        IoError,            // "IO Error: {}"
        InvalidFileFormat,  // "Invalid file format"
        InvalidInput,       // "Invalid input: {}"
        InvalidPath,        // "Invalid Path"
    };
    Kind kind = Kind::InvalidFileFormat;
    std::string detail;  // the system's error text for IoError, the message for InvalidInput

    static NativeFileError io_error(std::string system_text) {
        return {Kind::IoError, std::move(system_text)};
    }
    static NativeFileError invalid_file_format() { return {Kind::InvalidFileFormat, {}}; }
    static NativeFileError invalid_input(std::string message) {
        return {Kind::InvalidInput, std::move(message)};
    }
    static NativeFileError invalid_path() { return {Kind::InvalidPath, {}}; }

    std::string text() const;
    friend bool operator==(const NativeFileError&, const NativeFileError&) = default;
};

// The track file reader's error.
struct TrackFileError {
    enum class Kind : std::uint8_t { NewerVersion, Damaged };
    Kind kind = Kind::Damaged;
    std::uint64_t version = 0;  // NewerVersion: the format version read
    std::string reason;         // Damaged: a short phrase such as "it ends early"

    static TrackFileError newer_version(std::uint64_t version) {
        return {Kind::NewerVersion, version, {}};
    }
    static TrackFileError damaged(std::string reason) {
        return {Kind::Damaged, 0, std::move(reason)};
    }

    std::string text() const;
    // For the log: "NewerVersion(3)" or "Damaged(\"it ends early\")".
    std::string debug_text() const;
    friend bool operator==(const TrackFileError&, const TrackFileError&) = default;
};

// Why one file cannot be appended to another.
struct ExtendError {
    enum class Kind : std::uint8_t {
        MissingChannel,          // "Missing channel in file {}: {}"
        TypeMismatch,            // "Type missmatch in channel {}"
        MandatoryNamesMismatch,  // "Mandatory channel names do not match"
        NoVideo,                 // "File {} doesn't have video"
        StartsBeforeEnd,         // "File {}, starts before the file it would extend ends"
    };
    Kind kind = Kind::MandatoryNamesMismatch;
    std::string file;
    ChannelName channel;

    static ExtendError missing_channel(std::string file, ChannelName channel) {
        return {Kind::MissingChannel, std::move(file), std::move(channel)};
    }
    static ExtendError type_mismatch(ChannelName channel) {
        return {Kind::TypeMismatch, {}, std::move(channel)};
    }
    static ExtendError mandatory_names_mismatch() { return {Kind::MandatoryNamesMismatch, {}, {}}; }
    static ExtendError no_video(std::string file) { return {Kind::NoVideo, std::move(file), {}}; }
    static ExtendError starts_before_end(std::string file) {
        return {Kind::StartsBeforeEnd, std::move(file), {}};
    }

    std::string text() const;
    friend bool operator==(const ExtendError&, const ExtendError&) = default;
};

// The error of another reader carried inside TelemetryFileError without this
// library depending on that reader: the CSV, akln, PI and LMU readers wrap their
// own typed errors by implementing this interface (or by ReaderErrorText).
class ReaderError {
  public:
    virtual ~ReaderError() = default;
    // The reader's own text form, shown after the wrapping prefix unchanged.
    virtual std::string text() const = 0;
};

// A reader error known only by its text.
class ReaderErrorText final : public ReaderError {
  public:
    explicit ReaderErrorText(std::string text) : text_(std::move(text)) {}
    std::string text() const override { return text_; }

  private:
    std::string text_;
};

// Why a telemetry file could not be opened: no reader fits, no file, or the
// error of the reader that failed.
class TelemetryFileError {
  public:
    enum class Kind : std::uint8_t {
        NotMatchingAnyFileType,  // "Not matching any file type"
        Ibt,                     // "IBT error: {}"
        Vbo,                     // "VBO error: {}"
        Native,                  // "KLN error: {}"
        Akln,                    // "AKLN error: {}"
        Pi,                      // "PI error: {}"
        Csv,                     // "CSV error: {}"
        Lmu,                     // "LMU error: {}"
        FileNotFound,            // "File not found"
    };

    static TelemetryFileError not_matching_any_file_type() {
        return TelemetryFileError(Kind::NotMatchingAnyFileType);
    }
    static TelemetryFileError file_not_found() { return TelemetryFileError(Kind::FileNotFound); }
    static TelemetryFileError ibt(IbtError error);
    static TelemetryFileError vbo(VboError error);
    static TelemetryFileError native(NativeFileError error);
    // Kinds Akln, Pi, Csv and Lmu carry the reader's own error value.
    static TelemetryFileError wrapping(Kind kind, std::shared_ptr<const ReaderError> error);

    Kind kind() const { return kind_; }
    // The carried reader error of kinds Akln, Pi, Csv and Lmu.
    const ReaderError* reader_error() const { return reader_.get(); }

    // The prefix of the kind, then the inner error's own text.
    std::string text() const;

  private:
    explicit TelemetryFileError(Kind kind) : kind_(kind) {}

    Kind kind_;
    std::shared_ptr<const IbtError> ibt_;
    std::shared_ptr<const VboError> vbo_;
    std::shared_ptr<const NativeFileError> native_;
    std::shared_ptr<const ReaderError> reader_;
};

}  // namespace kelvanor::telemetry
