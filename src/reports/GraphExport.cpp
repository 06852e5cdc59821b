#include "reports/GraphExport.h"

#include <QStringList>

#include <iterator>

namespace trellant {
namespace deps {

namespace {

// Colours: fill, outline.
constexpr const char *kProgramFill = "#dbe9f6";
constexpr const char *kProgramLine = "#2e6da4";
constexpr const char *kCopybookFill = "#fff2cc";
constexpr const char *kCopybookLine = "#b7950b";
constexpr const char *kMissingFill = "#f8d7da";
constexpr const char *kMissingLine = "#c0392b";
constexpr const char *kIgnoredFill = "#eeeeee";
constexpr const char *kIgnoredLine = "#888888";
constexpr const char *kUnresolvedFill = "#ffe8cc";
constexpr const char *kUnresolvedLine = "#c25e00";

// The kinds of the estate reports: colours, DOT shape, Mermaid brackets and
// class name, indexed by GraphNode::Kind.
struct KindStyle {
    const char *name;
    const char *fill;
    const char *line;
    const char *dotShape;
    const char *open;
    const char *close;
    const char *mermaidClass;
};
constexpr KindStyle kKindStyles[] = {
    {"program", kProgramFill, kProgramLine, "box", "[\"", "\"]", "program"},
    {"copybook", kCopybookFill, kCopybookLine, "note", "([\"", "\"])", "copybook"},
    {"job", "#e8def8", "#6a4c9c", "component", "[[\"", "\"]]", "job"},
    {"transaction", "#d3f0ec", "#1f7a70", "hexagon", "{{\"", "\"}}", "transaction"},
    {"table", "#dcf2d6", "#2e7d32", "cylinder", "[(\"", "\")]", "table"},
    {"file", "#e3e6f3", "#4a5490", "tab", "[/\"", "\"/]", "file"},
    {"data set", "#f6dfea", "#944068", "box3d", "[\\\"", "\"\\]", "dataset"},
    {"queue", "#dff3f8", "#1b7c9b", "cds", ">\"", "\"]", "queue"},
    {"map", "#f5edd6", "#7d6522", "parallelogram", "[/\"", "\"\\]", "map"},
};

const KindStyle &styleOf(GraphNode::Kind kind)
{
    const int i = int(kind);
    return kKindStyles[i >= 0 && i < int(std::size(kKindStyles)) ? i : 0];
}

// Inside a DOT double-quoted string the quote and the backslash (which
// starts escapes such as \N or \l in labels) are special, and Graphviz
// reads HTML entities in labels, so "&" is written as one; control
// characters would break the line structure, so they become blanks.
QString dotQuoted(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        if (c == QLatin1Char('&')) {
            out += QStringLiteral("&amp;");
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c.unicode() < 0x20 ? QChar(QLatin1Char(' ')) : c;
    }
    out += QLatin1Char('"');
    return out;
}

// Mermaid reads its own syntax inside labels (quotes, brackets, pipes,
// "#...;" entities, HTML), so everything but plain name characters is
// written as a numeric entity code, which it turns back into the character.
QString mermaidText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    const QList<uint> codePoints = text.toUcs4(); // one entity per character, not per UTF-16 half
    for (const uint u : codePoints) {
        const bool plain = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == ' ' ||
                           u == '-' || u == '_' || u == '.' || u == ':' || u == '$' || u == '@';
        if (plain)
            out += QChar(char16_t(u));
        else if (u < 0x20)
            out += QLatin1Char(' ');
        else
            out += QStringLiteral("#%1;").arg(u);
    }
    return out;
}

QString mermaidComment(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    }
    return out;
}

QString nodeId(int i)
{
    return QStringLiteral("n%1").arg(i);
}

bool validEdge(const Graph &g, const GraphEdge &e)
{
    return e.from >= 0 && e.to >= 0 && e.from < g.nodes.size() && e.to < g.nodes.size();
}

} // namespace

NodeColours ColoursOf(const GraphNode &n)
{
    if (n.unresolved)
        return {kUnresolvedFill, kUnresolvedLine};
    if (n.ignored)
        return {kIgnoredFill, kIgnoredLine};
    if (n.missing)
        return {kMissingFill, kMissingLine};
    const KindStyle &k = styleOf(n.kind);
    return {k.fill, k.line};
}

QString KindName(GraphNode::Kind kind)
{
    return QString::fromLatin1(styleOf(kind).name);
}

QList<GraphNode::Kind> AllKinds()
{
    return {GraphNode::Program, GraphNode::Copybook, GraphNode::Job,   GraphNode::Transaction, GraphNode::Table,
            GraphNode::File,    GraphNode::DataSet,  GraphNode::Queue, GraphNode::Map};
}

std::optional<GraphFormat> GraphFormatFromName(const QString &name)
{
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("dot"))
        return GraphFormat::Dot;
    if (n == QLatin1String("mermaid"))
        return GraphFormat::Mermaid;
    return std::nullopt;
}

