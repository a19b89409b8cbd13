/*
 * Builds a telemetry file from a CSV file's columns. Placeholder mandatory channels, made for the
 * same row count, come first and the CSV's own channels follow; the whole set then goes through
 * `TelemetryFile::from_samples`. A failure while reading the columns or building the file comes
 * back as a `CsvError`.
 */
#include "telemetry-lib/telemetry_files/csv/csv_reader.hpp"

#include "telemetry_files/csv/csv_columns.hpp"

namespace kelvanor::telemetry {
namespace {

constexpr const char* placeholder_system = "csv-internal";

}  // namespace

std::expected<TelemetryFile, CsvError> read_csv_file(const std::filesystem::path& path) {
    auto columns = csv::read_csv_columns_from_file(path);
    if (!columns) {
        return std::unexpected(columns.error());
    }
    const MandatoryChannelNames names = MandatoryChannelNames::for_system(placeholder_system);
    std::vector<TelemetryChannel> channels = placeholder_mandatory_channels(
        {names.speed(), names.heading(), names.latitude(), names.longitude(), names.distance()},
        columns->rows);
    channels.reserve(channels.size() + columns->channels.size());
    for (csv::CsvChannelColumn& column : columns->channels) {
        // The row count goes along because the bitmap comes in 64-bit words and cannot tell by
        // itself where the last row ends.
        PresentSamples present =
            PresentSamples::from_bitmap(std::move(column.presence), columns->rows);
        channels.push_back(
            {ChannelValues::float_column(std::move(column.values), std::move(present)),
             ChannelName("csv", std::move(column.name)), column.unit});
    }
    // Members are filled by position, so this order must follow the declaration. `names` is the
    // same set that named the placeholders above.
    TelemetrySamples samples{std::move(columns->display_name),
                             std::nullopt,
                             std::move(columns->timestamps),
                             std::move(channels),
                             names,
                             {},
                             std::nullopt,
                             std::nullopt,
                             {{"row_count", std::to_string(columns->rows)}},
                             false,
                             TelemetrySource::Csv};
    auto file = TelemetryFile::from_samples(std::move(samples));
    if (!file) {
        // The columns were checked above; a refusal here means damaged input
        // that the checks did not cover.
        return std::unexpected(CsvError::parse(file.error().text()));
    }
    file->detach_labeled_channels();
    // The move hands the file over to the returned `expected` instead of copying it.
    return std::move(*file);
}

}  // namespace kelvanor::telemetry
