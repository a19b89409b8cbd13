/*
 * Turns an error's kind into readable text: a database error gives its own message, a missing
 * channel adds its message to a fixed phrase, and the other named kinds ignore the message.
 */
#include "telemetry-lib/telemetry_files/importers/lmu/lmu_error.hpp"

namespace kelvanor::telemetry {

std::string LmuError::text() const {
    switch (kind) {
        case Kind::Database:
            return message;
        case Kind::FileStillOpen:
            return "The file is still open in Le Mans Ultimate";
        case Kind::NotLmuFile:
            return "Not a Le Mans Ultimate data file";
        case Kind::MissingChannel:
            return "Missing required channel: " + message;
        case Kind::NoDataSamples:
            return "No data samples found in file";
    }
    return message;
}

}  // namespace kelvanor::telemetry
