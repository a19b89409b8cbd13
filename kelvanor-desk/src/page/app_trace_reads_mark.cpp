// The program's trace environment tells its traces, hold by hold, whether anything they read has
// changed since the last hold: a table of all laps refreshes every column's trace each frame, and
// a trace whose laps all answer as before needs no look at each lap's cache.

#include "kelvanor-desk/page/app_trace_environment.hpp"

namespace kelvanor::desk::traces {
namespace {

// The same data exactly: the same owner (a weak handle keeps its owner's identity while the data
// is gone), both empty alike.
bool same_view(const std::weak_ptr<const telemetry::LapView>& a,
               const std::weak_ptr<const telemetry::LapView>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

AppTraceEnvironment::ReadLap AppTraceEnvironment::read_of(const TraceLap& lap) const {
    ReadLap read;
    read.lap = lap;
    read.alignment = alignment(lap);
    if (const std::optional<LapData> data = read_lap(lap)) {
        read.found = true;
        read.view = data->view;
        read.revision = data->revision;
        read.data_alignment = data->alignment;
    }
    return read;
}

AppTraceEnvironment::ReadsRecord AppTraceEnvironment::record_reads() const {
    ReadsRecord record{
        .laps = {}, .selected = 0, .all = 0, .axis = x_axis(), .units = unit_system()};
    const std::vector<TraceLap> selected = selected_laps();
    const std::vector<TraceLap> all = all_laps();
    const std::optional<TraceLap> reference = reference_lap();
    record.laps.reserve(selected.size() + all.size() + 1);
    for (const TraceLap& lap : selected)
        record.laps.push_back(read_of(lap));
    for (const TraceLap& lap : all)
        record.laps.push_back(read_of(lap));
    if (reference)
        record.laps.push_back(read_of(*reference));
    record.selected = selected.size();
    record.all = all.size();
    return record;
}

bool AppTraceEnvironment::same_reads(const ReadsRecord& a, const ReadsRecord& b) {
    if (a.selected != b.selected || a.all != b.all || a.axis != b.axis || a.units != b.units ||
        a.laps.size() != b.laps.size())
        return false;
    for (std::size_t i = 0; i < a.laps.size(); ++i) {
        const ReadLap& x = a.laps[i];
        const ReadLap& y = b.laps[i];
        // Laps compare by identity alone; a lap that stopped being live reads otherwise.
        if (x.lap.identity != y.lap.identity || x.lap.kind != y.lap.kind || x.found != y.found ||
            x.revision != y.revision || x.data_alignment != y.data_alignment ||
            x.alignment != y.alignment || !same_view(x.view, y.view))
            return false;
    }
    return true;
}

std::optional<std::uint64_t> AppTraceEnvironment::reads_mark() const {
    if (holds_ == 0)
        return std::nullopt;
    if (!held_.reads_mark) {
        ReadsRecord now = record_reads();
        if (!last_reads_ || !same_reads(*last_reads_, now)) {
            ++last_reads_mark_;
            last_reads_ = std::move(now);
        }
        held_.reads_mark = last_reads_mark_;
    }
    return held_.reads_mark;
}

}  // namespace kelvanor::desk::traces
