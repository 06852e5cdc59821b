#include "db/RowWriter.h"

#include "db/Database.h"
#include "db/Schema.h"
#include "db/SideTables.h"

namespace trellant {

QSqlQuery &RowWriter::prepared(QSqlQuery &q, const QString &sql)
{
    if (q.lastQuery().isEmpty())
        q = m_db.prepare(sql);
    return q;
}

void RowWriter::write(QSqlQuery &q)
{
    m_db.execPrepared(q);
    m_db.noteRowInserted();
}

void RowWriter::lineCount(const QString &file, qint64 total, qint64 code, qint64 comment, qint64 blank,
                          const QString &type)
{
    QSqlQuery &q = prepared(m_lineCount, sql::kInsertLinecounter);
    q.bindValue(QStringLiteral(":ppro"), file);
    q.bindValue(QStringLiteral(":plines"), total);
    q.bindValue(QStringLiteral(":pcode"), code);
    q.bindValue(QStringLiteral(":pcmnt"), comment);
    q.bindValue(QStringLiteral(":pblank"), blank);
    q.bindValue(QStringLiteral(":ptyp"), type);
    write(q);
}

void RowWriter::copybook(const QString &name)
{
    QSqlQuery &q = prepared(m_copybook, sql::kInsertCopytable);
    q.bindValue(QStringLiteral(":pcopy"), name);
    write(q);
}

void RowWriter::include(const QString &program, const QString &copybook, qint64 line, const QString &type)
{
    QSqlQuery &q = prepared(m_include, sql::kInsertCoboltable);
    q.bindValue(QStringLiteral(":ppro"), program);
    q.bindValue(QStringLiteral(":pcpy"), copybook);
    q.bindValue(QStringLiteral(":pline"), line);
    q.bindValue(QStringLiteral(":ptyp"), type);
    write(q);
}

void RowWriter::call(const QString &program, const QString &subroutine, qint64 line)
{
    QSqlQuery &q = prepared(m_call, sql::kInsertCobolsubs);
    q.bindValue(QStringLiteral(":pprog"), program);
    q.bindValue(QStringLiteral(":psub"), subroutine);
    q.bindValue(QStringLiteral(":pline"), line);
    write(q);
}

void RowWriter::sourceFile(const QString &name, const QString &path, const QString &kind, qint64 bytes)
{
    QSqlQuery &q = prepared(m_sourceFile, sql::kInsertSourcefile);
    q.bindValue(QStringLiteral(":pname"), name);
    q.bindValue(QStringLiteral(":ppath"), path);
    q.bindValue(QStringLiteral(":pkind"), kind);
    q.bindValue(QStringLiteral(":pbytes"), bytes);
    write(q);
}

void RowWriter::copybookRef(const QString &copybook, const QString &reference, qint64 line, const QString &type)
{
    QSqlQuery &q = prepared(m_copybookRef, sql::kInsertCopybookrefs);
    q.bindValue(QStringLiteral(":pcopy"), copybook);
    q.bindValue(QStringLiteral(":pref"), reference);
    q.bindValue(QStringLiteral(":pline"), line);
    q.bindValue(QStringLiteral(":ptyp"), type);
    write(q);
}

} // namespace trellant
