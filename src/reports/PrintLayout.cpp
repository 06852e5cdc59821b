#include "reports/PrintLayout.h"

#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>

#include <cmath>

#include "reports/Views.h"

namespace trellant {

PrintPlan PlanPrint(int pageWidth, int pageHeight, int lineHeight, const QList<int> &columnWidths, int gridWidth,
                    int rows)
{
    PrintPlan plan;
    const int leftMargin = int(std::lround(0.05 * pageWidth));
    const int topMargin = int(std::lround(0.05 * pageHeight));
    const double pageLimit = 0.9 * pageHeight;

    qint64 x = leftMargin;
    for (int w : columnWidths) {
        plan.columnX << int(x);
        if (gridWidth > 0)
            x += std::llround(double(qint64(w) * pageWidth) / gridWidth);
    }

    int page = 0;
    int y = topMargin;
    plan.linePage.reserve(rows);
    plan.lineY.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        plan.linePage << page;
        plan.lineY << y;
        y += lineHeight;
        if (y > pageLimit) {
            y = topMargin;
            ++page;
        }
    }
    plan.pageCount = page + 1;
    return plan;
}

PrintPlan PaintResult(QPagedPaintDevice &device, QPainter &painter, const ResultSet &rs, const QList<int> &columnWidths,
                      int gridWidth)
{
    const QFontMetrics fm = painter.fontMetrics();
    QList<int> widths = columnWidths;
    while (widths.size() < rs.columns.size())
        widths << 0;
    const PrintPlan plan = PlanPrint(device.width(), device.height(), fm.height(), widths.mid(0, rs.columns.size()),
                                     gridWidth, rs.rowCount());
    int page = 0;
    for (int r = 0; r < rs.rowCount(); ++r) {
        while (page < plan.linePage.at(r)) {
            device.newPage();
            ++page;
        }
        const QVariantList &row = rs.rows.at(r);
        for (int c = 0; c < rs.columns.size(); ++c) {
            const QVariant &v = row.value(c);
            painter.drawText(plan.columnX.at(c), plan.lineY.at(r) + fm.ascent(), v.isNull() ? QString() : v.toString());
        }
    }
    while (page < plan.pageCount - 1) {
        device.newPage(); // the page test after the last line may open one more
        ++page;
    }
    return plan;
}

QString PageNumberText(int page, int pageCount)
{
    return QStringLiteral("page %1 of %2").arg(page).arg(pageCount);
}

PrintPlan PaintListing(QPagedPaintDevice &device, QPainter &painter, const PrintListing &listing)
{
    const int columns = int(listing.headings.size());
    QList<int> widths = listing.columnWidths.mid(0, columns);
    while (widths.size() < columns)
        widths << 0;
    // Names and numbers print as they are spelled: no ligature may turn
    // "fi" into one glyph that a search of the PDF or a copy from it
    // would not find.
    QFont body = painter.font();
    body.setStyleStrategy(QFont::StyleStrategy(body.styleStrategy() | QFont::PreferNoShaping));
    painter.setFont(body);
    const QFontMetrics fm(body, &device);
    const int rows = int(listing.rows.size());
    PrintPlan plan = PlanPrint(device.width(), device.height(), fm.height(), widths, listing.gridWidth, rows);
    // PlanPrint opens a page after a last line that ends one; a listing
    // stops at its last line.
    plan.pageCount = rows > 0 ? plan.linePage.last() + 1 : 1;

    const int pageWidth = device.width();
    const int pageHeight = device.height();
    const int leftMargin = plan.columnX.isEmpty() ? int(std::lround(0.05 * pageWidth)) : plan.columnX.first();
    const int rightEdge = pageWidth - leftMargin;
    const int topMargin = int(std::lround(0.05 * pageHeight));
    const int gap = fm.averageCharWidth();
    QFont bold = body;
    bold.setBold(true);
    const QFontMetrics boldFm(bold, &device);
    // Each column as wide as on screen (scaled to the page), and at least
    // as wide as its heading, so that headings never run into each other.
    QList<int> columnEnd;
    qint64 x = leftMargin;
    for (int c = 0; c < columns; ++c) {
        const int scaled =
            listing.gridWidth > 0 ? int(std::llround(double(qint64(widths.at(c)) * pageWidth) / listing.gridWidth)) : 0;
        const int width = qMax(scaled, boldFm.horizontalAdvance(listing.headings.at(c)) + 2 * gap);
        plan.columnX[c] = int(x);
        columnEnd << int(x) + width - gap;
        x += width;
    }

    // Every cell of a line on one baseline, right-aligned ones included, so
    // that the line reads as one.
    auto drawCell = [&](int c, int top, const QString &text, bool right, const QFontMetrics &m) {
        const int x =
            right ? qMax(plan.columnX.at(c), columnEnd.at(c) - m.horizontalAdvance(text)) : plan.columnX.at(c);
        painter.drawText(x, top + m.ascent(), text);
    };
    auto drawMargins = [&](int page) {
        // The headings on the line above the first row, the title above them.
        painter.setFont(bold);
        const int headingTop = topMargin - boldFm.height();
        for (int c = 0; c < columns; ++c)
            drawCell(c, headingTop, listing.headings.at(c), listing.rightAligned.value(c), boldFm);
        painter.drawLine(leftMargin, topMargin - 1, rightEdge, topMargin - 1);
        painter.drawText(leftMargin, headingTop - boldFm.height() / 2 - boldFm.descent(), listing.title);
        painter.setFont(body);
        // The foot, halfway down the margin below the last line's limit.
        const int footBase = int(std::lround(0.95 * pageHeight)) + fm.ascent();
        painter.drawText(leftMargin, footBase, listing.date);
        const QString number = PageNumberText(page + 1, plan.pageCount);
        painter.drawText(rightEdge - fm.horizontalAdvance(number), footBase, number);
    };

    int page = 0;
    drawMargins(page);
    for (int r = 0; r < rows; ++r) {
        while (page < plan.linePage.at(r)) {
            device.newPage();
            ++page;
            drawMargins(page);
        }
        const QStringList &cells = listing.rows.at(r);
        for (int c = 0; c < columns; ++c)
            drawCell(c, plan.lineY.at(r), cells.value(c), listing.rightAligned.value(c), fm);
    }
    return plan;
}

} // namespace trellant
