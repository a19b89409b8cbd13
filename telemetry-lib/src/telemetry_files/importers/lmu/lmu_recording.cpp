#include "lmu_recording.hpp"

#include <cmath>

#include "lmu_rows.hpp"
#include "telemetry-lib/telemetry_files/importers/importer_helpers.hpp"

namespace kelvanor::telemetry {
namespace {

const char* schema_query =
    "SELECT c.table_name, c.column_name, c.data_type FROM information_schema.columns c JOIN "
    "information_schema.tables t ON t.table_schema = c.table_schema AND t.table_name = "
    "c.table_name WHERE c.table_schema = 'main' AND t.table_type = 'BASE TABLE' ORDER BY "
    "c.table_name, c.ordinal_position";

std::expected<LmuSchema, LmuError> read_schema(DuckDbSession& session) {
    auto rows = session.query(schema_query);
    if (!rows) {
        return std::unexpected(LmuError::database(rows.error()));
    }
    LmuSchema schema;
    while (true) {
        auto more = rows->advance();
        if (!more) {
            return std::unexpected(LmuError::database(more.error()));
        }
        if (!*more) {
            return schema;
        }
        auto table = rows->text(0);
        auto column = rows->text(1);
        auto type = rows->text(2);
        for (auto* field : {&table, &column, &type}) {
            if (!*field) {
                return std::unexpected(LmuError::database(field->error()));
            }
        }
        schema[*table].push_back(make_lmu_column(std::move(*column), *type));
    }
}

std::expected<std::unordered_map<std::string, std::string>, LmuError> read_metadata(
    DuckDbSession& session) {
    auto rows = session.query("SELECT key, value FROM main." + quote_lmu_identifier("metadata"));
    if (!rows) {
        return std::unexpected(LmuError::database(rows.error()));
    }
    std::unordered_map<std::string, std::string> metadata;
    while (true) {
        auto more = rows->advance();
        if (!more) {
            return std::unexpected(LmuError::database(more.error()));
        }
        if (!*more) {
            return metadata;
        }
        auto key = rows->text(0);
        if (!key) {
            return std::unexpected(LmuError::database(key.error()));
        }
        auto value = rows->optional_text(1);
        if (!value) {
            return std::unexpected(LmuError::database(value.error()));
        }
        if (*value) {
            metadata[*key] = std::move(**value);
        }
    }
}

template <typename Row, typename Next>
std::expected<std::vector<Row>, LmuError> read_list(DuckDbSession& session, const std::string& sql,
                                                    Next next) {
    auto rows = session.query(sql);
    if (!rows) {
        return std::unexpected(LmuError::database(rows.error()));
    }
    std::vector<Row> list;
    std::optional<std::string> error;
    while (auto row = next(*rows, error)) {
        list.push_back(std::move(*row));
    }
    if (error) {
        return std::unexpected(LmuError::database(*error));
    }
    return list;
}

const std::vector<LmuColumn>* find_table(const LmuSchema& schema, const std::string& name) {
    auto found = schema.find(name);
    return found == schema.end() ? nullptr : &found->second;
}

bool has_table_named(const std::vector<LmuTable>& tables, const std::string& name) {
    for (const LmuTable& table : tables) {
        if (table.name == name) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::expected<std::optional<LmuTable>, LmuError> read_lmu_table(
    DuckDbSession& session, const std::string& table, const std::string& unit_text,
    const std::vector<LmuColumn>& columns, LmuTimingRequest timing) {
    std::vector<const LmuColumn*> values;
    for (const LmuColumn& column : columns) {
        if (column.kind != LmuColumnKind::Other && is_lmu_value_column_name(column.name)) {
            values.push_back(&column);
        }
    }
    if (values.empty()) {
        return std::optional<LmuTable>();
    }
    std::string select;
    if (timing.timestamped) {
        select = "TRY_CAST(ts AS DOUBLE)";
    }
    for (const LmuColumn* column : values) {
        if (!select.empty()) {
            select += ", ";
        }
        select += "TRY_CAST(" + quote_lmu_identifier(column->name) + " AS " +
                  (column->kind == LmuColumnKind::Float ? "DOUBLE" : "BIGINT") + ")";
    }
    std::string sql = "SELECT " + select + " FROM main." + quote_lmu_identifier(table) +
                      " ORDER BY " + (timing.timestamped ? "ts, rowid" : "rowid");
    auto rows = session.query(sql);
    if (!rows) {
        return std::unexpected(LmuError::database(rows.error()));
    }

    LmuTable result;
    result.name = table;
    std::vector<std::string> column_names;
    for (const LmuColumn* column : values) {
        column_names.push_back(column->name);
    }
    std::vector<std::string> names = lmu_channel_names(table, column_names);
    for (std::size_t i = 0; i < values.size(); ++i) {
        LmuChannel channel;
        channel.name = names[i];
        channel.unit = LmuUnit::from_text(unit_text, values[i]->is_boolean);
        channel.is_float = values[i]->kind == LmuColumnKind::Float;
        result.channels.push_back(std::move(channel));
    }
    std::vector<double> times;
    const std::size_t first_value = timing.timestamped ? 1 : 0;
    while (true) {
        auto size = rows->next_chunk();
        if (!size) {
            return std::unexpected(LmuError::database(size.error()));
        }
        if (*size == 0) {
            break;
        }
        std::vector<std::uint8_t> keep(*size, 1);
        if (timing.timestamped) {
            const double* ts = rows->chunk_doubles(0);
            const std::uint64_t* valid = rows->chunk_validity(0);
            for (std::size_t r = 0; r < *size; ++r) {
                if (!duckdb_row_valid(valid, r) || !std::isfinite(ts[r])) {
                    keep[r] = 0;  // a row without a usable time is dropped whole
                } else {
                    times.push_back(ts[r]);
                }
            }
        }
        for (std::size_t i = 0; i < values.size(); ++i) {
            LmuChannel& channel = result.channels[i];
            const std::uint64_t* valid = rows->chunk_validity(first_value + i);
            if (channel.is_float) {
                const double* data = rows->chunk_doubles(first_value + i);
                for (std::size_t r = 0; r < *size; ++r) {
                    if (!keep[r]) {
                        continue;
                    }
                    bool present = duckdb_row_valid(valid, r) && std::isfinite(data[r]);
                    channel.floats.push_back(present ? data[r] : 0.0);
                    channel.present.push_back(present ? 1 : 0);
                }
            } else {
                const std::int64_t* data = rows->chunk_int64s(first_value + i);
                for (std::size_t r = 0; r < *size; ++r) {
                    if (!keep[r]) {
                        continue;
                    }
                    bool present = duckdb_row_valid(valid, r);
                    channel.integers.push_back(present ? data[r] : 0);
                    channel.present.push_back(present ? 1 : 0);
                }
            }
        }
    }
    if (timing.timestamped) {
        result.timing = LmuTimestamped{std::move(times)};
    } else {
        result.timing = LmuSampled{lmu_stride(timing.frequency), timing.frequency};
    }
    return std::optional<LmuTable>(std::move(result));
}

std::expected<LmuRecording, LmuError> read_lmu_recording(const std::string& path) {
    // Read-only, no extensions, nothing outside the database file.
    auto session = DuckDbSession::open(path, {{"access_mode", "READ_ONLY"},
                                              {"autoinstall_known_extensions", "false"},
                                              {"autoload_known_extensions", "false"},
                                              {"enable_external_access", "false"}});
    if (!session) {
        if (session.error().find("Could not set lock") != std::string::npos) {
            return std::unexpected(LmuError::file_still_open());
        }
        return std::unexpected(LmuError::database(session.error()));
    }
    auto schema = read_schema(*session);
    if (!schema) {
        return std::unexpected(schema.error());
    }
    for (const char* required : {"channelsList", "eventsList", "metadata"}) {
        if (schema->find(required) == schema->end()) {
            return std::unexpected(LmuError::not_lmu_file());
        }
    }
    LmuRecording recording;
    auto metadata = read_metadata(*session);
    if (!metadata) {
        return std::unexpected(metadata.error());
    }
    recording.metadata = std::move(*metadata);

    auto channels =
        read_list<LmuChannelRow>(*session,
                                 "SELECT channelName, frequency, unit FROM main." +
                                     quote_lmu_identifier("channelsList") + " ORDER BY channelName",
                                 next_lmu_channel_row);
    if (!channels) {
        return std::unexpected(channels.error());
    }
    for (const LmuChannelRow& row : *channels) {
        const std::vector<LmuColumn>* columns = find_table(*schema, row.channel_name);
        if (columns == nullptr || !row.frequency || *row.frequency < 1 || *row.frequency > 400) {
            continue;
        }
        auto table = read_lmu_table(*session, row.channel_name, row.unit.value_or(""), *columns,
                                    {false, *row.frequency});
        if (!table) {
            return std::unexpected(table.error());
        }
        if (*table) {
            recording.tables.push_back(std::move(**table));
        }
    }

    auto events = read_list<LmuEventRow>(
        *session, lmu_event_list_query(quote_lmu_identifier("eventsList")), next_lmu_event_row);
    if (!events) {
        return std::unexpected(events.error());
    }
    for (const LmuEventRow& row : *events) {
        const std::vector<LmuColumn>* columns = find_table(*schema, row.event_name);
        if (columns == nullptr || has_table_named(recording.tables, row.event_name)) {
            continue;
        }
        bool has_ts = false;
        for (const LmuColumn& column : *columns) {
            has_ts = has_ts || column.name == "ts";
        }
        if (!has_ts) {
            continue;
        }
        auto table =
            read_lmu_table(*session, row.event_name, row.unit.value_or(""), *columns, {true, 400});
        if (!table) {
            return std::unexpected(table.error());
        }
        if (*table) {
            recording.tables.push_back(std::move(**table));
        }
    }
    return recording;
}

}  // namespace kelvanor::telemetry
