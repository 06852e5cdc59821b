/*
 * Turns query results into what the grid shows, copies and names, and leads from a cell to the
 * source files behind it. For that path, NameColumns or SourceColumnFor picks the column, KindOf
 * settles its kind from the row, and SourceFiles::find looks the value up in an index that load
 * fills once through add. Counting is separate: CountViewRows wraps a view's own statement and
 * reads one number. Apart from the SourceFiles index and the cached patterns, the functions keep
 * no state between calls.
 */
#include "reports/GridText.h"

#include <QRegularExpression>

#include <QSqlError>
#include <algorithm>

#include "common/StoredName.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "db/SideTables.h"

namespace trellant::grid {

QString ColumnCaption(const QString &field)
{
    // Anchored at both ends, so "COUNT(*)" becomes "count" while a field such as "linecount" keeps
    // its name.
    static const QRegularExpression count(QStringLiteral("^\\s*count\\s*\\(.*\\)\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption);
    return count.match(field).hasMatch() ? QStringLiteral("count") : field;
}

bool IsNumber(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double: return true;
    default: return false;
    }
}

QString PlainText(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString();
}

QString ShownText(const QVariant &v, const QLocale &locale)
{
    if (v.isNull())
        return {};
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong: return locale.toString(v.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong: return locale.toString(v.toULongLong());
    // Fifteen significant digits show 0.1 as 0.1; seventeen would bring out the binary remainder,
    // 0.10000000000000001.
    case QMetaType::Double: return locale.toString(v.toDouble(), 'g', 15);
    default: return v.toString();
    }
}

QString ToTsv(const QStringList &headings, const QList<QStringList> &rows)
{
    auto line = [](const QStringList &cells) {
        QStringList clean;
        clean.reserve(cells.size());
        // Each cell is taken by value, so the replacements leave the caller's rows untouched. It
        // goes character by character: a "\r\n" inside a cell becomes two blanks.
        for (QString c : cells) {
            for (QChar &ch : c) {
                if (ch == u'\t' || ch == u'\n' || ch == u'\r')
                    ch = u' ';
            }
            clean << c;
        }
        return clean.join(QLatin1Char('\t')) + QLatin1Char('\n');
    };
    QString out = line(headings);
    for (const QStringList &row : rows)
        out += line(row);
    return out;
}

QString ViewTitle(View view, const QString &name)
{
    // The views that take no parameter ignore the name. With no default label, a compiler can warn
    // when a new View has no title here.
    switch (view) {
    case View::CopybooksOf: return QStringLiteral("Copybooks of program %1").arg(name);
    case View::ProgramsUsing: return QStringLiteral("Programs using copybook %1").arg(name);
    // Which calls a call view holds, in its title: the two kinds differ.
    case View::SubprogramsOf: return QStringLiteral("Subprograms of program %1 (CALL literals only)").arg(name);
    case View::CallersOf: return QStringLiteral("Callers of subprogram %1 (CALL literals only)").arg(name);
    case View::SubprogramsOfAllCalls:
        return QStringLiteral("Subprograms of program %1 (all calls: CALL, LINK, XCTL, data names, copybooks)")
            .arg(name);
    case View::CallersOfAllCalls:
        return QStringLiteral("Callers of subprogram %1 (all calls: CALL, LINK, XCTL, data names, copybooks)")
            .arg(name);
    case View::UnresolvedCalls: return QStringLiteral("Unresolved calls");
    case View::UnusedCopybooks: return QStringLiteral("Copybooks not used");
    case View::DuplicateCopybooks: return QStringLiteral("Duplicate copybooks");
    case View::LineCounts: return QStringLiteral("Line counts");
    }
    return {};
}

QString FileNameFor(const QString &title, const QString &fallback)
{
    // A note in parentheses after the title ("(all calls: ...)") says what
    // the rows are; the file's name needs only the question.
    const qsizetype note = title.indexOf(QStringLiteral(" ("));
    // "Callers of subprogram PAY01 (CALL literals only)" is cut before " (" and ends as
    // "Callers_of_subprogram_PAY01". A title that begins with " (" is kept whole, since cutting at
    // 0 would leave nothing.
    const QStringView named = note > 0 ? QStringView(title).left(note) : QStringView(title);
    QString out;
    for (const QChar c : named) {
        const bool plain = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
                           c == u'-' || c == u'_' || c == u'$' || c == u'#' || c == u'@';
        out += plain ? c : QChar(u'_');
    }
    return out.isEmpty() ? fallback : out;
}

namespace {

// The kind a column of that name holds, or nullopt for a column that names
// no file.
std::optional<SourceKind> nameColumnKind(const QString &field)
{
    const QString f = field.toLower();
    if (f == QLatin1String("program") || f == QLatin1String("subroutine") || f == QLatin1String("subprogram"))
        return SourceKind::Program;
    if (f == QLatin1String("copybook") || f == QLatin1String("copybooks"))
        return SourceKind::Copybook;
    // The column's name does not tell program from copybook here; KindOf decides later from the
    // row's "type" value.
    if (f == QLatin1String("member") || f == QLatin1String("name") || f == QLatin1String("filename"))
        return SourceKind::Any;
    return std::nullopt;
}

// Columns that hold a name as a statement wrote it, not a file's.
NameUse nameUse(const QString &field)
{
    // The split matters to SourceFiles::find, which looks up a referenced program under one key
    // but a found one under several. "program" is left out because it holds the file's own name.
    const QString f = field.toLower();
    return f == QLatin1String("subroutine") || f == QLatin1String("subprogram") || f == QLatin1String("copybook") ||
                   f == QLatin1String("copybooks")
               ? NameUse::Referenced
               : NameUse::Found;
}

bool isLineColumn(const QString &field)
{
    const QString f = field.toLower();
    return f == QLatin1String("codeline") || f == QLatin1String("line");
}

} // namespace

QList<SourceColumn> NameColumns(const QStringList &fields)
{
    // The line column is sought in a pass of its own, because it may stand to the right of the
    // name it belongs to. The fields program, copybook, codeline give column 0 with line column 2,
    // then column 1 with line column -1.
    QList<SourceColumn> out;
    int line = -1;
    for (int i = 0; i < fields.size(); ++i) {
        if (isLineColumn(fields.at(i)) && line < 0)
            line = i;
    }
    for (int i = 0; i < fields.size(); ++i) {
        if (const auto kind = nameColumnKind(fields.at(i)))
            out.append({i, *kind, out.isEmpty() ? line : -1, nameUse(fields.at(i))});
    }
    return out;
}

SourceColumn SourceColumnFor(const QStringList &fields, int clicked)
{
    const QList<SourceColumn> names = NameColumns(fields);
    for (const SourceColumn &c : names) {
        if (c.column == clicked)
            return c;
    }
    // A click on a cell that names no file, such as the line number, follows the first name
    // column. Without a name column the result has column -1 and isValid() is false.
    return names.isEmpty() ? SourceColumn {} : names.first();
}

SourceKind KindOf(const SourceColumn &c, const QVariantList &row, const QStringList &fields)
{
    if (c.kind != SourceKind::Any)
        return c.kind;
    // Without a "type" field, or with a row too short to reach it, the value is an empty string. A
    // value that matches neither constant leaves the kind open, and find then searches both
    // indexes.
    const int type = int(fields.indexOf(QStringLiteral("type")));
    const QString value = type >= 0 ? row.value(type).toString() : QString();
    if (value == sql::kSourceKindProgram)
        return SourceKind::Program;
    if (value == sql::kSourceKindCopybook)
        return SourceKind::Copybook;
    return SourceKind::Any;
}

void SourceFiles::add(const SourceFile &f)
{
    // The hashes hold positions in m_files, so the size is taken before the append: it is the
    // index this file is about to get.
    if (f.kind == SourceKind::Copybook)
        m_copybooks.insert(ReferenceKey(f.name), int(m_files.size()));
    else
        m_programs.insert(FoundProgramKey(f.name), int(m_files.size()));
    m_files.append(f);
    // The longest folder that holds every path so far.
    const qsizetype slash = f.path.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash > 0 ? f.path.left(slash) : QString();
    if (m_files.size() == 1) {
        m_root = folder;
        return;
    }
    // Climbs one folder at a time until the new file fits: with root "/src/prod" and folder
    // "/src/test" the root becomes "/src". The added "/" keeps "/src/production" from passing as a
    // folder below "/src/prod". Once empty, the root stays empty, as only the first file sets it
    // outright.
    while (!m_root.isEmpty() && folder != m_root && !folder.startsWith(m_root + QLatin1Char('/'))) {
        const qsizetype up = m_root.lastIndexOf(QLatin1Char('/'));
        m_root = up > 0 ? m_root.left(up) : QString();
    }
}

// Depends on the root as it stands now, which a later add can shorten, so the answers are final
// only after all files are in. With root "/src", the path "/src/test/A.cbl" gives "test"; a folder
// outside the root comes back whole.
QString SourceFiles::folderOf(const QString &path) const
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash > 0 ? path.left(slash) : QString();
    if (folder == m_root)
        return QStringLiteral(".");
    if (!m_root.isEmpty() && folder.startsWith(m_root + QLatin1Char('/')))
        return folder.mid(m_root.size() + 1);
    return folder;
}

QList<SourceFile> SourceFiles::find(const QString &name, SourceKind kind, NameUse use) const
{
    QList<SourceFile> programs, copybooks;
    if (kind != SourceKind::Copybook) {
        // A referenced name is its first word; a name found is looked for
        // whole first, as the dependency reports look for a name asked about.
        const QStringList keys =
            use == NameUse::Referenced ? QStringList {ReferenceKey(name)} : ProgramLookupKeys(name);
        // The first key that yields a file ends the search, so a match on the whole name is not
        // mixed with weaker ones.
        for (const QString &key : keys) {
            for (int i : m_programs.values(key)) {
                // m_programs also holds files of unknown kind. They match a search for Any but not
                // one for Program.
                if (kind == SourceKind::Any || m_files.at(i).kind == kind)
                    programs.append(m_files.at(i));
            }
            if (!programs.isEmpty())
                break;
        }
    }
    if (kind != SourceKind::Program) {
        // Copybooks have a single key, so `use` makes no difference to them.
        for (int i : m_copybooks.values(ReferenceKey(name)))
            copybooks.append(m_files.at(i));
    }
    // A name's files in the order of their paths, so that the list offered
    // does not change with the order the rebuild happened to find them in.
    const auto byPath = [](const SourceFile &a, const SourceFile &b) { return a.path < b.path; };
    std::stable_sort(programs.begin(), programs.end(), byPath);
    std::stable_sort(copybooks.begin(), copybooks.end(), byPath);
    return programs + copybooks;
}

SourceFiles SourceFiles::load(Database &db)
{
    SourceFiles files;
    DatabaseRunner runner(db);
    // Asked first because the SELECT would fail on a missing table.
    if (!TableExists(runner, QStringLiteral("sourcefile")))
        return files;
    db.forEachRow(QStringLiteral("SELECT name, path, kind FROM sourcefile"), [&](QSqlQuery &q) {
        const QString kind = q.value(2).toString();
        files.add({q.value(0).toString(), q.value(1).toString(),
                   kind == sql::kSourceKindCopybook  ? SourceKind::Copybook
                   : kind == sql::kSourceKindProgram ? SourceKind::Program
                                                     : SourceKind::Any});
    });
    return files;
}

namespace {

QSqlQuery startStatement(Database &db, const QString &statement, View view, const QString &name)
{
    if (!db.isOpen())
        throw Error(QStringLiteral("Not connected to a database: cannot run \"%1\".").arg(statement));
    // The name is bound as a parameter, not put into the text, and only when the view has one. The
    // query comes back still open: the caller reads it and then calls endRead.
    const QString param = ViewParameter(view);
    return db.read(statement, param.isEmpty() ? Database::Params {} : Database::Params {{param, name}});
}

} // namespace

namespace {
// The statement without its closing ORDER BY, which changes no count: kept,
// it makes SQLite read every column of every row to count them, where
// without it the count is read from an index alone (177,000 callers of one
// name: 290 ms against 20 ms).
QString withoutClosingOrder(const QString &statement)
{
    static const QRegularExpression orderBy(QStringLiteral("\\border\\s+by\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    // The last match is the only candidate for the closing clause; earlier ones belong to inner
    // queries or windows.
    qsizetype last = -1;
    for (auto it = orderBy.globalMatch(statement); it.hasNext();)
        last = it.next().capturedStart();
    if (last < 0)
        return statement;
    // Only an ORDER BY of the statement itself, not of a subquery or a
    // window: no parenthesis may stand after it.
    const QStringView tail = QStringView(statement).mid(last);
    // "OVER (ORDER BY x) FROM t" has a ")" after the match and is kept whole. So is a closing
    // "ORDER BY UPPER(name)", which costs time but leaves the count right.
    if (tail.contains(QLatin1Char('(')) || tail.contains(QLatin1Char(')')))
        return statement;
    // Everything from ORDER BY on is dropped, so this suits statements whose sort is their last
    // clause.
    return statement.left(last);
}
} // namespace

qint64 CountViewRows(Database &db, View view, const QString &name)
{
    // The derived table gets the alias "counted" because several databases demand one; it is
    // written without AS, which Oracle does not accept there.
    const QString statement =
        QStringLiteral("SELECT COUNT(*) FROM (%1) counted").arg(withoutClosingOrder(ViewStatement(view, db.protocol())));
    QSqlQuery q = startStatement(db, statement, view, name);
    // The number is copied out before endRead finishes the query. No row at all counts as 0.
    const qint64 n = q.next() ? q.value(0).toLongLong() : 0;
    db.endRead(q, statement);
    return n;
}

} // namespace trellant::grid
