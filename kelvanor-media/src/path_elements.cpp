/*
 * Drops the empty elements of a path, so doubled or trailing separators no longer distinguish two
 * spellings.
 */
#include "kelvanor-media/path_elements.hpp"

namespace kelvanor::media {

std::filesystem::path path_elements(const std::filesystem::path& path) {
    std::filesystem::path elements;
    for (const std::filesystem::path& element : path)
        if (!element.empty())
            elements /= element;
    return elements;
}

}  // namespace kelvanor::media
