// In-place updates of a growing lap's cache and the change feeds read from their histories.
#include <algorithm>
#include <cmath>

#include "kelvanor-desk-model/traces/lap_cache.hpp"

namespace kelvanor::desk::traces {
namespace {

constexpr std::size_t kMaxWalkSteps = 512;

// Looks at the last record only: when it has no value or a coordinate that is not finite the
// result is empty, and no earlier record stands in for it.
std::optional<SeriesPoint> usable_statistic(const std::vector<ReadoutValue>& statistics) {
    if (statistics.empty())
        return std::nullopt;
    const ReadoutValue& last = statistics.back();
    if (!last.value || !std::isfinite(last.x) || !std::isfinite(*last.value))
        return std::nullopt;
    return SeriesPoint{last.x, *last.value};
}

template <class T>
std::shared_ptr<const std::vector<T>> share(std::vector<T> values) {
    // The vector is moved into a const shared one, so copies of a record share its lists instead
    // of duplicating them.
    return std::make_shared<const std::vector<T>>(std::move(values));
}

template <class T>
void keep_latest(std::deque<T>& history, T record) {
    // The new record goes in before the oldest are dropped. A reader whose known version has lost
    // its record this way can no longer be walked forward and gets no feed.
    history.push_back(std::move(record));
    while (history.size() > kHistoryRecords)
        history.pop_front();
}

// Net removal and addition: a removal first takes back what was appended since the known state.
template <class T>
void take_back(std::vector<T>& removed, std::vector<T>& appended,
               const std::vector<T>& now_removed) {
    const std::size_t r = now_removed.size();
    // The whole removal falls on entries the reader has not seen, so they just leave appended: 5
    // appended and 2 removed leaves 3, with removed as it was.
    if (r <= appended.size()) {
        appended.resize(appended.size() - r);
        return;
    }
    const std::size_t excess = r - appended.size();
    appended.clear();
    // The excess reaches back into the known state and lies before what was already removed, hence
    // the insert at the front. With removed {p4, p5}, appended {q4} and now_removed {p3, q4},
    // appended ends empty and removed becomes {p3, p4, p5}, still in lap order.
    removed.insert(removed.begin(), now_removed.begin(),
                   now_removed.begin() + static_cast<std::ptrdiff_t>(excess));
}

}  // namespace

// Tests the version and sample count the update was made for, changes the series, records the
// change and moves the version on last. On false the version and histories stay as they were,
// since append_chunk() and splice_from() refuse before they change the series.
bool apply_lap_cache_update(std::optional<VersionedChannelCache>& cache, bool stale,
                            const LapCacheUpdate& update) {
    if (stale || !cache || cache->version != update.expected_version ||
        cache->series.appended() != update.expected_samples)
        return false;
    LapSeries& series = cache->series;
    if (update.append_mode) {
        // Sizes and last statistic are taken before the append, as they mark where the new entries
        // start. The snapshot held here keeps the old statistics, because the append makes the
        // series drop its own reference and build a new list for `now`.
        const std::size_t points_before = series.points().size();
        const auto statistics = series.statistic_samples_snapshot();
        const std::size_t statistics_before = statistics->size();
        const auto last_before = usable_statistic(*statistics);
        if (!series.append_chunk(update.chunk))
            return false;
        const auto& points = series.points();
        const auto now = series.statistic_samples_snapshot();
        keep_latest(
            cache->append_history,
            AppendRecord{
                .old_version = cache->version,
                .new_version = update.new_version,
                .last_statistic_before = last_before,
                .appended_points = share(std::vector<SeriesPoint>(
                    points.begin() + static_cast<std::ptrdiff_t>(points_before), points.end())),
                .appended_statistics = share(std::vector<ReadoutValue>(
                    now->begin() + static_cast<std::ptrdiff_t>(statistics_before), now->end())),
                .has_discontinuity = update.has_discontinuity,
            });
    } else {
        // The splice hands back both what it cut and what it put in, so nothing has to be saved
        // beforehand.
        auto tail = series.splice_from(update.first_sample, update.chunk);
        if (!tail)
            return false;
        keep_latest(cache->splice_history,
                    SpliceRecord{
                        .old_version = cache->version,
                        .new_version = update.new_version,
                        .last_statistic_kept = tail->last_kept_statistic,
                        .removed_points = share(std::move(tail->removed_points)),
                        .appended_points = share(std::move(tail->appended_points)),
                        .removed_statistics = share(std::move(tail->removed_statistics)),
                        .appended_statistics = share(std::move(tail->appended_statistics)),
                        .has_discontinuity = update.has_discontinuity,
                    });
    }
    // Has to follow the record, which reads the old version. The newest record's new_version now
    // equals the cache's, and that is where the walks below end.
    cache->version = update.new_version;
    return true;
}

// Goes from record to record, each new_version being the next old_version to look for, and nets
// the changes into one removal and one addition. An equal version, another generation or a chain
// broken by dropped records gives no result.
std::optional<LapChanges> lap_changes_since(const VersionedChannelCache& cache,
                                            const ChannelCacheVersion& known) {
    const ChannelCacheVersion& current = cache.version;
    if (known == current || known.generation != current.generation)
        return std::nullopt;
    std::vector<SeriesPoint> removed_points;
    std::vector<SeriesPoint> appended_points;
    std::vector<ReadoutValue> removed_statistics;
    std::vector<ReadoutValue> appended_statistics;
    std::optional<SeriesPoint> last_kept;
    bool discontinuity = false;
    ChannelCacheVersion walking = known;
    // The limit ends the walk even if the records do not lead to the current version; after 512
    // steps without reaching it the result is empty.
    for (std::size_t step = 0; step < kMaxWalkSteps; ++step) {
        const auto splice =
            std::find_if(cache.splice_history.begin(), cache.splice_history.end(),
                         [&](const SpliceRecord& r) { return r.old_version == walking; });
        if (splice != cache.splice_history.end()) {
            // Compared before take_back() shortens appended_statistics. Only a splice that cuts
            // deeper than the statistics added since `known` moves the last one both states share:
            // with 3 added, removing 3 leaves it and removing 4 moves it.
            const bool removes_known =
                splice->removed_statistics->size() > appended_statistics.size();
            // Removal comes before addition, as in the splice itself; the other way round would
            // take back the entries this splice has just put in.
            take_back(removed_points, appended_points, *splice->removed_points);
            take_back(removed_statistics, appended_statistics, *splice->removed_statistics);
            appended_points.insert(appended_points.end(), splice->appended_points->begin(),
                                   splice->appended_points->end());
            appended_statistics.insert(appended_statistics.end(),
                                       splice->appended_statistics->begin(),
                                       splice->appended_statistics->end());
            if (step == 0 || removes_known)
                last_kept = splice->last_statistic_kept;
            discontinuity = discontinuity || splice->has_discontinuity;
            walking = splice->new_version;
        } else {
            const auto append =
                std::find_if(cache.append_history.begin(), cache.append_history.end(),
                             [&](const AppendRecord& r) { return r.old_version == walking; });
            // Neither history has a record leaving this version, so the changes cannot be told in
            // full and no partial result is given.
            if (append == cache.append_history.end())
                return std::nullopt;
            appended_points.insert(appended_points.end(), append->appended_points->begin(),
                                   append->appended_points->end());
            appended_statistics.insert(appended_statistics.end(),
                                       append->appended_statistics->begin(),
                                       append->appended_statistics->end());
            // A later append only adds behind what is there, so the statistic before the first
            // change stands.
            if (step == 0)
                last_kept = append->last_statistic_before;
            discontinuity = discontinuity || append->has_discontinuity;
            walking = append->new_version;
        }
        if (walking == current) {
            return LapChanges{known,
                              current,
                              last_kept,
                              share(std::move(removed_points)),
                              share(std::move(appended_points)),
                              share(std::move(removed_statistics)),
                              share(std::move(appended_statistics)),
                              discontinuity};
        }
    }
    return std::nullopt;
}

// Follows appends only, so a splice on the way leaves a version without an append record and the
// result is empty. An empty list is something else: it means nothing has changed.
std::optional<std::vector<AppendRecord>> append_records_since(const VersionedChannelCache& cache,
                                                              const ChannelCacheVersion& known) {
    const ChannelCacheVersion& current = cache.version;
    if (known == current)
        return std::vector<AppendRecord>{};
    // A known revision at or past the current one, or one for another reference, is refused before
    // the walk starts.
    if (known.generation != current.generation || known.lap_revision >= current.lap_revision ||
        known.reference != current.reference)
        return std::nullopt;
    std::vector<AppendRecord> records;
    ChannelCacheVersion walking = known;
    while (walking != current) {
        const auto next =
            std::find_if(cache.append_history.begin(), cache.append_history.end(),
                         [&](const AppendRecord& r) { return r.old_version == walking; });
        if (next == cache.append_history.end())
            return std::nullopt;
        records.push_back(*next);
        walking = next->new_version;
    }
    return records;
}

// Joins the statistics of the append records in walk order. There is no result either when the
// walk fails or when `known` is already current, so the caller cannot tell these two apart here.
std::optional<AppendedStatistics> appended_statistics_since(const VersionedChannelCache& cache,
                                                            const ChannelCacheVersion& known) {
    const auto records = append_records_since(cache, known);
    if (!records || records->empty())
        return std::nullopt;
    std::vector<ReadoutValue> statistics;
    bool discontinuity = false;
    for (const AppendRecord& record : *records) {
        statistics.insert(statistics.end(), record.appended_statistics->begin(),
                          record.appended_statistics->end());
        discontinuity = discontinuity || record.has_discontinuity;
    }
    // The check for an empty list above is what allows back() and front(). The first record's
    // preceding statistic is the one before the whole joined list; those of later records lie
    // inside it.
    return AppendedStatistics{.version = records->back().new_version,
                              .last_statistic_before = records->front().last_statistic_before,
                              .statistics = share(std::move(statistics)),
                              .has_discontinuity = discontinuity};
}

std::optional<AppendedPoints> appended_points_since(const VersionedChannelCache& cache,
                                                    const ChannelCacheVersion& known) {
    const auto records = append_records_since(cache, known);
    if (!records || records->empty())
        return std::nullopt;
    std::vector<SeriesPoint> points;
    bool discontinuity = false;
    // A discontinuity in a single record marks the whole joined result.
    for (const AppendRecord& record : *records) {
        points.insert(points.end(), record.appended_points->begin(), record.appended_points->end());
        discontinuity = discontinuity || record.has_discontinuity;
    }
    return AppendedPoints{.version = records->back().new_version,
                          .points = share(std::move(points)),
                          .has_discontinuity = discontinuity};
}

}  // namespace kelvanor::desk::traces
