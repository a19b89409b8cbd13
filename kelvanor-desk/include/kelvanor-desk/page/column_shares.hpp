#pragma once
// The side column's shares of height as a page takes them from its saved record: a column
// without rows is all video; otherwise the video's share and the rows' heights are divided by
// their sum when it is positive. A configuration handed to a page is shared out the same way
// before it is recorded, so the record is the page as it will stand and save itself.

#include <vector>

#include "kelvanor-application/records/workspace_document/page_row_records.hpp"

namespace kelvanor::desk {

namespace saved = application::records::workspace_document;

// The video's share, then each row's, shared out; {1.0} for a column without rows. Shares
// already filling the column are kept as they are, so sharing out twice changes nothing.
std::vector<float> column_shares(const saved::PersistedPageColumn& column);

// The column's video height and row heights set to its shared-out shares.
void share_out_column(saved::PersistedPageColumn& column);

}  // namespace kelvanor::desk
