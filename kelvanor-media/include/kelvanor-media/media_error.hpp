#pragma once

#include <string>

namespace kelvanor::media {

// A failure to open or read media, with the text shown or logged for it.
struct MediaError {
    std::string message;
};

// The library's text for one of its negative error codes.
std::string av_error_text(int code);

}  // namespace kelvanor::media
