/*
 * Pure arithmetic on a list's measured rows and column widths. HitTestEx finds the cell under a
 * point, and EditSubLabelRect places a cell's editor or says how far to scroll first.
 */
#include "core/list_geometry.h"

#include <algorithm>

namespace editor {

ListCell HitTestEx(const ListGeometry& list, int x, int y) {
    if (!list.report) return list.hitRow >= 0 ? ListCell{list.hitRow, 0} : ListCell{};
    // One row past the page is scanned so that a partly visible last row counts, limited by
    // itemCount.
    const int last = std::min(list.itemCount, list.topIndex + list.countPerPage + 1);
    for (int row = std::max(0, list.topIndex); row < last; ++row) {
        const PixelRect bounds = list.rowBounds(row);
        if (y < bounds.top || y >= bounds.bottom || x < bounds.left || x >= bounds.right) continue;
        int left = bounds.left;
        for (std::size_t column = 0; column < list.columnWidths.size(); ++column) {
            const int right = left + list.columnWidths[column];
            // A point on an edge shared by two columns belongs to the left one, because it is
            // tested first.
            if (x >= left && x <= right) return ListCell{row, static_cast<int>(column)};
            left = right;
        }
    }
    return ListCell{};
}

EditPlacement EditSubLabelRect(const PixelRect& row, const std::vector<int>& columnWidths, int column,
                               const PixelRect& client) {
    EditPlacement out;
    if (column < 0 || column >= static_cast<int>(columnWidths.size()) || columnWidths[column] <= 4) return out;
    int offset = 0;
    for (int c = 0; c < column; ++c) offset += columnWidths[c];
    const int cellLeft = row.left + offset;
    out.ok = true;
    if (cellLeft < client.left || cellLeft > client.right) {
        // The row's left edge is negative once the list has scrolled right.
        out.scrollBy = offset - row.left;
        // The scroll is negative when the cell starts left of the client area and positive when it
        // starts past its right edge.
        if (cellLeft < client.left) out.scrollBy = -out.scrollBy;
        return out;
    }
    out.editor.left = cellLeft + 4;
    out.editor.right = std::min(cellLeft + columnWidths[column] - 3, client.right);
    out.editor.top = row.top;
    out.editor.bottom = row.bottom;
    return out;
}

}  // namespace editor
