#pragma once
// The checks a saved page configuration passes before the load and replace commands make a page
// of it, run on the page's saved record in its normal written form (older pages' plots already
// taken as rows). Each refusal is invalid_arguments and names what to change; the first failing
// check is the one reported.

#include <expected>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"

namespace kelvanor::desk::structural {

// The page's name and its own rows: a valid page name, at most ten rows, each row height a
// finite number in (0, 100] and at least the smallest row, at most five widgets a row, each
// widget width a finite number in (0, 100], and each widget's share of its row at least 0.1
// (written back into the widgets when `write_shares` is set); at most five widgets in each row
// of the side column.
std::expected<void, application::ApplicationError> check_imported_rows(application::Json& page,
                                                                       bool write_shares);

// The page's structure as every staged page must have it: valid column widths, at most four rows
// beside the page, plot rows holding axes and axes holding traces as lists, each axis's settings
// passing the axis settings' checks, widget rows holding widgets of known kinds, each trace styled
// within range with a smoothing value in [0, 1], at most 128 layout objects, valid marker
// filters, and at most sixteen detectors whose scripts are normalized library-relative paths.
std::expected<void, application::ApplicationError> check_page_structure(
    const application::Json& page);

}  // namespace kelvanor::desk::structural
