#include "app/GraphLayout.h"

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>

#include <QByteArray>
#include <QHash>
#include <QMap>

#include <cmath>

#include <memory>
#include <mutex>

#include "common/Error.h"

namespace trellant {
namespace drawing {

namespace {

constexpr double kPointsPerInch = 72.0;
// Pieces a cubic curve is flattened into: enough for a smooth line at any
// zoom a user will use, few enough for drawings of thousands of arrows.
constexpr int kCurvePieces = 8;

// One context for the process: making it reads Graphviz's plugin
// configuration, which would cost more than laying out a small drawing.
GVC_t *context()
{
    static GVC_t *gvc = [] {
        // Warnings (a font it does not know, say) would only go to stderr.
        agseterr(AGERR);
        return gvContext();
    }();
    return gvc;
}

// Graphviz keeps one global error state, so layouts run one at a time.
std::mutex &layoutLock()
{
    static std::mutex m;
    return m;
}

// The Graphviz functions take char*; the strings are copied inside.
void setAttr(void *object, const char *name, const QByteArray &value)
{
    agsafeset(object, const_cast<char *>(name), const_cast<char *>(value.constData()), const_cast<char *>(""));
}

// An edge label only gives the label its room in the layout: the window
// draws the text itself. Graphviz reads escapes (\N, \l ...) in labels, so
// backslashes and control characters are replaced by plain characters of
// about the same width.
QByteArray labelForSize(const QString &label)
{
    QString text = label;
    for (QChar &c : text) {
        if (c == QLatin1Char('\\') || c.unicode() < 0x20)
            c = QLatin1Char('x');
    }
    return text.toUtf8();
}

QByteArray inches(double points)
{
    return QByteArray::number(points / kPointsPerInch, 'f', 4);
}

pointf cubic(const pointf *p, double t)
{
    const double u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * p[0].x + b * p[1].x + c * p[2].x + d * p[3].x, a * p[0].y + b * p[1].y + c * p[2].y + d * p[3].y};
}

struct GraphDeleter {
    GVC_t *gvc;
    bool laidOut = false;
    void operator()(Agraph_t *g) const
    {
        if (laidOut)
            gvFreeLayout(gvc, g);
        agclose(g);
    }
};

// Leaves (nodes with a single arrow) hung on one node by more than
// kLeavesInOneColumn arrows would stand in one column as tall as the whole
// answer. Graphviz places such a group as one block instead, and the
// leaves are set out inside it in columns of equal height, about as wide
// together as they are tall; their arrows run along the block's top edge
// and down each column, like a bus.
constexpr int kLeavesInOneColumn = 12;
constexpr double kStub = 14; // the arrow's last piece, from its column's line to the box
constexpr double kColumnGap = 14;
constexpr double kRowGap = 6;
// Graphviz's "nodesep" and "ranksep" below, in points.
constexpr double kNodeGap = 7.2;
constexpr double kRankGap = 32.4;

struct LeafBlock {
    int hub = 0;
    bool outwards = true; // arrows from the hub to the leaves
    QList<int> edges; // into graph.edges, in the graph's order
    QList<int> leaves; // the leaf at the other end of each
    int columns = 1;
    int rows = 1;
    double stub = kStub; // longer when the arrows carry labels
    double leafWidth = 0;
    double rowHeight = 0;
    QSizeF size;
    Agnode_t *node = nullptr;
    Agedge_t *edge = nullptr;
};

struct Wrapping {
    QList<LeafBlock> blocks;
    QList<int> blockOfEdge; // per edge: its block, or -1
    QList<int> lengths; // per edge: Graphviz's "minlen"
};

bool validEdge(const deps::GraphEdge &e, int n)
{
    return e.from >= 0 && e.to >= 0 && e.from < n && e.to < n;
}

Wrapping wrap(const deps::Graph &graph, const NodeSize &nodeSize)
{
    const int n = int(graph.nodes.size());
    Wrapping w;
    w.blockOfEdge = QList<int>(graph.edges.size(), -1);
    w.lengths = QList<int>(graph.edges.size(), 1);
    QList<int> degree(n, 0);
    for (const deps::GraphEdge &e : graph.edges) {
        if (validEdge(e, n) && e.from != e.to) {
            ++degree[e.from];
            ++degree[e.to];
        }
    }
    // Grouped by the node at the other end and the side the leaf is on;
    // the key's order keeps blocks in the order of their hubs.
    QMap<qint64, QList<int>> leafGroups, otherGroups;
    for (int i = 0; i < graph.edges.size(); ++i) {
        const deps::GraphEdge &e = graph.edges[i];
        if (!validEdge(e, n) || e.from == e.to)
            continue;
        if (degree[e.to] == 1 && degree[e.from] > 1)
            leafGroups[qint64(e.from) * 2].append(i);
        else if (degree[e.from] == 1 && degree[e.to] > 1)
            leafGroups[qint64(e.to) * 2 + 1].append(i);
        else {
            otherGroups[qint64(e.from) * 2].append(i);
            otherGroups[qint64(e.to) * 2 + 1].append(i);
        }
    }
    for (auto it = leafGroups.cbegin(); it != leafGroups.cend(); ++it) {
        if (it.value().size() <= kLeavesInOneColumn)
            continue;
        LeafBlock block;
        block.hub = int(it.key() / 2);
        block.outwards = it.key() % 2 == 0;
        block.edges = it.value();
        double leafHeight = 0, label = 0;
        for (const int i : std::as_const(block.edges)) {
            const deps::GraphEdge &e = graph.edges[i];
            const int leaf = block.outwards ? e.to : e.from;
            block.leaves << leaf;
            const QSizeF size = nodeSize(graph.nodes[leaf]);
            block.leafWidth = qMax(block.leafWidth, size.width());
            leafHeight = qMax(leafHeight, size.height());
            label = qMax(label, e.label.size() * 5.5);
        }
        block.stub = kStub + (label > 0 ? label + 8 : 0);
        block.rowHeight = leafHeight + kRowGap;
        const double columnWidth = block.stub + block.leafWidth + kColumnGap;
        const int count = int(block.edges.size());
        block.columns = qBound(1, int(std::ceil(std::sqrt(count * block.rowHeight / columnWidth))), count);
        block.rows = (count + block.columns - 1) / block.columns;
        block.columns = (count + block.rows - 1) / block.rows;
        block.size = QSizeF(block.columns * columnWidth, block.rows * block.rowHeight + kRowGap);
        for (const int i : std::as_const(block.edges))
            w.blockOfEdge[i] = int(w.blocks.size());
        w.blocks << block;
    }
    // Many other arrows from (or into) one node: the nodes at their far
    // ends go to ranks 1, 2, 3 ... away in turn, so that they wrap too,
    // into as many ranks as make them about as wide as tall. A node with a
    // block beside it takes the block's room.
    QList<QSizeF> unit(n);
    for (int i = 0; i < n; ++i)
        unit[i] = nodeSize(graph.nodes[i]) + QSizeF(kRankGap, kNodeGap);
    for (const LeafBlock &block : std::as_const(w.blocks)) {
        QSizeF &u = unit[block.hub];
        u = QSizeF(u.width() + block.size.width() + kRankGap, qMax(u.height(), block.size.height() + kNodeGap));
    }
    for (auto it = otherGroups.cbegin(); it != otherGroups.cend(); ++it) {
        const int count = int(it.value().size());
        if (count <= kLeavesInOneColumn)
            continue;
        double height = 0, width = 0;
        for (const int i : it.value()) {
            const deps::GraphEdge &e = graph.edges[i];
            const QSizeF u = unit[it.key() % 2 == 0 ? e.to : e.from];
            height += u.height();
            width += u.width() / count;
        }
        const int ranks = qBound(2, int(std::ceil(std::sqrt(height / qMax(width, 1.0)))), count);
        for (int k = 0; k < count; ++k)
            w.lengths[it.value()[k]] = qMax(w.lengths[it.value()[k]], 1 + k % ranks);
    }
    return w;
}

// The points of a Graphviz edge's route, curves flattened.
template <typename ToScene>
QList<QPointF> route(Agedge_t *edge, const ToScene &toScene)
{
    QList<QPointF> line;
    if (const splines *spl = ED_spl(edge)) {
        for (int b = 0; b < spl->size; ++b) {
            const bezier &bz = spl->list[b];
            if (bz.sflag)
                line << toScene(bz.sp);
            if (bz.size > 0)
                line << toScene(bz.list[0]);
            for (int k = 0; k + 3 < bz.size; k += 3) {
                for (int step = 1; step <= kCurvePieces; ++step)
                    line << toScene(cubic(bz.list + k, double(step) / kCurvePieces));
            }
            if (bz.eflag)
                line << toScene(bz.ep);
        }
    }
    return line;
}

} // namespace

deps::Graph NearestNodes(const deps::Graph &graph, int maxNodes)
{
    const int n = int(graph.nodes.size());
    if (n <= maxNodes)
        return graph;
    QList<QList<int>> around(n);
    for (const deps::GraphEdge &e : graph.edges) {
        if (e.from < 0 || e.to < 0 || e.from >= n || e.to >= n)
            continue;
        around[e.from] << e.to;
        around[e.to] << e.from;
    }
    int start = 0;
    for (int i = 0; i < n; ++i) {
        if (graph.nodes[i].chosen) {
            start = i;
            break;
        }
    }
    QList<char> kept(n, 0);
    int count = 0;
    QList<int> queue;
    auto take = [&](int i) {
        if (kept[i] || count >= maxNodes)
            return;
        kept[i] = 1;
        ++count;
        queue << i;
    };
    // The chosen node's part first, then whatever no arrow joins to it.
    for (int seed = -1; seed < n && count < maxNodes; ++seed) {
        take(seed < 0 ? start : seed);
        for (int q = 0; q < queue.size() && count < maxNodes; ++q) {
            for (const int next : around[queue[q]])
                take(next);
        }
        queue.clear();
    }
    deps::Graph out;
    out.title = graph.title;
    QList<int> index(n, -1);
    for (int i = 0; i < n; ++i) {
        if (kept[i]) {
            index[i] = int(out.nodes.size());
            out.nodes << graph.nodes[i];
        }
    }
    for (const deps::GraphEdge &e : graph.edges) {
        if (e.from >= 0 && e.to >= 0 && e.from < n && e.to < n && kept[e.from] && kept[e.to])
            out.edges.append({index[e.from], index[e.to], e.label});
    }
    return out;
}

QSizeF EstimatedNodeSize(const deps::GraphNode &node)
{
    return {qMax<qsizetype>(node.name.size(), 3) * 7.5 + 20, 28};
}

Placement PlaceGraph(const deps::Graph &graph, const NodeSize &nodeSize)
{
    Placement out;
    if (graph.nodes.isEmpty())
        return out;

    const std::lock_guard<std::mutex> lock(layoutLock());
    GVC_t *gvc = context();
    GraphDeleter deleter {gvc};
    std::unique_ptr<Agraph_t, GraphDeleter &> g(agopen(const_cast<char *>("g"), Agdirected, nullptr), deleter);
    if (!g)
        throw Error(QStringLiteral("Graphviz could not make a graph for the drawing \"%1\".").arg(graph.title));
    setAttr(g.get(), "rankdir", "LR");
    setAttr(g.get(), "nodesep", "0.1");
    setAttr(g.get(), "ranksep", "0.45");
    // Boxes are placed by their given size; labels are drawn by the window.
    agattr(g.get(), AGNODE, const_cast<char *>("shape"), const_cast<char *>("box"));
    agattr(g.get(), AGNODE, const_cast<char *>("fixedsize"), const_cast<char *>("true"));
    agattr(g.get(), AGNODE, const_cast<char *>("label"), const_cast<char *>(""));
    agattr(g.get(), AGEDGE, const_cast<char *>("fontname"), const_cast<char *>("Helvetica"));
    agattr(g.get(), AGEDGE, const_cast<char *>("fontsize"), const_cast<char *>("9"));

    const Wrapping wrapping = wrap(graph, nodeSize);
    QList<int> blockOfLeaf(graph.nodes.size(), -1);
    for (int k = 0; k < wrapping.blocks.size(); ++k) {
        for (const int leaf : wrapping.blocks[k].leaves)
            blockOfLeaf[leaf] = k;
    }

    // Nodes are named by their index, never by their label, so any name
    // (quotes, blanks, bytes Graphviz would read as syntax) is safe. A
    // leaf set out in a block is not given to Graphviz; its block is.
    QList<Agnode_t *> nodes(graph.nodes.size(), nullptr);
    for (int i = 0; i < graph.nodes.size(); ++i) {
        if (blockOfLeaf[i] >= 0)
            continue;
        const QByteArray id = "n" + QByteArray::number(i);
        Agnode_t *n = agnode(g.get(), const_cast<char *>(id.constData()), 1);
        const QSizeF size = nodeSize(graph.nodes[i]);
        setAttr(n, "width", inches(qMax(size.width(), 1.0)));
        setAttr(n, "height", inches(qMax(size.height(), 1.0)));
        nodes[i] = n;
    }
    QList<LeafBlock> blocks = wrapping.blocks;
    for (int k = 0; k < blocks.size(); ++k) {
        LeafBlock &block = blocks[k];
        const QByteArray id = "b" + QByteArray::number(k);
        block.node = agnode(g.get(), const_cast<char *>(id.constData()), 1);
        setAttr(block.node, "width", inches(block.size.width()));
        setAttr(block.node, "height", inches(block.size.height()));
        // The bus starts at the block's top corner nearest the hub.
        block.edge = block.outwards ? agedge(g.get(), nodes[block.hub], block.node, nullptr, 1)
                                    : agedge(g.get(), block.node, nodes[block.hub], nullptr, 1);
        setAttr(block.edge, block.outwards ? "headport" : "tailport", block.outwards ? "nw" : "ne");
    }
    QList<QPair<int, Agedge_t *>> edges; // index into graph.edges, edge
    for (int i = 0; i < graph.edges.size(); ++i) {
        const deps::GraphEdge &e = graph.edges[i];
        if (!validEdge(e, int(nodes.size())))
            continue;
        if (wrapping.blockOfEdge[i] >= 0) {
            edges.append({i, nullptr});
            continue;
        }
        Agedge_t *edge = agedge(g.get(), nodes[e.from], nodes[e.to], nullptr, 1);
        if (!e.label.isEmpty())
            setAttr(edge, "label", labelForSize(e.label));
        if (wrapping.lengths[i] > 1)
            setAttr(edge, "minlen", QByteArray::number(wrapping.lengths[i]));
        edges.append({i, edge});
    }

    if (gvLayout(gvc, g.get(), "dot") != 0)
        throw Error(QStringLiteral("Graphviz could not lay out the drawing \"%1\": its \"dot\" layout is missing or "
                                   "failed (is the graphviz package installed?).")
                        .arg(graph.title));
    deleter.laidOut = true;

    // Graphviz counts y upwards from the bottom of its bounding box.
    const boxf bb = GD_bb(g.get());
    const auto toScene = [&](const pointf &p) { return QPointF(p.x - bb.LL.x, bb.UR.y - p.y); };
    out.bounds = QRectF(0, 0, bb.UR.x - bb.LL.x, bb.UR.y - bb.LL.y);
    const auto boxOf = [&](Agnode_t *n) {
        const QPointF centre = toScene(ND_coord(n));
        const double w = ND_width(n) * kPointsPerInch, h = ND_height(n) * kPointsPerInch;
        return QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h);
    };
    out.boxes = QList<QRectF>(graph.nodes.size());
    for (int i = 0; i < graph.nodes.size(); ++i) {
        if (nodes[i])
            out.boxes[i] = boxOf(nodes[i]);
    }

