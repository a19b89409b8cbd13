// Samples as columns, and the script code that turns one row of them back
// into the records a streaming script's callbacks receive.
#include "scripting/session/sample_block.hpp"

#include <cmath>
#include <limits>

namespace kelvanor::telemetry::scripting {
namespace {

constexpr double kAbsent = std::numeric_limits<double>::quiet_NaN();

double or_absent(const std::optional<double>& value) {
    return value ? *value : kAbsent;
}

double finite_or_absent(const std::optional<double>& value) {
    return value && std::isfinite(*value) ? *value : kAbsent;
}

std::optional<double> present(double value) {
    return std::isnan(value) ? std::nullopt : std::optional<double>(value);
}

}  // namespace

void SampleBlock::clear() {
    for (auto* column : {&time, &unix_time, &distance_traveled, &track_distance, &lap_start_time,
                         &lap_boundary_verified, &track_length, &lap, &lap_time})
        column->clear();
    for (auto& column : channels)
        column.clear();
}

void SampleBlock::append(const ScriptSample& sample) {
    time.push_back(sample.time);
    unix_time.push_back(finite_or_absent(sample.unix_time));
    distance_traveled.push_back(or_absent(sample.distance_traveled));
    track_distance.push_back(or_absent(sample.track_distance));
    lap_start_time.push_back(or_absent(sample.lap_start_time));
    lap_boundary_verified.push_back(sample.lap_boundary_verified ? 1.0 : 0.0);
    track_length.push_back(or_absent(sample.track_length));
    lap.push_back(sample.lap ? static_cast<double>(*sample.lap) : kAbsent);
    lap_time.push_back(or_absent(sample.lap_time));
    channels.resize(channel_names.size());
    for (std::size_t c = 0; c < channel_names.size(); ++c)
        channels[c].push_back(finite_or_absent(sample.channels[c].second));
}

ScriptSample SampleBlock::sample(std::size_t row) const {
    ScriptSample s;
    s.time = time[row];
    s.unix_time = present(unix_time[row]);
    s.distance_traveled = present(distance_traveled[row]);
    s.track_distance = present(track_distance[row]);
    s.lap_start_time = present(lap_start_time[row]);
    s.lap_boundary_verified = lap_boundary_verified[row] != 0.0;
    s.track_length = present(track_length[row]);
    if (!std::isnan(lap[row]))
        s.lap = static_cast<std::uint32_t>(lap[row]);
    s.lap_time = present(lap_time[row]);
    for (std::size_t c = 0; c < channel_names.size(); ++c)
        s.channels.emplace_back(channel_names[c], present(channels[c][row]));
    return s;
}

std::vector<std::span<const double>> SampleBlock::columns() const {
    std::vector<std::span<const double>> out = {time,
                                                unix_time,
                                                distance_traveled,
                                                track_distance,
                                                lap_start_time,
                                                lap_boundary_verified,
                                                track_length,
                                                lap,
                                                lap_time};
    for (const auto& column : channels)
        out.emplace_back(column);
    return out;
}

namespace session_detail {

std::vector<std::string> block_field_names(std::size_t channel_count) {
    std::vector<std::string> names = {"t", "u", "d1", "d2", "ls", "lv", "tl", "lp", "lt"};
    for (std::size_t c = 1; c <= channel_count; ++c)
        names.push_back("c" + std::to_string(c));
    return names;
}

// The row function reads the user's callbacks from the declaration for
// every call, as single pushes do; a declaration that gained a metatable or
// a callback that is not a function stops the block (code 1 before on_lap,
// 2 before on_sample) so that the host's own path reports it. Before a row's
// first callback it writes the row's time into cell[1] and counts the
// callback in cell[2], and it counts a second callback of the same row as a
// half (the count's whole part numbers the rows): the
// host reads the cell when the script emits and at polls (newest input
// time, emission mark, deadline). The records that on_sample receives are
// made by the row maker (see the engine), which lets the compiler keep a
// record that the script only reads from off the heap.
RowChannelCode row_channel_code(std::size_t channel_count) {
    RowChannelCode code;
    for (std::size_t c = 1; c <= channel_count; ++c) {
        std::string name = "c" + std::to_string(c);
        code.params += ", " + name;
        code.nan_to_nil += "        if " + name + " ~= " + name + " then " + name + " = nil end\n";
    }
    return code;
}

std::string block_driver_source(std::size_t channel_count) {
    auto [params, absent] = row_channel_code(channel_count);
    return "local make_row, build_lap, proxy, cell = ...\n"
           "local rawget, getmetatable, type = rawget, getmetatable, type\n"
           "return function(decl, state, emit, current, previous)\n"
           "    local stop_code, stop_row, row = 0, 0, 0\n"
           "    local function each(t, u, d1, d2, ls, lv, tl, lp, lt" +
           params +
           ")\n"
           "        row = row + 1\n"
           "        if stop_code ~= 0 then return end\n"
           "        if u ~= u then u = nil end\n"
           "        if d1 ~= d1 then d1 = nil end\n"
           "        if d2 ~= d2 then d2 = nil end\n"
           "        if ls ~= ls then ls = nil end\n"
           "        if tl ~= tl then tl = nil end\n"
           "        if lp ~= lp then lp = nil end\n"
           "        if lt ~= lt then lt = nil end\n" +
           absent +
           "        if getmetatable(decl) ~= nil then stop_code, stop_row = 1, row return end\n"
           "        local on_lap = lp ~= current and rawget(decl, 'on_lap')\n"
           "        if on_lap and type(on_lap) ~= 'function' then\n"
           "            stop_code, stop_row = 1, row return\n"
           "        end\n"
           "        cell[1] = t\n"
           "        cell[2] += 1\n"
           "        if on_lap then\n"
           "            on_lap(state, build_lap(ls or t, current, lp), emit)\n"
           "        end\n"
           "        current = lp\n"
           "        if getmetatable(decl) ~= nil then stop_code, stop_row = 2, row return end\n"
           "        local on_sample = rawget(decl, 'on_sample')\n"
           "        if on_sample ~= nil then\n"
           "            if type(on_sample) ~= 'function' then\n"
           "                stop_code, stop_row = 2, row return\n"
           "            end\n"
           "            if on_lap then cell[2] += 0.5 end\n"
           "            on_sample(state, make_row(t, u, previous and t - previous, proxy,\n"
           "                d1, d2, ls, lv ~= 0, tl, lp, lt" +
           params +
           "), emit)\n"
           "        end\n"
           "        previous = t\n"
           "    end\n"
           "    local function outcome() return stop_code, stop_row, current, previous end\n"
           "    return each, outcome\n"
           "end\n";
}

}  // namespace session_detail
}  // namespace kelvanor::telemetry::scripting
