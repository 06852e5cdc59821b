/*
 * Shows a dependency graph as a zoomable, clickable drawing, and paints the legend that explains
 * it. Data runs one way: setGraph cuts the graph to its nearest nodes, measures labels, gets a
 * placement from PlaceGraph, then adds arrows and boxes to the scene. m_graph.nodes and m_nodes
 * run in parallel, so a box's index names its node for clicks, for nodeItem and for centring.
 * m_autoFit links drawing, zooming and resizing: setGraph turns it on, any zoom turns it off, and
 * resizes refit only while it is on. The legend shares outline and ColoursOf with the scene, so
 * its samples match the boxes.
 */
#include "app/GraphView.h"

#include <QFontMetricsF>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QWheelEvent>
#include <QtMath>

#include <cmath>

#include "app/GraphLayout.h"

using namespace trellant;
using deps::GraphNode;

namespace {

// Only the outline item carries this key. Labels and folds are its children without it, so
// mousePressEvent climbs from them to the outline.
constexpr int kNodeIndexKey = 0; // QGraphicsItem::data key of a node's outline
constexpr double kFold = 8; // the folded corner of a copybook's "note"
// Also keeps the scene rectangle at least 24 wide and high, so fitIfLarger never divides by zero.
constexpr double kMargin = 12;
constexpr double kMinZoom = 0.05;
constexpr double kMaxZoom = 8;
// A new drawing is scaled down to fit, but not below this: smaller labels
// cannot be read, and the user scrolls instead.
constexpr double kMinFitZoom = 0.6;
const QColor kEdgeColour(0x4d, 0x4d, 0x4d);
const QColor kIgnoredText(0x66, 0x66, 0x66);

// The tooltip of a box. An unresolved node returns early, without kind or click hint, because its
// name is a data name and not a program's.
QString describe(const GraphNode &n)
{
    if (n.unresolved)
        return QStringLiteral("%1\nA call through a data name that no literal of the program resolves.").arg(n.name);
    QString kind = deps::KindName(n.kind);
    if (n.ignored)
        kind += QStringLiteral(", missing, on the ignore list");
    else if (n.missing)
        kind += n.kind == GraphNode::Program ? QStringLiteral(", not found") : QStringLiteral(", not catalogued");
    QString click;
    switch (n.kind) {
    case GraphNode::Program: click = QStringLiteral("Click for its call tree."); break;
    case GraphNode::Copybook: click = QStringLiteral("Click for its impact."); break;
    case GraphNode::Job: click = QStringLiteral("Click for its steps."); break;
    default: click = QStringLiteral("Click for the programs that use it."); break;
    }
    return QStringLiteral("%1 (%2)\n%3").arg(n.name, kind, click);
}

// The room a shape needs beside its label: a folded corner, slanted sides.
double shapeExtra(GraphNode::Kind kind)
{
    // These widths must cover what outline cuts away: one corner of 8 for a copybook, 8 at each
    // side for the slanted shapes, so 16 in all.
    switch (kind) {
    case GraphNode::Program: return 0;
    case GraphNode::Copybook: return kFold;
    default: return 2 * kFold;
    }
}

// Builds the shape inside r, the whole box from the layout, so arrows that end at the box's border
// meet it. Slants and folds cut inwards by f and never reach outside r. There is no default case,
// so a compiler that warns about unhandled enumerators can point out a new kind; until it has a
// case, the rectangle at the end serves.
QPainterPath outline(const GraphNode &n, const QRectF &r)
{
    QPainterPath p;
    const double f = kFold;
    switch (n.kind) {
    case GraphNode::Program: p.addRect(r); return p;
    case GraphNode::Copybook:
        // The shape DOT calls "note": a sheet with its top right corner folded.
        p.moveTo(r.topLeft());
        p.lineTo(r.right() - f, r.top());
        p.lineTo(r.right(), r.top() + f);
        p.lineTo(r.bottomRight());
        p.lineTo(r.bottomLeft());
        p.closeSubpath();
        return p;
    case GraphNode::Job:
        // A box with a bar down each side, as a subroutine is drawn.
        p.addRect(r);
        // Each bar is a separate open line of two points, so it has no area and is only stroked.
        p.moveTo(r.left() + f / 2, r.top());
        p.lineTo(r.left() + f / 2, r.bottom());
        p.moveTo(r.right() - f / 2, r.top());
        p.lineTo(r.right() - f / 2, r.bottom());
        return p;
    case GraphNode::Transaction:
        p.moveTo(r.left(), r.center().y());
        p.lineTo(r.left() + f, r.top());
        p.lineTo(r.right() - f, r.top());
        p.lineTo(r.right(), r.center().y());
        p.lineTo(r.right() - f, r.bottom());
        p.lineTo(r.left() + f, r.bottom());
        p.closeSubpath();
        return p;
    case GraphNode::Table: {
        // A cylinder: the top's ellipse drawn whole, the bottom's front half.
        const double e = qMin(f, r.height() / 3);
        p.moveTo(r.left(), r.top() + e / 2);
        p.lineTo(r.left(), r.bottom() - e / 2);
        // Qt counts arc angles counterclockwise from three o'clock. From 180 by 180 therefore runs
        // left to right through the bottom, and the later arc from 0 by 180 runs back right to
        // left over the top.
        p.arcTo(QRectF(r.left(), r.bottom() - e, r.width(), e), 180, 180);
        p.lineTo(r.right(), r.top() + e / 2);
        p.arcTo(QRectF(r.left(), r.top(), r.width(), e), 0, 180);
        p.addEllipse(QRectF(r.left(), r.top(), r.width(), e));
        return p;
    }
    case GraphNode::File:
        p.moveTo(r.left() + f, r.top());
        p.lineTo(r.right(), r.top());
        p.lineTo(r.right() - f, r.bottom());
        p.lineTo(r.left(), r.bottom());
        p.closeSubpath();
        return p;
    case GraphNode::DataSet:
        // A box with depth.
        p.addRect(r.adjusted(0, f / 2, -f / 2, 0));
        p.moveTo(r.left(), r.top() + f / 2);
        p.lineTo(r.left() + f / 2, r.top());
        p.lineTo(r.right(), r.top());
        p.lineTo(r.right(), r.bottom() - f / 2);
        p.lineTo(r.right() - f / 2, r.bottom());
        p.moveTo(r.right(), r.top());
        p.lineTo(r.right() - f / 2, r.top() + f / 2);
        return p;
    case GraphNode::Queue:
        p.moveTo(r.topLeft());
        p.lineTo(r.right() - f, r.top());
        p.lineTo(r.right(), r.center().y());
        p.lineTo(r.right() - f, r.bottom());
        p.lineTo(r.bottomLeft());
        p.lineTo(r.left() + f, r.center().y());
        p.closeSubpath();
        return p;
    case GraphNode::Map:
        p.moveTo(r.left() + f, r.top());
        p.lineTo(r.right() - f, r.top());
        p.lineTo(r.right(), r.bottom());
        p.lineTo(r.left(), r.bottom());
        p.closeSubpath();
        return p;
    }
    // Reached only by a kind that the switch does not list.
    p.addRect(r);
    return p;
}

// Pen and fill follow the same rules as the boxes in setGraph, so change both together. Ignored is
// tested before missing because a node can be both, as the legend's own "on the ignore list"
// sample is, and it must come out dotted.
void paintSampleNode(QPainter &painter, const QRectF &r, const GraphNode &n)
{
    const deps::NodeColours colours = deps::ColoursOf(n);
    QPen pen(QColor(QLatin1String(colours.line)), GraphView::kPenWidth);
    if (n.ignored)
        pen.setStyle(Qt::DotLine);
    else if (n.missing || n.unresolved)
        pen.setStyle(Qt::DashLine);
    painter.setPen(pen);
    painter.setBrush(QColor(QLatin1String(colours.fill)));
    painter.drawPath(outline(n, r));
}

void paintSampleArrow(QPainter &painter, const QPointF &from, const QPointF &tip, bool dashed)
{
    QPen pen(kEdgeColour, 1.1);
    if (dashed)
        pen.setStyle(Qt::DashLine);
    painter.setPen(pen);
    // Stops 4 short of the tip, inside the head's length of 8, so the line's blunt end does not
    // show at the point.
    painter.drawLine(from, tip - QPointF(4, 0));
    // A fresh solid pen, or the head of an include would get a dashed border.
    painter.setPen(QPen(kEdgeColour, 1));
    painter.setBrush(kEdgeColour);
    painter.drawPolygon(QPolygonF({tip, tip - QPointF(8, 3.5), tip - QPointF(8, -3.5)}));
}

} // namespace