QString ToDot(const Graph &g)
{
    QString out;
    out += QStringLiteral("digraph %1 {\n").arg(dotQuoted(g.title));
    out +=
        QStringLiteral("  graph [rankdir=LR, label=%1, labelloc=t, fontname=\"Helvetica\"];\n").arg(dotQuoted(g.title));
    out += QStringLiteral("  node [style=filled, fontname=\"Helvetica\"];\n");
    out += QStringLiteral("  edge [fontname=\"Helvetica\", fontsize=10];\n");
    for (int i = 0; i < g.nodes.size(); ++i) {
        const GraphNode &n = g.nodes[i];
        const NodeColours colours = ColoursOf(n);
        const char *fill = colours.fill;
        const char *line = colours.line;
        QString style = QStringLiteral("filled");
        if (n.ignored)
            style = QStringLiteral("\"filled,dotted\"");
        else if (n.missing || n.unresolved)
            style = QStringLiteral("\"filled,dashed\"");
        out += QStringLiteral("  %1 [label=%2, shape=%3, style=%4, fillcolor=\"%5\", color=\"%6\"")
                   .arg(nodeId(i), dotQuoted(n.name), QLatin1String(styleOf(n.kind).dotShape), style,
                        QLatin1String(fill), QLatin1String(line));
        if (n.chosen)
            out += QStringLiteral(", peripheries=2, penwidth=2");
        out += QStringLiteral("];\n");
    }
    for (const GraphEdge &e : g.edges) {
        if (!validEdge(g, e))
            continue;
        QStringList attrs;
        if (g.nodes[e.to].kind == GraphNode::Copybook)
            attrs << QStringLiteral("style=dashed");
        if (!e.label.isEmpty())
            attrs << QStringLiteral("label=%1").arg(dotQuoted(e.label));
        out += QStringLiteral("  %1 -> %2").arg(nodeId(e.from), nodeId(e.to));
        if (!attrs.isEmpty())
            out += QStringLiteral(" [%1]").arg(attrs.join(QStringLiteral(", ")));
        out += QStringLiteral(";\n");
    }
    out += QStringLiteral("}\n");
    return out;
}

QString ToMermaid(const Graph &g)
{
    QString out = QStringLiteral("flowchart LR\n");
    if (!g.title.isEmpty())
        out += QStringLiteral("%% %1\n").arg(mermaidComment(g.title));
    QStringList programs, copybooks, missing, ignored, chosen, unresolved;
    QList<QStringList> others(int(std::size(kKindStyles))); // the estate kinds' nodes
    for (int i = 0; i < g.nodes.size(); ++i) {
        const GraphNode &n = g.nodes[i];
        const QString id = nodeId(i);
        const QString label = mermaidText(n.name);
        if (n.kind == GraphNode::Program) {
            out += QStringLiteral("  %1[\"%2\"]\n").arg(id, label);
            programs << id;
        } else if (n.kind == GraphNode::Copybook) {
            out += QStringLiteral("  %1([\"%2\"])\n").arg(id, label);
            copybooks << id;
        } else {
            const KindStyle &k = styleOf(n.kind);
            out += QStringLiteral("  %1%2%3%4\n").arg(id, QLatin1String(k.open), label, QLatin1String(k.close));
            others[int(n.kind)] << id;
        }
        if (n.unresolved)
            unresolved << id;
        else if (n.ignored)
            ignored << id;
        else if (n.missing)
            missing << id;
        if (n.chosen)
            chosen << id;
    }
    for (const GraphEdge &e : g.edges) {
        if (!validEdge(g, e))
            continue;
        const QString arrow =
            g.nodes[e.to].kind == GraphNode::Copybook ? QStringLiteral("-.->") : QStringLiteral("-->");
        out += QStringLiteral("  %1 %2").arg(nodeId(e.from), arrow);
        if (!e.label.isEmpty())
            out += QStringLiteral("|%1|").arg(mermaidText(e.label));
        out += QStringLiteral(" %1\n").arg(nodeId(e.to));
    }
    out += QStringLiteral("  classDef program fill:%1,stroke:%2\n")
               .arg(QLatin1String(kProgramFill), QLatin1String(kProgramLine));
    out += QStringLiteral("  classDef copybook fill:%1,stroke:%2\n")
               .arg(QLatin1String(kCopybookFill), QLatin1String(kCopybookLine));
    for (int k = int(GraphNode::Job); k < others.size(); ++k) {
        if (!others[k].isEmpty())
            out += QStringLiteral("  classDef %1 fill:%2,stroke:%3\n")
                       .arg(QLatin1String(kKindStyles[k].mermaidClass), QLatin1String(kKindStyles[k].fill),
                            QLatin1String(kKindStyles[k].line));
    }
    out += QStringLiteral("  classDef missing fill:%1,stroke:%2,stroke-dasharray:5 5\n")
               .arg(QLatin1String(kMissingFill), QLatin1String(kMissingLine));
    out += QStringLiteral("  classDef ignored fill:%1,stroke:%2,stroke-dasharray:2 2\n")
               .arg(QLatin1String(kIgnoredFill), QLatin1String(kIgnoredLine));
    if (!unresolved.isEmpty())
        out += QStringLiteral("  classDef unresolved fill:%1,stroke:%2,stroke-dasharray:5 5\n")
                   .arg(QLatin1String(kUnresolvedFill), QLatin1String(kUnresolvedLine));
    out += QStringLiteral("  classDef chosen stroke-width:4px\n");
    // The later class wins where two set the same property, so the states
    // come after the kinds.
    QList<QPair<QString, QStringList>> classes {{QStringLiteral("program"), programs},
                                                {QStringLiteral("copybook"), copybooks}};
    for (int k = int(GraphNode::Job); k < others.size(); ++k)
        classes.append({QLatin1String(kKindStyles[k].mermaidClass), others[k]});
    classes += QList<QPair<QString, QStringList>> {{QStringLiteral("missing"), missing},
                                                   {QStringLiteral("ignored"), ignored},
                                                   {QStringLiteral("unresolved"), unresolved},
                                                   {QStringLiteral("chosen"), chosen}};
    for (const auto &c : classes) {
        if (!c.second.isEmpty())
            out += QStringLiteral("  class %1 %2\n").arg(c.second.join(QLatin1Char(',')), c.first);
    }
    return out;
}

QString RenderGraph(const Graph &g, GraphFormat format)
{
    return format == GraphFormat::Dot ? ToDot(g) : ToMermaid(g);
}

} // namespace deps
} // namespace trellant
