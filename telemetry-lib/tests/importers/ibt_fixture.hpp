/*
 * Builds an IBT recording from plain fields: a fixed header, one 144-byte entry per variable, then
 * the records packed one after another. A test fills in IbtFixture and calls bytes for the image
 * in memory or write to put the same image on disk. Header fields can be set to values that
 * disagree with the real layout, so that readers can be tested on files that contradict
 * themselves.
 */
#pragma once

// Builds small IBT recordings in memory so that tests can shape every header field.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor::telemetry::testing {

// The type code decides both the width of the value and how it is converted from double when a
// record is written.
struct IbtFixtureVariable {
    std::int32_t type_code = 5;
    std::string name;
    std::string unit;
    std::int32_t offset = -1;  // -1: placed after the previous variable
};

// Placement of the data follows the true layout even when an offset override is set; the overrides
// change just the number stored in the header.
struct IbtFixture {
    std::int32_t version = 2;
    std::int32_t status = 1;
    std::int32_t tick_rate = 60;
    std::vector<IbtFixtureVariable> variables;
    std::int32_t record_length = -1;                     // -1: just long enough
    std::optional<std::int32_t> variable_header_offset;  // written instead of the true one
    std::optional<std::int32_t> first_record_offset;     // written instead of the true one
    std::vector<std::vector<double>> records;  // one value per variable, written in its type
    std::size_t trailing_bytes = 0;            // a cut record at the end

    // Codes 0 and 1 take one byte and code 5 takes eight. Any other code counts as four bytes,
    // including unknown ones, whose bytes stay zero in the records.
    static std::size_t width(std::int32_t type_code) {
        switch (type_code) {
            case 0:
            case 1:
                return 1;
            case 5:
                return 8;
            default:
                return 4;
        }
    }

    // Not const, because the offsets it works out are stored back into the variables. Codes 4 and
    // 5 with no offsets given are placed at 0 and 4, and the automatic record length is 12.
    std::vector<std::uint8_t> bytes() {
        std::int32_t next = 0;
        for (IbtFixtureVariable& variable : variables) {
            if (variable.offset < 0) {
                variable.offset = next;
            }
            // Counts from the variable just placed, so an explicit offset also moves the automatic
            // ones after it.
            next = variable.offset + static_cast<std::int32_t>(width(variable.type_code));
        }
        // A fixture without variables still gets a record length of 1, not 0. A record_length of 0
        // set by the test is kept.
        std::int32_t length = record_length >= 0 ? record_length : std::max(next, 1);
        const std::int32_t variable_offset = 112;
        // With two variables the records start at 112 + 2 * 144 = 400.
        const std::int32_t first_record =
            variable_offset + static_cast<std::int32_t>(variables.size()) * 144;
        std::vector<std::uint8_t> out(static_cast<std::size_t>(first_record), 0);
        auto put_i32 = [&](std::size_t at, std::int32_t value) {
            std::memcpy(&out[at], &value, 4);
        };
        put_i32(0, version);
        put_i32(4, status);
        put_i32(8, tick_rate);
        put_i32(24, static_cast<std::int32_t>(variables.size()));
        put_i32(28, variable_header_offset.value_or(variable_offset));
        put_i32(36, length);
        put_i32(52, first_record_offset.value_or(first_record));
        for (std::size_t v = 0; v < variables.size(); ++v) {
            std::size_t base = static_cast<std::size_t>(variable_offset) + v * 144;
            put_i32(base, variables[v].type_code);
            put_i32(base + 4, variables[v].offset);
            put_i32(base + 8, 1);
            // At most 32 bytes are copied. A shorter text is followed by zeros from the initial
            // fill; one of 32 bytes or more fills the field with no zero after it. The unit's
            // field ends exactly where the next entry begins, at 112 + 32 = 144.
            std::memcpy(&out[base + 16], variables[v].name.data(),
                        std::min<std::size_t>(32, variables[v].name.size()));
            std::memcpy(&out[base + 112], variables[v].unit.data(),
                        std::min<std::size_t>(32, variables[v].unit.size()));
        }
        for (const std::vector<double>& record : records) {
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length), 0);
            // Values missing from a short record stay zero, and values beyond the last variable
            // are ignored.
            for (std::size_t v = 0; v < variables.size() && v < record.size(); ++v) {
                std::uint8_t* at = bytes.data() + variables[v].offset;
                double value = record[v];
                switch (variables[v].type_code) {
                    case 0:
                        at[0] = static_cast<std::uint8_t>(value);
                        break;
                    case 1:
                        at[0] = value != 0.0 ? 1 : 0;
                        break;
                    case 2: {
                        auto i = static_cast<std::int32_t>(value);
                        std::memcpy(at, &i, 4);
                        break;
                    }
                    case 3: {
                        auto u = static_cast<std::uint32_t>(value);
                        std::memcpy(at, &u, 4);
                        break;
                    }
                    case 4: {
                        auto f = static_cast<float>(value);
                        std::memcpy(at, &f, 4);
                        break;
                    }
                    case 5:
                        std::memcpy(at, &value, 8);
                        break;
                    default:
                        break;
                }
            }
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
        // Zero bytes after the last whole record; fewer than the record length look like a
        // recording that broke off.
        out.insert(out.end(), trailing_bytes, 0);
        return out;
    }

    std::string write(const std::filesystem::path& path) {
        std::vector<std::uint8_t> data = bytes();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()),
                   static_cast<std::streamsize>(data.size()));
        return path.string();
    }
};

}  // namespace kelvanor::telemetry::testing
