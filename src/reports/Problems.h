#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include "reports/Views.h"

namespace trellant {

// A file or name a rebuild passed over. The window collects them instead
// of stopping the rebuild with a message box for each, and shows them all
// at the end; the command line warns of the same as they happen.
struct Problem {
    // Reading: the statement-level reading of a program could not read a
    // copybook it includes (gone, unreadable, past the nesting limits).
    enum Kind { NotFound, Unreadable, NameTooLong, Reading };
    Kind kind = NotFound;
    QString program; // the member, for a name in a program; empty otherwise
    QString file; // the path as listed
    qint64 line = 0; // 0: not in a particular line
    QString message; // what a message box said of it
    QString name; // the name found, for a name too long

    bool operator==(const Problem &o) const
    {
        return kind == o.kind && program == o.program && file == o.file && line == o.line && message == o.message &&
               name == o.name;
    }
};

// The problems of one rebuild, in the order they came; the same problem
// told twice (a missing file is missed by the line count and by the scan)
// is kept once.
class ProblemList {
public:
    void add(const Problem &p);
    void clear() { m_items.clear(); }
    const QList<Problem> &items() const { return m_items; }
    int size() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.isEmpty(); }
    int count(Problem::Kind kind) const;

    // program, file, line, message, name; the line empty where there is none.
    static QStringList headings();
    ResultSet toResultSet() const;
    // Tab-separated with a heading line, for pasting into a spreadsheet; a
    // tab or line break inside a value becomes a blank so it cannot shift
    // cells.
    QString toTsv() const;
    // The CSV the command line writes for its reports.
    QString toCsv() const;
    // Aligned columns, names escaped for reading.
    QString toText() const;
    // The one message shown at the end of a rebuild: how many there were,
    // of which kind, and where to send a program with a name too long.
    QString summary() const;

private:
    QList<Problem> m_items;
};

} // namespace trellant
