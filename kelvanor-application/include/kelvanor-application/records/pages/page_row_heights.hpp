#pragma once

// The row heights of one page's configuration, read before a structural
// command stages the page: `rows[i].row.height` of every row, in order, as
// 32-bit floats (no range is judged here). A configuration without a `rows`
// array has no rows; a row without a numeric height is conflict "The page
// configuration changed. Inspect it before retrying this structural action.".

#include <expected>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"

namespace kelvanor::application::records::pages {

std::expected<std::vector<float>, ApplicationError> page_row_heights(const Json& configuration);

}  // namespace kelvanor::application::records::pages
