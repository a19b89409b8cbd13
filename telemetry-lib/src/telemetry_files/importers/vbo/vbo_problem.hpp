#pragma once

#include <cstdint>
#include <string>

namespace kelvanor::telemetry {

// Why parsing a VBO text stopped; becomes the reader's public error.
struct VboProblem {
    enum class Kind {
        UnitsCountMismatch,
        InvalidNumber,
        MissingDataToken,
        InvalidTime,
        NoColumnNames,
        InvalidFileFormat,
    };
    Kind kind = Kind::InvalidFileFormat;
    std::string value;   // the token, the time text or the message
    std::string column;  // the column name in messages
    std::uint64_t units = 0;
    std::uint64_t channels = 0;
};

}  // namespace kelvanor::telemetry
