#include "app/GraphLayout.h"

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>

#include <QByteArray>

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

    // Nodes are named by their index, never by their label, so any name
    // (quotes, blanks, bytes Graphviz would read as syntax) is safe.
    QList<Agnode_t *> nodes;
    nodes.reserve(graph.nodes.size());
    for (int i = 0; i < graph.nodes.size(); ++i) {
        const QByteArray id = "n" + QByteArray::number(i);
        Agnode_t *n = agnode(g.get(), const_cast<char *>(id.constData()), 1);
        const QSizeF size = nodeSize(graph.nodes[i]);
        setAttr(n, "width", inches(qMax(size.width(), 1.0)));
        setAttr(n, "height", inches(qMax(size.height(), 1.0)));
        nodes << n;
    }
    QList<QPair<int, Agedge_t *>> edges; // index into graph.edges, edge
    for (int i = 0; i < graph.edges.size(); ++i) {
        const deps::GraphEdge &e = graph.edges[i];
        if (e.from < 0 || e.to < 0 || e.from >= nodes.size() || e.to >= nodes.size())
            continue;
        Agedge_t *edge = agedge(g.get(), nodes[e.from], nodes[e.to], nullptr, 1);
        if (!e.label.isEmpty())
            setAttr(edge, "label", labelForSize(e.label));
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
    out.boxes.reserve(nodes.size());
    for (Agnode_t *n : nodes) {
        const QPointF centre = toScene(ND_coord(n));
        const double w = ND_width(n) * kPointsPerInch, h = ND_height(n) * kPointsPerInch;
        out.boxes << QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h);
    }
    for (const auto &[index, edge] : edges) {
        const deps::GraphEdge &e = graph.edges[index];
        PlacedEdge placed {e.from, e.to, {}, e.label, {}};
        if (const splines *spl = ED_spl(edge)) {
            for (int b = 0; b < spl->size; ++b) {
                const bezier &bz = spl->list[b];
                if (bz.sflag)
                    placed.line << toScene(bz.sp);
                if (bz.size > 0)
                    placed.line << toScene(bz.list[0]);
                for (int k = 0; k + 3 < bz.size; k += 3) {
                    for (int step = 1; step <= kCurvePieces; ++step)
                        placed.line << toScene(cubic(bz.list + k, double(step) / kCurvePieces));
                }
                if (bz.eflag)
                    placed.line << toScene(bz.ep);
            }
        }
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
