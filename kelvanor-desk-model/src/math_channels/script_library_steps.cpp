/*
 * Separate stateless helpers for the script library: they select visible rows, derive hyphenated
 * names from channel names, pull the first summary out of analysis responses and pair request
 * batches with their workers.
 */
#include "kelvanor-desk-model/math_channels/script_library_steps.hpp"

#include <QList>
#include <QString>
#include <QStringList>

#include "telemetry-lib/telemetry_files/internal_failure.hpp"

namespace kelvanor::desk {

using application::Json;

namespace {

// Null, a non-object and an absent key all give null, so lookups can be chained without checks
// between them. The result points into the document and lives no longer than it.
const Json* step(const Json* value, const char* key) {
    if (value == nullptr || !value->is_object())
        return nullptr;
    const auto found = value->find(key);
    return found == value->end() ? nullptr : &*found;
}

const Json* first_element(const Json* value) {
    if (value == nullptr || !value->is_array() || value->empty())
        return nullptr;
    return &value->front();
}

}  // namespace

// Each row holds its position in the filtered list, the entry found there and a pointer to its
// usage, or null. The pointers lead into state.usage, so the rows must not outlive it.
std::vector<LibraryRowEntry> library_row_entries(const LibraryListState& state, std::size_t first,
                                                 std::size_t count) {
    std::vector<LibraryRowEntry> rows;
    for (std::size_t i = first; i < first + count && i < state.filtered.size(); ++i) {
        const std::size_t entry = state.filtered[i];
        const auto usage = state.usage.find(entry);
        rows.push_back({i, entry, usage == state.usage.end() ? nullptr : &usage->second});
    }
    return rows;
}

std::string builder_name_chars(std::string_view lower_cased_name) {
    const QString name =
        QString::fromUtf8(lower_cased_name.data(), static_cast<qsizetype>(lower_cased_name.size()));
    QString kept;
    // Going by whole code points gives one hyphen per replaced character, even for those that take
    // two UTF-16 units.
    for (const char32_t c : name.toUcs4()) {
        const bool letter_or_digit = QChar::isLetterOrNumber(c);
        kept += letter_or_digit ? QString::fromUcs4(&c, 1) : QStringLiteral("-");
    }
    return kept.toStdString();
}

std::string builder_name(std::string_view channel_name) {
    const std::string lowered =
        QString::fromUtf8(channel_name.data(), static_cast<qsizetype>(channel_name.size()))
            .toLower()
            .toStdString();
    // Dropping empty pieces merges runs of hyphens and trims the ends: "Oil Temp (°C)" becomes
    // "oil-temp---c-" and then "oil-temp-c". A name without letters or digits ends up empty.
    const QStringList pieces = QString::fromStdString(builder_name_chars(lowered))
                                   .split(QLatin1Char('-'), Qt::SkipEmptyParts);
    return pieces.join(QLatin1Char('-')).toStdString();
}

// The result lines up with the responses by index. A missing response stays nullopt, while one
// without a summary gives JSON null, so the two can be told apart.
std::vector<std::optional<Json>> preview_first_summaries(
    std::span<const std::optional<Json>> responses) {
    std::vector<std::optional<Json>> summaries;
    summaries.reserve(responses.size());
    for (const auto& response : responses) {
        if (!response) {
            summaries.emplace_back(std::nullopt);
            continue;
        }
        const Json* column = first_element(step(step(&*response, "result"), "columns"));
        const Json* summary = first_element(step(column, "summaries"));
        summaries.emplace_back(summary ? *summary : Json(nullptr));
    }
    return summaries;
}

std::vector<AggregateWorkerBatch> aggregate_worker_batches(
    std::map<std::size_t, std::vector<Json>> batches,
    std::span<const AggregateWorkerSender> workers) {
    std::vector<AggregateWorkerBatch> handed;
    handed.reserve(batches.size());
    for (auto& [worker, requests] : batches) {
        // Checked before indexing, since the worker number comes from the map's key and not from
        // the span.
        if (worker >= workers.size())
            telemetry::fail_invariant("an aggregate batch names an existing worker");
        handed.push_back({workers[worker], std::move(requests)});
    }
    return handed;
}

}  // namespace kelvanor::desk