// Paints the entries in rows no wider than `width` and returns the size they took. GraphLegend
// calls it both to measure and to paint, so the height it reserves follows the same wrapping as
// the painting. The painter's state is restored before returning.
QSizeF GraphView::paintLegend(QPainter &painter, const QPointF &topLeft, double width, const QFont &font)
{
    painter.save();
    painter.setFont(font);
    const QFontMetricsF fm(font, painter.device());
    const double sample = 26, gap = 6, spacing = 14, rowHeight = qMax(fm.height(), 12.0) + 6;
    struct Entry {
        QString text;
        GraphNode node; // when not an arrow
        int arrow; // 0: a node; 1: a call; 2: an include
    };
    const auto node = [](GraphNode::Kind kind, bool missing, bool ignored, bool unresolved) {
        GraphNode n;
        n.kind = kind;
        n.missing = missing;
        n.ignored = ignored;
        n.unresolved = unresolved;
        return n;
    };
    const QList<Entry> entries {
        {QStringLiteral("program"), node(GraphNode::Program, false, false, false), 0},
        {QStringLiteral("copybook"), node(GraphNode::Copybook, false, false, false), 0},
        {QStringLiteral("job"), node(GraphNode::Job, false, false, false), 0},
        {QStringLiteral("transaction"), node(GraphNode::Transaction, false, false, false), 0},
        {QStringLiteral("table"), node(GraphNode::Table, false, false, false), 0},
        {QStringLiteral("file"), node(GraphNode::File, false, false, false), 0},
        {QStringLiteral("data set"), node(GraphNode::DataSet, false, false, false), 0},
        {QStringLiteral("queue"), node(GraphNode::Queue, false, false, false), 0},
        {QStringLiteral("map"), node(GraphNode::Map, false, false, false), 0},
        {QStringLiteral("not found"), node(GraphNode::Program, true, false, false), 0},
        {QStringLiteral("on the ignore list"), node(GraphNode::Program, true, true, false), 0},
        {QStringLiteral("data name, not resolved"), node(GraphNode::Program, false, false, true), 0},
        {QStringLiteral("CALL, LINK, XCTL"), {}, 1},
        {QStringLiteral("include"), {}, 2},
    };
    double x = 0, y = 0, widest = 0;
    for (const Entry &e : entries) {
        const double w = sample + gap + fm.horizontalAdvance(e.text);
        // The test on x keeps an entry wider than the whole row from wrapping: it stays at the
        // row's start and runs over, instead of leaving an empty row above it.
        if (x > 0 && x + w > width) {
            x = 0;
            y += rowHeight;
        }
        const QPointF at = topLeft + QPointF(x, y);
        const double mid = at.y() + rowHeight / 2;
        if (e.arrow == 0)
            paintSampleNode(painter, QRectF(at.x(), mid - 6, sample - 4, 12), e.node);
        else
            paintSampleArrow(painter, QPointF(at.x(), mid), QPointF(at.x() + sample - 2, mid), e.arrow == 2);
        // Text is drawn with the pen, which the sample has just set to its own colour.
        painter.setPen(Qt::black);
        // The room left is the text's own advance plus 1, which allows for rounding.
        painter.drawText(QRectF(at.x() + sample + gap, at.y(), w - sample - gap + 1, rowHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, e.text);
        // With a text 50 wide, w is 26 + 6 + 50 = 82 and the next entry starts at 96. The spacing
        // after a row's last entry is not counted in `widest`.
        x += w + spacing;
        widest = qMax(widest, x - spacing);
    }
    painter.restore();
    // y is the top of the last row, so that row's height is still to be added.
    return {widest, y + rowHeight};
}

GraphLegend::GraphLegend(QWidget *parent) : QWidget(parent)
{
    QFont small = font();
    // The lower bound also covers a font set in pixels, whose point size Qt reports as -1.
    small.setPointSizeF(qMax(7.0, small.pointSizeF() * 0.9));
    setFont(small);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setToolTip(QStringLiteral("What the drawing's shapes, colours and lines mean"));
}

// Runs the real painting on a one-pixel image, where nearly everything is clipped but the wrapping
// is still worked out. The 8 and the 4 match paintEvent's offset of (4, 2) doubled for both sides;
// change them together.
int GraphLegend::heightForWidth(int width) const
{
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter measure(&probe);
    return int(std::ceil(GraphView::paintLegend(measure, QPointF(), width - 8, font()).height())) + 4;
}

QSize GraphLegend::sizeHint() const
{
    return {400, heightForWidth(400)};
}

void GraphLegend::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Fewer rows as the pane widens, more as it narrows.
    const int need = heightForWidth(width());
    if (need != height())
        setFixedHeight(need);
}

