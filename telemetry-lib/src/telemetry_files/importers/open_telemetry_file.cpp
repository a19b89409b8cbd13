/*
 * Chooses the reader for a telemetry file and brings every reader's outcome into one result type.
 * Two extensions are settled first, then the content is probed for the native and Pi text formats,
 * and only then do the remaining extensions decide. The order matters, because the first match
 * returns and no later reader is tried when the chosen one fails.
 */
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"

#include <sys/stat.h>

#include <memory>

#include "telemetry-lib/telemetry_files/akln/akln_file_reader.hpp"
#include "telemetry-lib/telemetry_files/csv/csv_reader.hpp"
#include "telemetry-lib/telemetry_files/importers/ibt/ibt_reader.hpp"
#include "telemetry-lib/telemetry_files/importers/lmu/lmu_reader.hpp"
#include "telemetry-lib/telemetry_files/importers/pi/pi_text_reader.hpp"
#include "telemetry-lib/telemetry_files/importers/pi/pi_workbook_reader.hpp"
#include "telemetry-lib/telemetry_files/importers/vbo/vbo_reader.hpp"
#include "telemetry-lib/telemetry_files/kind_detection.hpp"
#include "telemetry-lib/telemetry_files/kln/native_file.hpp"

namespace kelvanor::telemetry {
namespace {

using Result = std::expected<TelemetryFile, TelemetryFileError>;
using Kind = TelemetryFileError::Kind;

// The error keeps its own type inside the shared box, while the kind tells which reader it came
// from.
template <typename Error>
TelemetryFileError wrapped(Kind kind, Error error) {
    return TelemetryFileError::wrapping(
        kind, std::make_shared<const TypedReaderError<Error>>(std::move(error)));
}

// Runs a reader whose error the dispatcher carries as a boxed reader error.
template <typename Read>
Result boxed(Kind kind, Read read) {
    // The reader's result has another error type than the dispatcher's, so value and error are
    // each moved across by hand.
    auto file = read();
    if (!file) {
        return std::unexpected(wrapped(kind, std::move(file.error())));
    }
    return std::move(*file);
}

Result native(const std::filesystem::path& path) {
    auto file = read_native_file(path);
    if (!file) {
        return std::unexpected(TelemetryFileError::native(std::move(file.error())));
    }
    return std::move(*file);
}

}  // namespace

Result open_telemetry_file(const std::filesystem::path& path) {
    struct stat info {};
    // Any failure of stat is reported as a missing file, also one caused by permissions. Success
    // shows only that something exists at the path.
    if (::stat(path.c_str(), &info) != 0) {
        return std::unexpected(TelemetryFileError::file_not_found());
    }
    const std::string text_path = path.string();
    const std::string extension = lowercase_extension(path);

    // Containers that cannot be sniffed cheaply go by extension alone.
    if (extension == "xls") {
        auto workbook = read_pi_workbook(text_path);
        if (!workbook) {
            return std::unexpected(wrapped(Kind::Pi, std::move(workbook.error())));
        }
        // The workbook reader has three outcomes: an error, a file, or an empty optional, which is
        // reported as an unknown file type and not as a Pi error.
        if (!*workbook) {
            return std::unexpected(TelemetryFileError::not_matching_any_file_type());
        }
        return std::move(**workbook);
    }
    if (extension == "duckdb") {
        return boxed(Kind::Lmu, [&] { return read_lmu_database(text_path); });
    }

    // Content wins over the extension; a probe that cannot read the file is no answer.
    if (auto is_native = probe_native_file(path); is_native && *is_native) {
        return native(path);
    }
    if (auto is_pi = probe_pi_file(text_path); is_pi && *is_pi) {
        return boxed(Kind::Pi, [&] { return read_pi_text_file(text_path); });
    }

    if (extension == "ibt") {
        auto file = read_ibt_file(text_path);
        if (!file) {
            return std::unexpected(TelemetryFileError::ibt(std::move(file.error())));
        }
        return std::move(*file);
    }
    if (extension == "vbo") {
        auto file = read_vbo_file_checked(text_path);
        if (!file) {
            return std::unexpected(TelemetryFileError::vbo(std::move(file.error())));
        }
        return std::move(*file);
    }
    if (extension == "csv") {
        return boxed(Kind::Csv, [&] { return read_csv_file(path); });
    }
    // Reached only when the native probe did not recognise the file. Reading it anyway returns the
    // native reader's own error, which says more than an unknown file type would.
    if (extension == "kln" || extension == "xkln") {
        return native(path);
    }
    if (extension == "akln") {
        return boxed(Kind::Akln, [&] { return read_akln_file(text_path); });
    }
    return std::unexpected(TelemetryFileError::not_matching_any_file_type());
}

}  // namespace kelvanor::telemetry
