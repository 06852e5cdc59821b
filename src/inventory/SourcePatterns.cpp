#include "inventory/SourcePatterns.h"

#include <QSet>

namespace trellant {

const SourcePatterns &SourcePatterns::standard()
{
    static const SourcePatterns patterns({
        {kProgramKind, {QStringLiteral("*.PCO"), QStringLiteral("*.CBL"), QStringLiteral("*.COB")}},
        {kCopybookKind, {QStringLiteral("*.cpy")}},
        {kJobKind, {QStringLiteral("*.jcl")}},
        {kProcedureKind, {QStringLiteral("*.prc"), QStringLiteral("*.proc")}},
        {kControlCardKind, {QStringLiteral("*.ctl"), QStringLiteral("*.cntl")}},
        {kDefinitionKind, {QStringLiteral("*.csd")}},
    });
    return patterns;
}

const QStringList *SourcePatterns::patternsOf(const QString &kind) const
{
    for (const Kind &k : m_kinds) {
        if (k.name == kind)
            return &k.patterns;
    }
    return nullptr;
}

SourcePatterns SourcePatterns::withLists(const QHash<QString, QStringList> &given)
{
    const SourcePatterns &base = standard();
    std::vector<Kind> kinds;
    QSet<QString> placed;
    auto place = [&](const QString &kind) {
        if (placed.contains(kind))
            return;
        if (const auto it = given.constFind(kind); it != given.cend())
            kinds.push_back({kind, *it});
        else if (const QStringList *own = base.patternsOf(kind))
            kinds.push_back({kind, *own});
        else
            return;
        placed.insert(kind);
    };
    for (const SettableSourceKind &k : SettableSourceKinds())
        place(k.kind);
    for (const Kind &k : base.kinds())
        place(k.name);
    // Kinds no one can set in the window are still taken, after the others,
    // in a fixed order so that two runs list the same.
    QStringList rest;
    for (auto it = given.cbegin(); it != given.cend(); ++it) {
        if (!placed.contains(it.key()))
            rest << it.key();
    }
    rest.sort();
    for (const QString &kind : std::as_const(rest))
        place(kind);
    return SourcePatterns(std::move(kinds));
}

const std::vector<SettableSourceKind> &SettableSourceKinds()
{
    static const std::vector<SettableSourceKind> kinds {
        {kProgramKind, QStringLiteral("Programs"), QStringLiteral("programs"), QStringLiteral("Programs")},
        {kCopybookKind, QStringLiteral("Copybooks"), QStringLiteral("copybooks"), QStringLiteral("Copybooks")},
        {kJobKind, QStringLiteral("Jobs"), QStringLiteral("jobs"), QStringLiteral("Jobs")},
        {kProcedureKind, QStringLiteral("Procedures"), QStringLiteral("procedures"), QStringLiteral("Procedures")},
        {kControlCardKind, QStringLiteral("ControlCards"), QStringLiteral("control-cards"),
         QStringLiteral("Control cards")},
        {kDefinitionKind, QStringLiteral("Definitions"), QStringLiteral("definitions"), QStringLiteral("Definitions")},
    };
    return kinds;
}

std::optional<QStringList> ParsePatternList(const QString &text, QString *error)
{
    auto fail = [&](const QString &why) -> std::optional<QStringList> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    for (const QChar c : text) {
        // A tab or line end pasted into the field, an escape from a
        // terminal: no file name pattern means it, and it would not show.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || (c.unicode() >= 0x80 && c.unicode() < 0xa0))
            return fail(QStringLiteral("the patterns hold a control character (U+%1)")
                            .arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0')));
    }
    QStringList patterns;
    for (const QString &part : text.split(u';')) {
        const QString pattern = part.trimmed();
        if (pattern.isEmpty())
            continue;
        if (pattern.contains(u'/')) {
            // "/x" anchors at the start directory; any other empty folder
            // name would match no path at all.
            const QStringList folders = pattern.mid(pattern.startsWith(u'/') ? 1 : 0).split(u'/');
            for (const QString &folder : folders) {
                if (folder.isEmpty())
                    return fail(QStringLiteral("the pattern \"%1\" has an empty folder or file name between "
                                               "its \"/\"")
                                    .arg(pattern));
            }
        }
        patterns << pattern;
    }
    if (patterns.isEmpty() && !text.trimmed().isEmpty())
        return fail(QStringLiteral("\"%1\" holds no pattern, only separators; leave the value empty for no files "
                                   "of this kind")
                        .arg(text.trimmed()));
    return patterns;
}

QString JoinPatternList(const QStringList &patterns)
{
    return patterns.join(QStringLiteral("; "));
}

} // namespace trellant
