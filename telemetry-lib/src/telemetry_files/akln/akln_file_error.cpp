/*
 * Turns a file error into readable text by putting a prefix for its kind before the message.
 */
#include "telemetry-lib/telemetry_files/akln/akln_file_error.hpp"

namespace kelvanor::telemetry {

std::string AklnFileError::text() const {
    switch (kind) {
        case Kind::Io:
            return "IO error: " + message;
        case Kind::Decode:
            return "Decode error: " + message;
        case Kind::InvalidData:
            return "Invalid data: " + message;
    }
    // Reached only if `kind` matches no case.
    return message;
}

}  // namespace kelvanor::telemetry
