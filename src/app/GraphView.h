#pragma once
// The Dependencies page's picture: a dependency drawing laid out by
// GraphLayout and shown as scene items. Ctrl+wheel and the zoom slots
// scale it, dragging pans it, and a click on a node reports the node.
#include <QGraphicsView>
#include <QList>

#include "reports/GraphExport.h"

class QAbstractGraphicsShapeItem;
class QPainter;

class GraphView : public QGraphicsView {
    Q_OBJECT

public:
    explicit GraphView(QWidget *parent = nullptr);

    // Lays the drawing out and shows it, scaled down to the view when it is
    // larger, never up. A drawing of more than kMaxDrawnNodes nodes is shown
    // in part: the nodes nearest the chosen one (NearestNodes). An empty
    // drawing clears the view. Throws an Error when the layout fails; the
    // view is then empty.
    void setGraph(const trellant::deps::Graph &graph);
    void clearGraph();
    // What is drawn: the drawing given, or its part.
    const trellant::deps::Graph &graph() const { return m_graph; }
    // The nodes of the drawing given, drawn or not.
    int wholeNodeCount() const { return m_wholeNodes; }
    // Laying out more takes Graphviz longer than a question may take.
    static constexpr int kMaxDrawnNodes = 500;

    // The outline item of node `index` (in the graph's order), whose pen
    // and brush show its kind and state; nullptr outside the range.
    QAbstractGraphicsShapeItem *nodeItem(int index) const;
    int nodeItemCount() const { return int(m_nodes.size()); }
    // The scale now in force: 1 is one scene point per pixel.
    double zoom() const;

    // The key to the drawing's shapes, lines and colours, painted from
    // `topLeft` in rows no wider than `width`; returns the room it took.
    // GraphLegend shows it under the view; saved and printed drawings
    // carry it under their heading.
    static QSizeF paintLegend(QPainter &painter, const QPointF &topLeft, double width, const QFont &font);

    // Outline widths: the chosen node's is the thick one.
    static constexpr double kPenWidth = 1.2;
    static constexpr double kChosenPenWidth = 3.5;

public slots:
    void zoomIn();
    void zoomOut();
    // The whole drawing in the view (also scaling up a small one).
    void zoomToFit();

signals:
    // A node was clicked with the left button.
    void nodeClicked(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void scaleBy(double factor);
    // Shows the whole drawing at scale 1, or smaller when it does not fit.
    void fitIfLarger();

    trellant::deps::Graph m_graph;
    QList<QAbstractGraphicsShapeItem *> m_nodes;
    int m_wholeNodes = 0;
    bool m_autoFit = false; // set by a new drawing, cleared by the user's zooming
};

// The drawing's legend as a strip of its own under the view: it never hides
// a part of the drawing and keeps its size at every zoom.
class GraphLegend : public QWidget {
    Q_OBJECT

public:
    explicit GraphLegend(QWidget *parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};
