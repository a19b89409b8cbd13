#pragma once
// The X-axis group of the files toolbar: three buttons that choose the cursor mode, in display
// order track distance, lap time, distance. A button's id is "{part}-toolbox-{scope}"; the button
// of the current mode is selected (and takes the "selected_tool" control colours).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor::desk {

struct CursorModeButton {
    std::string id;
    std::string_view label;
    std::string_view icon;
    std::uint8_t mode = 0;  // 0 lap time, 1 distance, 2 track distance
    bool selected = false;
    friend bool operator==(const CursorModeButton&, const CursorModeButton&) = default;
};

std::vector<CursorModeButton> cursor_mode_buttons(std::string_view scope,
                                                  std::uint8_t current_mode);

}  // namespace kelvanor::desk
