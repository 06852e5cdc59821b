#include "db/RowWriter.h"

#include "db/Database.h"
#include "db/Schema.h"
#include "db/SideTables.h"

namespace trellant {

RowWriter::RowWriter(Database &db)
    : m_db(db),
      m_batched(db.rebuildsInOneTransaction()),
      m_lineCount {"linecounter",
                   {QStringLiteral(":ppro"), QStringLiteral(":plines"), QStringLiteral(":pcode"),
                    QStringLiteral(":pcmnt"), QStringLiteral(":pblank"), QStringLiteral(":ptyp")},
                   sql::kInsertLinecounter,
                   {},
                   {},
                   {}},
      m_copybook {"copytable", {QStringLiteral(":pcopy")}, sql::kInsertCopytable, {}, {}, {}},
      m_include {"coboltable",
                 {QStringLiteral(":ppro"), QStringLiteral(":pcpy"), QStringLiteral(":pline"), QStringLiteral(":ptyp")},
                 sql::kInsertCoboltable,
                 {},
                 {},
                 {}},
      m_call {"cobolsubs",
              {QStringLiteral(":pprog"), QStringLiteral(":psub"), QStringLiteral(":pline")},
              sql::kInsertCobolsubs,
              {},
              {},
              {}},
      m_sourceFile {"sourcefile",
                    {QStringLiteral(":pname"), QStringLiteral(":ppath"), QStringLiteral(":pkind"),
                     QStringLiteral(":pbytes")},
                    sql::kInsertSourcefile,
                    {},
                    {},
                    {}},
      m_copybookRef {"copybookrefs",
                     {QStringLiteral(":pcopy"), QStringLiteral(":pref"), QStringLiteral(":pline"),
                      QStringLiteral(":ptyp")},
                     sql::kInsertCopybookrefs,
                     {},
                     {},
                     {}},
      m_programCall {"programcalls",
                     {QStringLiteral(":pprog"), QStringLiteral(":ptarget"), QStringLiteral(":pline"),
                      QStringLiteral(":ptyp"), QStringLiteral(":pres"), QStringLiteral(":pincpy"),
                      QStringLiteral(":pcpyline")},
                     sql::kInsertProgramcalls,
                     {},
                     {},
                     {}},
      m_programInclude {"programincludes",
                        {QStringLiteral(":pprog"), QStringLiteral(":pcpy"), QStringLiteral(":pline"),
                         QStringLiteral(":ptyp"), QStringLiteral(":pincpy"), QStringLiteral(":pcpyline")},
                        sql::kInsertProgramincludes,
                        {},
                        {},
                        {}}
{
}

void RowWriter::write(Table &t, std::initializer_list<QVariant> values)
{
    if (m_batched) {
        for (const QVariant &v : values)
            t.pending << v;
        m_db.noteRowInserted();
        if (t.pending.size() == qsizetype(kBatchRows) * t.columns())
            send(t);
        return;
    }
    if (t.single.lastQuery().isEmpty())
        t.single = m_db.prepare(t.insert);
    int i = 0;
    for (const QVariant &v : values)
        t.single.bindValue(t.parameters.at(i++), v);
    m_db.execPrepared(t.single);
    m_db.noteRowInserted();
}

void RowWriter::send(Table &t)
{
    if (t.pending.isEmpty())
        return;
    const int rows = int(t.pending.size() / t.columns());
    // The values in the order of the table's columns, as the one-row
    // statements give them; positional, so one statement serves every row.
    auto statement = [&t](int n) {
        const QString row = QLatin1Char('(') + QStringLiteral("?,").repeated(t.columns() - 1) + QStringLiteral("?)");
        QStringList all;
        for (int i = 0; i < n; ++i)
            all << row;
        return QStringLiteral("INSERT INTO %1 VALUES ").arg(QLatin1String(t.name)) + all.join(QLatin1Char(','));
    };
    QSqlQuery partial;
    QSqlQuery *q = &t.batch;
    if (rows == kBatchRows) {
        if (t.batch.lastQuery().isEmpty())
            t.batch = m_db.prepare(statement(kBatchRows));
    } else {
        partial = m_db.prepare(statement(rows));
        q = &partial;
    }
    for (int i = 0; i < t.pending.size(); ++i)
        q->bindValue(i, t.pending.at(i));
    t.pending.clear();
    m_db.execPrepared(*q);
}

void RowWriter::flush()
{
    for (Table *t : {&m_lineCount, &m_copybook, &m_include, &m_call, &m_sourceFile, &m_copybookRef, &m_programCall,
                     &m_programInclude})
        send(*t);
}

void RowWriter::lineCount(const QString &file, qint64 total, qint64 code, qint64 comment, qint64 blank,
                          const QString &type)
{
    write(m_lineCount, {file, total, code, comment, blank, type});
}

void RowWriter::copybook(const QString &name)
{
    write(m_copybook, {name});
}

void RowWriter::include(const QString &program, const QString &copybook, qint64 line, const QString &type)
{
    write(m_include, {program, copybook, line, type});
}

void RowWriter::call(const QString &program, const QString &subroutine, qint64 line)
{
    write(m_call, {program, subroutine, line});
}

void RowWriter::sourceFile(const QString &name, const QString &path, const QString &kind, qint64 bytes)
{
    write(m_sourceFile, {name, path, kind, bytes});
}

void RowWriter::copybookRef(const QString &copybook, const QString &reference, qint64 line, const QString &type)
{
    write(m_copybookRef, {copybook, reference, line, type});
}

namespace {
// NULL rather than an empty text: the program's own text has no copybook.
QVariant copybookOrNull(const QString &name)
{
    return name.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(name);
}
} // namespace

void RowWriter::programCall(const QString &program, const QString &target, qint64 line, const QString &callType,
                            const QString &resolvedBy, const QString &inCopybook, qint64 copybookLine)
{
    write(m_programCall, {program, target, line, callType, resolvedBy, copybookOrNull(inCopybook), copybookLine});
}

void RowWriter::programInclude(const QString &program, const QString &copybook, qint64 line, const QString &type,
                               const QString &inCopybook, qint64 copybookLine)
{
    write(m_programInclude, {program, copybook, line, type, copybookOrNull(inCopybook), copybookLine});
}

} // namespace trellant
