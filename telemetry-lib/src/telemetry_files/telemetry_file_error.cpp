/*
 * Builds the error values reported for telemetry and track files and turns them into messages. For
 * VBO errors, named constructors set a kind together with the fields its message needs, and text()
 * switches on that kind to read them back. TelemetryFileError wraps one reader's error behind a
 * shared pointer to const and puts a format prefix before the inner message, so a VBO error of
 * kind Io with the message "disk full" reads "VBO error: IO error: disk full".
 */
#include "telemetry-lib/telemetry_files/telemetry_file_error.hpp"

#include <fmt/format.h>

namespace kelvanor::telemetry {
namespace {

// A text in double quotation marks, a quotation mark or backslash inside it
// preceded by a backslash.
std::string in_quotes(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        // Just these two characters are escaped. Line breaks and other control characters pass
        // through unchanged.
        if (c == '"' || c == '\\') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// ["a", "b"]: each name quoted, a comma and a space between them.
std::string quoted_list(const std::vector<std::string>& names) {
    std::string out = "[";
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The separator goes before each name except the first, so an empty list gives [] and a
        // single name gets no comma.
        if (i > 0) {
            out += ", ";
        }
        out += in_quotes(names[i]);
    }
    return out + "]";
}

}  // namespace

// The names are taken by value and moved in, so a caller that passes a temporary avoids copying
// the list. text() prints them in the order given here.
VboError VboError::missing_required_columns(std::vector<std::string> columns) {
    VboError error;
    error.kind = Kind::MissingRequiredColumns;
    error.columns = std::move(columns);
    return error;
}

// Carries the kind alone, since the message for it is fixed text.
VboError VboError::extra_channel_mismatch() {
    VboError error;
    error.kind = Kind::ExtraChannelMismatch;
    return error;
}
// detail appears in the message for Io and MissingRequiredChannel. The other kinds have fixed
// wording, so anything stored in detail is left out there.
std::string IbtError::text() const {
    switch (kind) {
        case Kind::Io:
            return "IO error: " + detail;
        case Kind::MissingRequiredChannel:
            return "Missing required channel: " + detail;
        case Kind::NoDataSamples:
            return "No data samples found in file";
        case Kind::InvalidGpsData:
            return "Invalid GPS data";
        case Kind::InvalidHeaderData:
            return "Invalid header data";
    }
    // Reached when kind matches none of the cases above. Without it, control would run off the end
    // of a function that returns a value, which is undefined behaviour.
    return {};
}

// Both parameters have the same type, so swapped arguments still compile. The order decides the
// message: (3, 5) reads "Units count (3) doesn't match extra channels count (5)".
VboError VboError::units_count_mismatch(std::uint64_t units, std::uint64_t channels) {
    VboError error;
    error.kind = Kind::UnitsCountMismatch;
    error.units = units;
    error.channels = channels;
    return error;
}

// The text that failed to parse comes first and the column name second. Both are strings, so the
// compiler can't catch a swap.
VboError VboError::invalid_number(std::string value, std::string column) {
    VboError error;
    error.kind = Kind::InvalidNumber;
    error.value = std::move(value);
    error.column = std::move(column);
    return error;
}

VboError VboError::missing_data_token(std::string column) {
    VboError error;
    error.kind = Kind::MissingDataToken;
    error.column = std::move(column);
    return error;
}

// The offending text is kept exactly as received, and the message quotes it next to the expected
// pattern.
VboError VboError::invalid_time_format(std::string value) {
    VboError error;
    error.kind = Kind::InvalidTimeFormat;
    error.value = std::move(value);
    return error;
}

VboError VboError::no_column_names_section() {
    VboError error;
    error.kind = Kind::NoColumnNamesSection;
    return error;
}

VboError VboError::io(std::string message) {
    VboError error;
    error.kind = Kind::Io;
    error.message = std::move(message);
    return error;
}

VboError VboError::invalid_file_format(std::string message) {
    VboError error;
    error.kind = Kind::InvalidFileFormat;
    error.message = std::move(message);
    return error;
}

// Reads for each kind the fields that its named constructor filled. A new kind therefore needs a
// constructor that sets its fields and a case here that prints them.
std::string VboError::text() const {
    switch (kind) {
        case Kind::MissingRequiredColumns:
            return "Missing required columns: " + quoted_list(columns);
        case Kind::UnitsCountMismatch:
            return fmt::format("Units count ({}) doesn't match extra channels count ({})", units,
                               channels);
        case Kind::InvalidNumber:
            return fmt::format("Failed to parse numeric value '{}' for column '{}'", value, column);
        case Kind::MissingDataToken:
            return fmt::format("Missing data token for column '{}'", column);
        case Kind::InvalidTimeFormat:
            return fmt::format("Invalid time format '{}' (expected HHMMSS.sss)", value);
        case Kind::NoColumnNamesSection:
            return "No [column names] section found in VBO file";
        case Kind::ExtraChannelMismatch:
            return "Mismatch between extra channel indices and metadata";
        case Kind::Io:
            return "IO error: " + message;
        case Kind::InvalidFileFormat:
            return "Invalid file format: " + message;
    }
    return {};
}

// detail is shown for IoError and InvalidInput and dropped for the other two kinds.
std::string NativeFileError::text() const {
    switch (kind) {
        case Kind::IoError:
            return "IO Error: " + detail;
        case Kind::InvalidFileFormat:
            return "Invalid file format";
        case Kind::InvalidInput:
            return "Invalid input: " + detail;
        case Kind::InvalidPath:
            return "Invalid Path";
    }
    return {};
}

// Adds the closing full stop itself, so reason should come without one. The version number is left
// out of this text and can be seen through debug_text().
std::string TrackFileError::text() const {
    if (kind == Kind::NewerVersion) {
        return "This track was saved by a newer version of Kelvanor. Update Kelvanor to open it.";
    }
    return "The track file is damaged: " + reason + ".";
}

// Compact form that keeps the stored value: version 4 gives NewerVersion(4), and a reason of bad
// "x" gives Damaged("bad \"x\"").
std::string TrackFileError::debug_text() const {
    if (kind == Kind::NewerVersion) {
        return fmt::format("NewerVersion({})", version);
    }
    return "Damaged(" + in_quotes(reason) + ")";
}

std::string ExtendError::text() const {
    switch (kind) {
        case Kind::MissingChannel:
            return fmt::format("Missing channel in file {}: {}", file, channel.to_string());
        case Kind::TypeMismatch:
            return fmt::format("Type missmatch in channel {}", channel.to_string());
        case Kind::MandatoryNamesMismatch:
            return "Mandatory channel names do not match";
        case Kind::NoVideo:
            return fmt::format("File {} doesn't have video", file);
        case Kind::StartsBeforeEnd:
            return fmt::format("File {}, starts before the file it would extend ends", file);
    }
    return {};
}

// Sets the kind and the matching pointer together, because text() picks the pointer to read by
// kind. The inner error is const, so no holder of the pointer can change it for the others.
TelemetryFileError TelemetryFileError::ibt(IbtError error) {
    TelemetryFileError wrapped(Kind::Ibt);
    wrapped.ibt_ = std::make_shared<const IbtError>(std::move(error));
    return wrapped;
}

TelemetryFileError TelemetryFileError::vbo(VboError error) {
    TelemetryFileError wrapped(Kind::Vbo);
    wrapped.vbo_ = std::make_shared<const VboError>(std::move(error));
    return wrapped;
}

TelemetryFileError TelemetryFileError::native(NativeFileError error) {
    TelemetryFileError wrapped(Kind::Native);
    wrapped.native_ = std::make_shared<const NativeFileError>(std::move(error));
    return wrapped;
}

// The kind isn't checked against the error. text() reads reader_ for Akln, Pi, Csv and Lmu only,
// so with Ibt, Vbo or Native the message would end after the prefix.
TelemetryFileError TelemetryFileError::wrapping(Kind kind,
                                                std::shared_ptr<const ReaderError> error) {
    TelemetryFileError wrapped(kind);
    wrapped.reader_ = std::move(error);
    return wrapped;
}

std::string TelemetryFileError::text() const {
    // A null reader_ yields an empty string, so the message is just the prefix instead of a null
    // dereference. The three typed pointers get the same check in their cases.
    const auto inner = [this]() { return reader_ ? reader_->text() : std::string(); };
    switch (kind_) {
        case Kind::NotMatchingAnyFileType:
            return "Not matching any file type";
        case Kind::Ibt:
            return "IBT error: " + (ibt_ ? ibt_->text() : std::string());
        case Kind::Vbo:
            return "VBO error: " + (vbo_ ? vbo_->text() : std::string());
        case Kind::Native:
            return "KLN error: " + (native_ ? native_->text() : std::string());
        case Kind::Akln:
            return "AKLN error: " + inner();
        case Kind::Pi:
            return "PI error: " + inner();
        case Kind::Csv:
            return "CSV error: " + inner();
        case Kind::Lmu:
            return "LMU error: " + inner();
        case Kind::FileNotFound:
            return "File not found";
    }
    return {};
}

}  // namespace kelvanor::telemetry
