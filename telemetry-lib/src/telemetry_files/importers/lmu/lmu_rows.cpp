/*
 * Reads the channel and event lists from a database cursor one row at a time, and moves metadata
 * entries between maps. Both row readers pass a mapping lambda to one shared helper, which
 * advances the cursor and then maps the row it stands on, so a caller loops until it gets nothing
 * and then looks at `error`.
 */
#include "lmu_rows.hpp"

#include "duckdb_session.hpp"

namespace kelvanor::telemetry {
namespace {

// `error` is written on a failure and not cleared otherwise, so it must be empty at the start for
// the end of the rows to be told from a failure.
template <typename Row, typename Map>
std::optional<Row> next_row(DuckDbCursor& rows, std::optional<std::string>& error, Map map) {
    auto advanced = rows.advance();
    if (!advanced) {
        error = advanced.error();
        return std::nullopt;
    }
    if (!*advanced) {
        return std::nullopt;
    }
    auto row = map();
    if (!row) {
        error = row.error();
        return std::nullopt;
    }
    return std::move(*row);
}

}  // namespace

std::optional<LmuChannelRow> next_lmu_channel_row(DuckDbCursor& rows,
                                                  std::optional<std::string>& error) {
    // Columns are read by position: the query must select name, frequency and unit in this order.
    return next_row<LmuChannelRow>(rows, error, [&]() -> std::expected<LmuChannelRow, std::string> {
        auto name = rows.text(0);
        if (!name) {
            return std::unexpected(name.error());
        }
        auto frequency = rows.optional_int64(1);
        if (!frequency) {
            return std::unexpected(frequency.error());
        }
        auto unit = rows.optional_text(2);
        if (!unit) {
            return std::unexpected(unit.error());
        }
        return LmuChannelRow{std::move(*name), *frequency, std::move(*unit)};
    });
}

std::optional<LmuEventRow> next_lmu_event_row(DuckDbCursor& rows,
                                              std::optional<std::string>& error) {
    return next_row<LmuEventRow>(rows, error, [&]() -> std::expected<LmuEventRow, std::string> {
        auto name = rows.text(0);
        if (!name) {
            return std::unexpected(name.error());
        }
        auto unit = rows.optional_text(1);
        if (!unit) {
            return std::unexpected(unit.error());
        }
        return LmuEventRow{std::move(*name), std::move(*unit)};
    });
}

void copy_lmu_metadata(std::map<std::string, std::string>& target,
                       std::unordered_map<std::string, std::string>& source) {
    for (auto& [key, value] : source) {
        if (key == "CarSetup" || key == "SteamID") {
            continue;
        }
        target[key] = std::move(value);
    }
    // This also drops the two skipped entries.
    source.clear();
}

}  // namespace kelvanor::telemetry
