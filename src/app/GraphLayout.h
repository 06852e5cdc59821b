#pragma once
// Places a dependency drawing (reports/GraphExport.h) with Graphviz's "dot"
// layout: a box for every node and a line for every arrow, in scene
// coordinates (points, origin top left, y downwards), left to right like
// the exported DOT. Nothing here draws; the window's GraphView turns the
// placement into items, and tests check it without a screen.
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>

#include "reports/GraphExport.h"

namespace trellant {
namespace drawing {

struct PlacedEdge {
    int from = 0; // indexes into Graph::nodes, as in the GraphEdge
    int to = 0;
    // From the border of `from`'s box to the border of `to`'s box, where
    // the arrow's tip touches it; curves are flattened into short pieces.
    QList<QPointF> line;
    QString label; // the GraphEdge's label; empty for none
    QPointF labelCentre; // where Graphviz put the label, when there is one
};

struct Placement {
    QRectF bounds; // everything below lies inside; (0, 0) at its top left
    QList<QRectF> boxes; // one per node, in the graph's order
    QList<PlacedEdge> edges; // one per valid edge, in the graph's order
};

// The size of a node's box, label and padding included.
using NodeSize = std::function<QSizeF(const deps::GraphNode &)>;

// The part of `graph` nearest its chosen node (node 0 when none is chosen),
// at most `maxNodes` nodes: nodes are taken breadth first along the arrows
// either way, so every node kept is joined to the chosen one as in the
// whole; a node no arrow reaches comes after all that are reached. Kept
// nodes keep their order, and every edge between two of them is kept.
// Graphviz needs seconds for thousands of nodes, and no one reads such a
// drawing whole; the window draws this part and lists the whole.
deps::Graph NearestNodes(const deps::Graph &graph, int maxNodes);

// A size from the label's length alone, for callers without a font.
QSizeF EstimatedNodeSize(const deps::GraphNode &node);

// Lays `graph` out. More than a dozen single-arrow nodes hung on one node
// are set out in columns of a block rather than in one tall column, and
// many other nodes at one node's arrows go to alternate ranks, so that a
// large answer is about as wide as it is tall. Edges whose ends are not nodes of the graph are left
// out. Throws an Error when Graphviz cannot lay it out (its "dot" layout
// missing from the installation, say).
Placement PlaceGraph(const deps::Graph &graph, const NodeSize &nodeSize = EstimatedNodeSize);

} // namespace drawing
} // namespace trellant
