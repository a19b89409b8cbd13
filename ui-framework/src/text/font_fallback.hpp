#pragma once

namespace kui::detail {

// Registers the packaged CJK font as the fallback of the embedded families. Returns false when
// the font is not installed (CJK text then shows the system's fallback or empty boxes).
bool add_cjk_fallback();

}  // namespace kui::detail
