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

} // namespace trellant
