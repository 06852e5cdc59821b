#pragma once
#include <QSqlQuery>
#include <QString>

namespace trellant {

class Database;

// Writes the rows of a rebuild. Each insert is prepared once, on first use,
// on the connection's transaction, and its parameters are bound here beside
// the statement's text; every row counts towards the batch commit.
class RowWriter {
public:
    explicit RowWriter(Database &db) : m_db(db) { }

    // linecounter: one counted file; `type` is "program" or "copybook".
    void lineCount(const QString &file, qint64 total, qint64 code, qint64 comment, qint64 blank, const QString &type);
    // copytable: one catalogued copybook.
    void copybook(const QString &name);
    // coboltable: a COPY or EXEC SQL INCLUDE of a program; `type` is
    // "COPY" or "EXEC SQL".
    void include(const QString &program, const QString &copybook, qint64 line, const QString &type);
    // cobolsubs: a CALL of a program.
    void call(const QString &program, const QString &subroutine, qint64 line);
    // sourcefile: a listed file that could be read; `kind` is "program" or
    // "copybook".
    void sourceFile(const QString &name, const QString &path, const QString &kind, qint64 bytes);
    // copybookrefs: a COPY, EXEC SQL INCLUDE or CALL inside a copybook.
    void copybookRef(const QString &copybook, const QString &reference, qint64 line, const QString &type);

private:
    QSqlQuery &prepared(QSqlQuery &q, const QString &sql);
    void write(QSqlQuery &q);

    Database &m_db;
    QSqlQuery m_lineCount, m_copybook, m_include, m_call, m_sourceFile, m_copybookRef;
};

} // namespace trellant
