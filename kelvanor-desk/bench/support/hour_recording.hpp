/*
 * Copies everything ahead of the first record unchanged, then appends whole passes over the
 * records, altering only the session time in each. The offsets and the record length are read from
 * the source's own header. A finished file is recognised by its path alone, so it must be deleted
 * by hand when the source or this code changes.
 */
#pragma once
// A one-hour IBT recording made from amg.ibt: its records repeated with rising session times up
// to about 200,000 records, written once into the temporary folder and reused by later runs.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kelvanor::desk::bench {

// Copies the four bytes out because `at` need not be aligned for an int; the caller must keep `at
// + 4` within the buffer.
inline std::int32_t i32_at(const std::vector<char>& bytes, std::size_t at) {
    std::int32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

inline std::filesystem::path one_hour_recording() {
    const auto path = std::filesystem::temp_directory_path() / "kelvanor-bench-hour.ibt";
    if (std::filesystem::exists(path)) {
        return path;
    }
    std::ifstream in(std::string(KELVANOR_TESTDATA_DIR) + "/ibt/amg.ibt", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::int32_t variables = i32_at(bytes, 24);
    const std::int32_t table = i32_at(bytes, 28);
    const std::size_t length = static_cast<std::size_t>(i32_at(bytes, 36));
    const std::size_t first = static_cast<std::size_t>(i32_at(bytes, 52));
    std::size_t session_time = 0;
    for (std::int32_t v = 0; v < variables; ++v) {
        const char* header = bytes.data() + table + v * 144;
        if (std::strcmp(header + 16, "SessionTime") == 0) {
            session_time = static_cast<std::size_t>(
                i32_at(bytes, static_cast<std::size_t>(table + v * 144 + 4)));
        }
    }
    // Integer division drops an incomplete record at the end.
    const std::size_t records = (bytes.size() - first) / length;
    const auto partial = path.string() + ".partial";
    std::ofstream out(partial, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(first));
    double first_time;
    double last_time;
    std::memcpy(&first_time, bytes.data() + first + session_time, 8);
    std::memcpy(&last_time, bytes.data() + first + (records - 1) * length + session_time, 8);
    // The extra sixtieth of a second keeps copies from sharing a time: with records from 10.0 to
    // 20.0 s, the second copy starts at about 20.017 s.
    const double span = last_time - first_time + 1.0 / 60.0;
    std::vector<char> record(length);
    // Only whole copies are written, so 60,000 source records give four copies, 240,000 records.
    for (std::size_t copy = 0; copy * records < 200000; ++copy) {
        for (std::size_t r = 0; r < records; ++r) {
            std::memcpy(record.data(), bytes.data() + first + r * length, length);
            double time;
            std::memcpy(&time, record.data() + session_time, 8);
            time += static_cast<double>(copy) * span;
            std::memcpy(record.data() + session_time, &time, 8);
            out.write(record.data(), static_cast<std::streamsize>(length));
        }
    }
    // Closed before the rename, so the final name appears only after writing has ended.
    out.close();
    std::filesystem::rename(partial, path);
    return path;
}

}  // namespace kelvanor::desk::bench
