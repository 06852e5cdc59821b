#pragma once
#include <QList>
#include <QString>

#include <optional>

namespace trellant {
namespace deps {

// A small drawing of one dependency report: what impact-of, callers-closure
// and call-tree found, as nodes and arrows, ready to be written as Graphviz
// DOT or Mermaid text.
struct GraphNode {
    // The estate reports (Estate.h) also draw what starts programs and what
    // they touch, each kind in a shape and colour of its own.
    enum Kind { Program, Copybook, Job, Transaction, Table, File, DataSet, Queue, Map };
    QString name; // the label, as the report's rows show it
    Kind kind = Program;
    bool missing = false; // a program not found / a copybook not catalogued
    bool ignored = false; // missing, but on the ignore list: a system product's member
    bool chosen = false; // the node the report was asked about
    // A call through a data name that no literal resolves: a Program node
    // whose name says the data name and the line ("WS-PGM: data name, not
    // resolved, line 7"); nothing to click through to.
    bool unresolved = false;
};

// An arrow `from` -> `to` (indexes into Graph::nodes). An arrow into a
// copybook is an include (COPY or EXEC SQL INCLUDE), an arrow into a program
// a call; `label` names its kind ("include", "CALL", "LINK", "XCTL", several
// joined by "/"), and where a call is written when that is not the calling
// program itself ("CALL in ERRCPY": a copybook the program includes).
struct GraphEdge {
    int from = 0;
    int to = 0;
    QString label;
};

struct Graph {
    QString title; // e.g. "impact-of CUSTREC"
    QList<GraphNode> nodes;
    QList<GraphEdge> edges;
};

enum class GraphFormat { Dot, Mermaid };

// "dot" or "mermaid" (any case); nothing for another name.
std::optional<GraphFormat> GraphFormatFromName(const QString &name);

// The fill and outline a node is drawn with ("#rrggbb"), by kind and
// state as listed below; the window's own drawing uses them too, so that a
// picture on screen and its exported DOT or Mermaid look alike.
struct NodeColours {
    const char *fill;
    const char *line;
};
NodeColours ColoursOf(const GraphNode &n);

// What a kind is called in legends and tooltips ("job", "data set").
QString KindName(GraphNode::Kind kind);
// Every kind, in the legend's order.
QList<GraphNode::Kind> AllKinds();

// The drawing conventions, the same in both formats:
//   program   rectangle, light blue
//   copybook  DOT "note" shape / Mermaid stadium, light yellow
//   missing   red dashed outline on pink (either kind keeps its shape)
//   ignored   grey dotted outline on grey: missing, but a system product's
//   chosen    doubled (DOT) or thick (Mermaid) outline
//   unresolved  orange dashed outline on light orange: a data name no
//             literal resolves
//   job       DOT "component" / Mermaid subroutine, lilac
//   transaction  hexagon, teal
//   table     cylinder, green
//   file      DOT "tab" / Mermaid parallelogram, slate (a ddname or CICS file)
//   data set  DOT "box3d" / Mermaid reversed parallelogram, rose
//   queue     DOT "cds" / Mermaid flag, light blue-green
//   map       DOT "parallelogram" / Mermaid trapezoid, sand
//   include   dashed arrow, labelled "include"
//   call      solid arrow, labelled with its kind (CALL, LINK, XCTL), and
//             "in COPYBOOK" when written in an included copybook
// Left to right; nodes are written in the graph's order, then the arrows.
// Labels are escaped, so any name (quotes, backslashes, brackets, non-ASCII)
// gives text the tools accept.
QString ToDot(const Graph &g);
QString ToMermaid(const Graph &g);
QString RenderGraph(const Graph &g, GraphFormat format);

} // namespace deps
} // namespace trellant
