// Where a point falls in the merge dialog's report list and where the page-option editor goes:
// the arithmetic of the list, apart from the toolkit that measures rows and columns.
#pragma once

#include <functional>
#include <vector>

#include "core/start_dialog.h"

namespace editor {

struct ListCell {
    int row = -1;
    int column = -1;
    bool operator==(const ListCell& o) const { return row == o.row && column == o.column; }
};

struct ListGeometry {
    bool report = true;
    int hitRow = -1;  // the toolkit's own hit test of the point (-1: none)
    int topIndex = 0;
    int countPerPage = 0;
    int itemCount = 0;
    std::function<PixelRect(int row)> rowBounds;  // a row's bounds in client coordinates
    std::vector<int> columnWidths;
};

// The cell under (x, y): outside report view the toolkit's row with column 0; in report view
// the visible rows are scanned and the columns walked from the row's left edge by their widths,
// both edges of a column counting as inside. {-1, -1} when nothing is there.
ListCell HitTestEx(const ListGeometry& list, int x, int y);

// The editor of a cell. scrollBy: how far the list must scroll horizontally first (0 when the
// cell's left edge is in the client area), after which the row's bounds are read again and
// this is asked once more.
struct EditPlacement {
    bool ok = false;   // false: no such column, or one 4 pixels wide or less
    int scrollBy = 0;
    PixelRect editor;  // 4 pixels in from the cell's left edge, 3 before its right, clipped
};
EditPlacement EditSubLabelRect(const PixelRect& row, const std::vector<int>& columnWidths, int column,
                               const PixelRect& client);

}  // namespace editor