void GraphLegend::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    GraphView::paintLegend(painter, QPointF(4, 2), width() - 8, font());
}

GraphView::GraphView(QWidget *parent) : QGraphicsView(parent)
{
    // A view does not own its scene, so the scene is made a child of the view to be deleted with
    // it.
    setScene(new QGraphicsScene(this));
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    setDragMode(QGraphicsView::ScrollHandDrag);
    // A zoom keeps the point under the mouse in place, so code that wants a certain centre must
    // call centerOn after scaling, as fitIfLarger does.
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    setBackgroundBrush(Qt::white);
    setAlignment(Qt::AlignCenter);
}

void GraphView::clearGraph()
{
    m_graph = {};
    m_wholeNodes = 0;
    // Emptied before the scene deletes its items, so that no dangling pointers stay in the list.
    m_nodes.clear();
    scene()->clear();
    // A null rectangle lifts the fixed size that setGraph gave the last drawing.
    scene()->setSceneRect(QRectF());
    resetTransform();
}

// Replaces the drawing. The old one goes first and m_graph is filled only after PlaceGraph
// returns, so if that throws, the view is left empty and consistent.
void GraphView::setGraph(const deps::Graph &whole)
{
    clearGraph();
    const deps::Graph graph = drawing::NearestNodes(whole, kMaxDrawnNodes);
    const QFont labelFont = font();
    const QFontMetricsF fm(labelFont);
    const auto nodeSize = [&](const GraphNode &n) {
        // For a label 60 wide the box is 78 for a program, 86 for a copybook and 94 for the other
        // kinds. The label is later drawn in this same font, so it fits the room measured here.
        return QSizeF(fm.horizontalAdvance(n.name) + 18 + shapeExtra(n.kind), fm.height() + 8);
    };
    const drawing::Placement placed = drawing::PlaceGraph(graph, nodeSize);
    // The part drawn, not `whole`: indexes in the placement, in m_nodes and in nodeClicked all
    // count these nodes. The whole's node count is kept beside it, as the cut loses it.
    m_graph = graph;
    m_wholeNodes = int(whole.nodes.size());

    QFont edgeFont = labelFont;
    edgeFont.setPointSizeF(qMax(6.0, labelFont.pointSizeF() * 0.85));
    // All calls in one path and all includes in another: arrows that share
    // a way (the columns of a large answer) are stroked once rather than
    // darkened by every arrow on them.
    QPainterPath calls, includes;
    for (const drawing::PlacedEdge &e : placed.edges) {
        // As in the DOT drawing: an include dashed, a CALL solid.
        QPainterPath &path = graph.nodes[e.to].kind == GraphNode::Copybook ? includes : calls;
        path.moveTo(e.line.first());
        for (int i = 1; i < e.line.size(); ++i)
            path.lineTo(e.line[i]);
        // The head at the last piece's end, pointing along it.
        const QPointF tip = e.line.last();
        // Needs a line of at least two points. The last pieces of a flattened curve can be tiny
        // and point astray, so the loop walks back over points closer than 6 to the tip. With
        // points 2, 5 and 9 away, the head is aimed from the one 5 away.
        QPointF from = e.line[e.line.size() - 2];
        for (int i = e.line.size() - 2; i >= 0 && QLineF(e.line[i], tip).length() < 6; --i)
            from = e.line[i];
        const double angle = qAtan2(tip.y() - from.y(), tip.x() - from.x());
        // The head's sides are 9 long and 0.42 radians, about 24 degrees, off the line: some 8.2
        // back and 3.7 to each side, close to the legend's 8 and 3.5.
        const auto corner = [&](double side) { return tip - QPointF(qCos(angle + side) * 9, qSin(angle + side) * 9); };
        auto *head = scene()->addPolygon(QPolygonF({tip, corner(0.42), corner(-0.42)}), QPen(kEdgeColour, 1),
                                         QBrush(kEdgeColour));
        head->setZValue(0);
        if (!e.label.isEmpty()) {
            auto *text = scene()->addSimpleText(e.label, edgeFont);
            text->setBrush(kEdgeColour);
            const QRectF r = text->boundingRect();
            text->setPos(e.labelCentre - QPointF(r.width() / 2, r.height() / 2));
            // Stacking order: arrows at 0, their labels at 0.5, boxes at 1, so a box covers
            // whatever passes beneath it.
            text->setZValue(0.5);
        }
    }
    QPen callPen(kEdgeColour, 1.1), includePen(kEdgeColour, 1.1, Qt::DashLine);
    for (const auto &[path, pen] : {std::pair {calls, callPen}, std::pair {includes, includePen}}) {
        if (!path.isEmpty())
            scene()->addPath(path, pen)->setZValue(0);
    }

    for (int i = 0; i < graph.nodes.size(); ++i) {
        const GraphNode &n = graph.nodes[i];
        const QRectF r = placed.boxes[i];
        const deps::NodeColours colours = deps::ColoursOf(n);
        QPen pen(QColor(QLatin1String(colours.line)), n.chosen ? kChosenPenWidth : kPenWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        if (n.ignored)
            pen.setStyle(Qt::DotLine);
        else if (n.missing || n.unresolved)
            pen.setStyle(Qt::DashLine);
        auto *box = scene()->addPath(outline(n, r), pen, QBrush(QColor(QLatin1String(colours.fill))));
        // The position in graph.nodes, which equals the position in m_nodes because one box is
        // appended per turn.
        box->setData(kNodeIndexKey, i);
        box->setZValue(1);
        box->setToolTip(describe(n));
        if (!n.unresolved)
            box->setCursor(Qt::PointingHandCursor);
        if (n.kind == GraphNode::Copybook) {
            QPainterPath fold;
            fold.moveTo(r.right() - kFold, r.top());
            fold.lineTo(r.right() - kFold, r.top() + kFold);
            fold.lineTo(r.right(), r.top() + kFold);
            QPen foldPen = pen;
            // The fold keeps the outline's colour and dashes, but stays thin even when the chosen
            // node's outline is thick.
            foldPen.setWidthF(kPenWidth);
            auto *foldItem = new QGraphicsPathItem(fold, box);
            foldItem->setPen(foldPen);
        }
        // A child of the box: it is drawn above it, deleted with it, and a click on it leads to
        // the box.
        auto *label = new QGraphicsSimpleTextItem(n.name, box);
        label->setFont(labelFont);
        label->setBrush(n.ignored ? kIgnoredText : QColor(Qt::black));
        // Centres a copybook's label in the part left of the fold. In the box of 86 above, a label
        // 60 wide runs from 9 to 69, with 9 free on its left and 9 before the fold at 78.
        const double shift = n.kind == GraphNode::Copybook ? -kFold / 2 : 0;
        label->setPos(r.center().x() + shift - fm.horizontalAdvance(n.name) / 2, r.center().y() - fm.height() / 2);
        m_nodes << box;
    }
    scene()->setSceneRect(placed.bounds.adjusted(-kMargin, -kMargin, kMargin, kMargin));
    m_autoFit = true;
    fitIfLarger();
}

// Null for an index out of range. The item belongs to the scene and is gone after the next
// setGraph or clearGraph.
QAbstractGraphicsShapeItem *GraphView::nodeItem(int index) const
{
    return index >= 0 && index < m_nodes.size() ? m_nodes[index] : nullptr;
}

double GraphView::zoom() const
{
    // One element of the matrix is enough, because the view is only ever scaled equally both ways
    // and never turned.
    return transform().m11();
}

void GraphView::scaleBy(double factor)
{
    m_autoFit = false;
    // Bounds the resulting zoom, not the factor: at 7, a step of 1.25 would give 8.75, so the
    // target is 8 and the scale applied is 8 / 7.
    const double target = qBound(kMinZoom, zoom() * factor, kMaxZoom);
    scale(target / zoom(), target / zoom());
}

void GraphView::zoomIn()
{
    scaleBy(1.25);
}

void GraphView::zoomOut()
{
    scaleBy(1 / 1.25);
}

// Fits the drawing whole, however small its labels get within the zoom limits, and enlarges a
// small one, which fitIfLarger does not. It counts as the user's choice, so later resizes leave it
// alone.
void GraphView::zoomToFit()
{
    m_autoFit = false;
    if (m_nodes.isEmpty())
        return;
    fitInView(sceneRect(), Qt::KeepAspectRatio);
    if (zoom() > kMaxZoom || zoom() < kMinZoom) {
        const double target = qBound(kMinZoom, zoom(), kMaxZoom);
        scale(target / zoom(), target / zoom());
    }
}

void GraphView::fitIfLarger()
{
    if (m_nodes.isEmpty())
        return;
    // scale() multiplies the present transform, so without this each resize would shrink the
    // drawing further.
    resetTransform();
    const QSizeF room = viewport()->size();
    const QRectF r = sceneRect();
    // In a view of 800 by 600, a drawing of 1000 by 700 gives 0.8 and is shown whole. One of 1000
    // by 2000 gives 0.3, is held at 0.6, and half its height has to be scrolled.
    const double s = qMin(room.width() / r.width(), room.height() / r.height());
    if (s >= 1) {
        centerOn(r.center());
        return;
    }
    scale(qMax(s, kMinFitZoom), qMax(s, kMinFitZoom));
    if (s >= kMinFitZoom) {
        centerOn(r.center());
        return;
    }
    // Too large to see whole: start at the node asked about.
    for (int i = 0; i < m_graph.nodes.size(); ++i) {
        if (m_graph.nodes[i].chosen) {
            centerOn(m_nodes[i]);
            return;
        }
    }
    centerOn(r.center());
}

void GraphView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    // Until the user zooms, a drawing keeps fitting the view it is in.
    if (m_autoFit)
        fitIfLarger();
}

void GraphView::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        const int steps = event->angleDelta().y();
        // Qt reports 120 for a usual wheel notch, so a notch zooms by 15 percent. The power makes
        // fine steps add up: two events of 60 equal one of 120, and a notch back undoes a notch
        // forward. A zero delta is skipped, since even a factor of 1 would turn m_autoFit off.
        if (steps != 0)
            scaleBy(qPow(1.15, steps / 120.0));
        event->accept();
        return;
    }
    QGraphicsView::wheelEvent(event);
}

void GraphView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // itemAt gives the topmost item, which may be a label or a fold, so the search goes up
        // through the parents. Arrows and their labels have no index anywhere above them and fall
        // through to dragging.
        for (QGraphicsItem *item = itemAt(event->position().toPoint()); item; item = item->parentItem()) {
            const QVariant index = item->data(kNodeIndexKey);
            if (index.isValid()) {
                // The base class is not called for a press on a node, so no drag starts from it.
                event->accept();
                // The receiver may draw a new graph: no item is used after.
                emit nodeClicked(index.toInt());
                return;
            }
        }
    }
    // Anywhere else a press starts dragging the drawing around.
    QGraphicsView::mousePressEvent(event);
}
