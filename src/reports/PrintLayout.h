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

// A listing as the grid shows it, ready for the page: the columns in their
// on-screen order with their on-screen widths, the rows in the on-screen
// order and filter, the cells as shown.
struct PrintListing {
    QString title; // the view and its name: "Copybooks of program PROG1"
    QString date; // printed at the foot of every page
    QStringList headings;
    QList<int> columnWidths; // on-screen widths, one per heading
    int gridWidth = 0; // the width the column widths are a part of
    QList<bool> rightAligned; // one per heading: numbers
    QList<QStringList> rows;
};

// "page 2 of 5"
QString PageNumberText(int page, int pageCount);

// Draws a listing with the lines where PlanPrint puts them (a column as
// wide as PlanPrint makes it, or as its heading where that is wider), and in the
// margins that leaves free: the title and the column headings above the
// first line of every page, the date and "page n of m" below the last.
// Unlike PaintResult no empty page follows the last line. Returns the plan
// with pageCount the number of pages printed.
PrintPlan PaintListing(QPagedPaintDevice &device, QPainter &painter, const PrintListing &listing);

} // namespace trellant
