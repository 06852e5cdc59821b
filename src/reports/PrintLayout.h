#pragma once
#include <QList>
#include <QString>

class QPagedPaintDevice;
class QPainter;

namespace trellant {

struct ResultSet;

// Where a listing's text goes on the page: the column positions follow the
// on-screen column widths scaled to the printable width, from a 5 % margin;
// lines step down by the height of "A" from a 5 % top margin, and a new page
// starts whenever a line moves y past 90 % of the page height (also after
// the last line, which then leaves an empty page).
struct PrintPlan {
    QList<int> columnX; // left edge of each column, in printer pixels
    QList<int> linePage; // page index (0-based) of each row
    QList<int> lineY; // top of each row on its page
    int pageCount = 1;
};

PrintPlan PlanPrint(int pageWidth, int pageHeight, int lineHeight, const QList<int> &columnWidths, int gridWidth,
                    int rows);

// Draws a result on a paged device (a printer or a PDF writer) with the
// painter's default font; the painter must be active on `device`.
PrintPlan PaintResult(QPagedPaintDevice &device, QPainter &painter, const ResultSet &rs, const QList<int> &columnWidths,
                      int gridWidth);

} // namespace trellant
