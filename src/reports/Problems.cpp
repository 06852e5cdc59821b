#include "reports/Problems.h"

#include "common/Messages.h"
#include "reports/Export.h"

namespace trellant {

void ProblemList::add(const Problem &p)
{
    if (!m_items.contains(p))
        m_items << p;
}

int ProblemList::count(Problem::Kind kind) const
{
    return int(std::count_if(m_items.begin(), m_items.end(), [kind](const Problem &p) { return p.kind == kind; }));
}

QStringList ProblemList::headings()
{
    return {QStringLiteral("program"), QStringLiteral("file"), QStringLiteral("line"), QStringLiteral("message"),
            QStringLiteral("name")};
}

ResultSet ProblemList::toResultSet() const
{
    ResultSet rs;
    rs.columns = headings();
    for (const Problem &p : m_items)
        rs.rows << QVariantList {p.program, p.file, p.line > 0 ? QVariant(p.line) : QVariant(QString()), p.message,
                                 p.name};
    return rs;
}

QString ProblemList::toTsv() const
{
    const auto cell = [](QString v) {
        for (QChar &c : v)
            if (c == u'\t' || c == u'\n' || c == u'\r')
                c = u' ';
        return v;
    };
    QString out = headings().join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (const Problem &p : m_items) {
        out += QStringList {cell(p.program), cell(p.file), p.line > 0 ? QString::number(p.line) : QString(),
                            cell(p.message), cell(p.name)}
                   .join(QLatin1Char('\t')) +
               QLatin1Char('\n');
    }
    return out;
}

QString ProblemList::toCsv() const
{
    return ToCsv(toResultSet());
}

QString ProblemList::toText() const
{
    return ToText(toResultSet());
}

QString ProblemList::summary() const
{
    const int n = size();
    QString text = n == 1 ? QStringLiteral("The rebuild passed over 1 problem")
                          : QStringLiteral("The rebuild passed over %1 problems").arg(n);
    QStringList parts;
    const auto part = [&](Problem::Kind kind, const QString &one, const QString &many) {
        const int k = count(kind);
        if (k > 0)
            parts << (k == 1 ? one : many.arg(k));
    };
    part(Problem::NotFound, QStringLiteral("1 file not found"), QStringLiteral("%1 files not found"));
    part(Problem::Unreadable, QStringLiteral("1 file that could not be read"),
         QStringLiteral("%1 files that could not be read"));
    part(Problem::NameTooLong, QStringLiteral("1 subroutine name too long"),
         QStringLiteral("%1 subroutine names too long"));
    part(Problem::Reading, QStringLiteral("1 include the statement reading could not follow"),
         QStringLiteral("%1 includes the statement reading could not follow"));
    text += QStringLiteral(": ") + parts.join(QStringLiteral(", ")) + QStringLiteral(". The list follows.");
    if (count(Problem::NameTooLong) > 0)
        text += QLatin1Char('\n') + messages::kSubroutineTooLong + QLatin1Char('\n') + messages::sendProgramTo();
    return text;
}

} // namespace trellant
