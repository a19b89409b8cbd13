/*
 * Turns a Pi Toolbox .xls workbook into a telemetry file. read_pi_workbook finds the sheets by
 * name, checks the headings of the outing sheet, has read_pi_workbook_channels build the file from
 * the channel sheet, and last adds the events if there is a sheet for them. Placeholders stand in
 * for the standard channels while the file is built and are detached afterwards. Row numbers in
 * errors count from 1, with the channel sheet's header as row 1.
 */
#include "telemetry-lib/telemetry_files/importers/pi/pi_workbook_reader.hpp"

#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include <fmt/format.h>

#include "pi_workbook_sheets.hpp"
#include "telemetry-lib/telemetry_files/building.hpp"
#include "telemetry_files/importers/importer_columns.hpp"
#include "telemetry_files/importers/importer_text.hpp"
#include "xls_workbook.hpp"

namespace kelvanor::telemetry {
namespace {

// Rows can differ in length, and a cell beyond the end reads as empty text, so callers need no
// bounds checks.
std::string cell_text(const WorkbookRows& rows, std::size_t row, std::size_t column) {
    if (row >= rows.size() || column >= rows[row].size()) {
        return {};
    }
    return rows[row][column].as_text();
}

std::optional<std::size_t> sheet_named(const XlsWorkbook& workbook, std::string_view name) {
    const auto& names = workbook.sheet_names();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace

// Nothing means the sheet lacks the column, the row ends before it, or the cell is blank. A text
// that isn't blank comes back with its outer spaces kept.
std::optional<std::string> event_cell_text(const std::map<std::string, std::size_t>& columns,
                                           const std::vector<WorkbookCell>& row,
                                           const std::string& column_name) {
    auto found = columns.find(column_name);
    if (found == columns.end() || found->second >= row.size()) {
        return std::nullopt;
    }
    std::string text = row[found->second].as_text();
    if (trim_ascii_space(text).empty()) {
        return std::nullopt;
    }
    return text;
}

// The first row names the columns, and each later row that isn't blank must give an event or the
// whole read fails. An empty sheet gives no events and no error.
std::expected<TelemetryEvents, PiError> read_pi_workbook_events(const WorkbookRange& range) {
    const WorkbookRows& event_data = range.rows;
    TelemetryEvents events;
    if (event_data.empty()) {
        return events;
    }
    std::map<std::string, std::size_t> columns;
    for (std::size_t c = 0; c < event_data[0].size(); ++c) {
        std::string header(trim_ascii_space(event_data[0][c].as_text()));
        if (header == "Time" || header == "Name" || header == "Message" || header == "Category" ||
            header == "Source") {
            if (!columns.emplace(header, c).second) {
                return std::unexpected(
                    PiError::invalid_event_sheet("duplicate " + header + " column"));
            }
        }
    }
    // With both found here, columns.at("Time") below can't throw. Message, Category and Source may
    // be absent.
    for (const char* required : {"Time", "Name"}) {
        if (!columns.contains(required)) {
            return std::unexpected(
                PiError::invalid_event_sheet(fmt::format("missing {} column", required)));
        }
    }
    for (std::size_t i = 1; i < event_data.size(); ++i) {
        const std::vector<WorkbookCell>& row = event_data[i];
        // The row's number on the sheet, as the user sees it, counted from 1.
        const std::uint64_t number = std::uint64_t{range.first_row} + i + 1;
        bool blank = true;
        for (const WorkbookCell& cell : row) {
            blank = blank && trim_ascii_space(cell.as_text()).empty();
        }
        if (blank) {
            continue;
        }
        std::size_t time_column = columns.at("Time");
        // A row too short for the column gets a default cell, so one test covers missing and wrong
        // times.
        WorkbookCell time = time_column < row.size() ? row[time_column] : WorkbookCell{};
        if (!time.is_number() || !std::isfinite(time.number())) {
            return std::unexpected(PiError::invalid_event(
                number, "Time is missing or not a finite number: " + time.diagnostic()));
        }
        auto name = event_cell_text(columns, row, "Name");
        if (!name) {
            return std::unexpected(PiError::invalid_event(number, "Name is missing"));
        }
        std::vector<std::string> parts;
        if (auto message = event_cell_text(columns, row, "Message")) {
            parts.push_back(*message);
        }
        // The message stands first without a label; these parts follow with one, such as
        // "Category: Pit", each on a line of its own.
        for (const char* labelled : {"Category", "Source"}) {
            if (auto text = event_cell_text(columns, row, labelled)) {
                parts.push_back(fmt::format("{}: {}", labelled, *text));
            }
        }
        TelemetryEvent event;
        event.id = fmt::format("pi:xls:event:{}", number);
        event.timestamp = time.number();
        event.event_type = *name;
        if (!parts.empty()) {
            std::string text = parts[0];
            for (std::size_t p = 1; p < parts.size(); ++p) {
                text += "\n" + parts[p];
            }
            event.text = std::move(text);
        }
        if (auto inserted = events.insert(event); !inserted) {
            return std::unexpected(PiError::invalid_event(number, inserted.error()));
        }
    }
    return events;
}

// The first row of channel_data holds the names. One column must be Time; another named column
// becomes a channel if it has at least one number and otherwise only finite numbers or empty
// cells.
std::expected<TelemetryFile, PiError> read_pi_workbook_channels(
    const std::string& path, const WorkbookRows& outing_information,
    const WorkbookRows& channel_data) {
    if (channel_data.empty()) {
        return std::unexpected(PiError::missing_time_column());
    }
    const std::vector<WorkbookCell>& header = channel_data[0];
    std::optional<std::size_t> time_column;
    for (std::size_t c = 0; c < header.size(); ++c) {
        if (trim_ascii_space(header[c].as_text()) == "Time") {
            if (time_column) {
                return std::unexpected(PiError::multiple_time_columns());
            }
            time_column = c;
        }
    }
    if (!time_column) {
        return std::unexpected(PiError::missing_time_column());
    }
    const std::size_t rows = channel_data.size() - 1;
    if (rows == 0) {
        return std::unexpected(PiError::no_data_rows());
    }
    std::vector<double> times(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        const std::vector<WorkbookCell>& row = channel_data[i + 1];
        WorkbookCell cell = *time_column < row.size() ? row[*time_column] : WorkbookCell{};
        if (!cell.is_number() || !std::isfinite(cell.number())) {
            // i counts data rows from 0 and the header is row 1, so the first data row is reported
            // as 2.
            return std::unexpected(PiError::invalid_time_value(i + 2, cell.as_text()));
        }
        times[i] = cell.number();
        // Equal neighbours pass. The finite test comes first, since a NaN would slip through this
        // comparison.
        if (i > 0 && times[i] < times[i - 1]) {
            return std::unexpected(PiError::time_not_increasing(i + 2));
        }
    }

    TelemetrySamples samples = samples_for_system("pi-internal", TelemetrySource::Pi);
    std::vector<ChannelName> placeholder_names = samples.mandatory_channel_names.names();
    // Placeholders sized by the row count fill the labelled mandatory channels and come before the
    // sheet's own channels.
    placeholder_names.resize(mandatory_labeled_channel_count);
    samples.channels = placeholder_mandatory_channels(placeholder_names, rows);
    std::set<std::string> taken;
    bool any = false;
    for (std::size_t c = 0; c < header.size(); ++c) {
        std::string name = header[c].as_text();
        if (c == *time_column || name.empty()) {
            continue;
        }
        // The name is claimed before the values are looked at, so two columns of one name are
        // refused even if one holds text.
        if (!taken.insert(name).second) {
            return std::unexpected(PiError::duplicate_channel_name(name));
        }
        // Empty cells keep value 0 and presence 0: 5, empty, 7 gives values 5, 0, 7 and presence
        // 1, 0, 1.
        std::vector<double> values(rows, 0.0);
        std::vector<std::uint8_t> present(rows, 0);
        bool numeric = true;
        bool has_value = false;
        for (std::size_t i = 0; i < rows && numeric; ++i) {
            const std::vector<WorkbookCell>& row = channel_data[i + 1];
            if (c >= row.size() || row[c].kind == WorkbookCell::Kind::Empty) {
                continue;
            }
            // A column with text, dates or non-finite numbers is no channel.
            numeric = row[c].is_number() && std::isfinite(row[c].number());
            if (numeric) {
                values[i] = row[c].number();
                present[i] = 1;
                has_value = true;
            }
        }
        // Such columns are left out without an error; only a sheet with no usable column at all
        // fails.
        if (!numeric || !has_value) {
            continue;
        }
        samples.channels.push_back(
            make_channel("pi", name, CanonicalUnit::None,
                         float_values_with_presence(std::move(values), present)));
        any = true;
    }
    if (!any) {
        return std::unexpected(PiError::no_numeric_columns());
    }
    // Row 0 holds the headings. A repeated key keeps its last value, and row_count, set
    // afterwards, replaces a key of that name.
    for (std::size_t r = 1; r < outing_information.size(); ++r) {
        std::string key = cell_text(outing_information, r, 0);
        if (!key.empty()) {
            samples.metadata[key] = cell_text(outing_information, r, 1);
        }
    }
    samples.metadata["row_count"] = std::to_string(rows);
    samples.display_name = file_name_text(path);
    samples.timestamps = std::move(times);
    auto built = TelemetryFile::from_samples(std::move(samples));
    if (!built) {
        return std::unexpected(PiError::invalid_export(built.error().text()));
    }
    // The user assigns the standard channels and chooses the source units.
    built->detach_labeled_channels();
    built->reset_source_units();
    return std::move(*built);
}

// Has three outcomes: an error when the workbook can't be read or has bad data, an empty optional
// when it isn't a workbook of this kind, and otherwise the file.
std::expected<std::optional<TelemetryFile>, PiError> read_pi_workbook(const std::string& path) {
    auto workbook = XlsWorkbook::open(path);
    if (!workbook) {
        return std::unexpected(PiError::workbook_read(workbook.error()));
    }
    auto outing_sheet = sheet_named(*workbook, "Outing Information");
    auto channel_sheet = sheet_named(*workbook, "Channel Data");
    if (!outing_sheet || !channel_sheet) {
        return std::optional<TelemetryFile>();
    }
    auto outing = workbook->read_sheet(*outing_sheet);
    if (!outing) {
        return std::unexpected(PiError::workbook_read(outing.error()));
    }
    // Sheet names alone don't settle it; the headings must match too. This runs before Channel
    // Data is read, so another kind of workbook is turned away early.
    if (outing->rows.empty() || cell_text(outing->rows, 0, 0) != "Name" ||
        cell_text(outing->rows, 0, 1) != "Value") {
        return std::optional<TelemetryFile>();
    }
    auto channels = workbook->read_sheet(*channel_sheet);
    if (!channels) {
        return std::unexpected(PiError::workbook_read(channels.error()));
    }
    auto file = read_pi_workbook_channels(path, outing->rows, channels->rows);
    if (!file) {
        return std::unexpected(file.error());
    }
    // The event sheet may be absent, but a bad one fails the whole read, even though the channels
    // are already built.
    if (auto event_sheet = sheet_named(*workbook, "Event Data")) {
        auto rows = workbook->read_sheet(*event_sheet);
        if (!rows) {
            return std::unexpected(PiError::workbook_read(rows.error()));
        }
        auto events = read_pi_workbook_events(*rows);
        if (!events) {
            return std::unexpected(events.error());
        }
        file->set_events(std::move(*events));
    }
    return std::optional<TelemetryFile>(std::move(*file));
}

}  // namespace kelvanor::telemetry