    // Each block's leaves, column by column, and the arrows to them.
    QHash<int, PlacedEdge> busEdges;
    for (const LeafBlock &block : std::as_const(blocks)) {
        const QRectF area = boxOf(block.node);
        const QList<QPointF> toBlock = route(block.edge, toScene);
        const double columnWidth = block.stub + block.leafWidth + kColumnGap;
        for (int k = 0; k < block.leaves.size(); ++k) {
            const int column = k / block.rows, row = k % block.rows;
            const int leaf = block.leaves[k];
            const QSizeF size = nodeSize(graph.nodes[leaf]);
            const double y = area.top() + kRowGap + row * block.rowHeight + (block.rowHeight - kRowGap) / 2;
            const double left = area.left() + column * columnWidth;
            // Outwards: line, stub, box, gap. Inwards: gap, box, stub, line.
            const double line = block.outwards ? left + 1 : left + columnWidth - 1;
            const QRectF box =
                block.outwards
                    ? QRectF(line + block.stub, y - size.height() / 2, size.width(), size.height())
                    : QRectF(line - block.stub - size.width(), y - size.height() / 2, size.width(), size.height());
            out.boxes[leaf] = box;
            const deps::GraphEdge &e = graph.edges[block.edges[k]];
            PlacedEdge placed {e.from, e.to, {}, e.label, {}};
            const QPointF corner(line, area.top());
            if (block.outwards) {
                placed.line = toBlock;
                placed.line << corner << QPointF(line, y) << QPointF(box.left(), y);
            } else {
                placed.line << QPointF(box.right(), y) << QPointF(line, y) << corner;
                placed.line += toBlock;
            }
            if (placed.line.size() < 2)
                placed.line = {out.boxes[block.hub].center(), box.center()};
            placed.labelCentre = QPointF(block.outwards ? line + block.stub / 2 : line - block.stub / 2, y - 7);
            busEdges.insert(block.edges[k], placed);
        }
    }

    for (const auto &[index, edge] : edges) {
        if (!edge) {
            out.edges << busEdges.value(index);
            continue;
        }
        const deps::GraphEdge &e = graph.edges[index];
        PlacedEdge placed {e.from, e.to, route(edge, toScene), e.label, {}};
        if (placed.line.size() < 2) {
            // No route from Graphviz: a straight line between the centres.
            placed.line = {out.boxes[e.from].center(), out.boxes[e.to].center()};
        }
        if (const textlabel_t *label = ED_label(edge))
            placed.labelCentre = toScene(label->pos);
        out.edges << placed;
    }
    return out;
}

} // namespace drawing
} // namespace trellant
