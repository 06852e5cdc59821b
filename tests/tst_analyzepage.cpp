// The Analyze page of the real window, driven by Qt Test on a database
// rebuilt from a small source tree, and `trellant-cli report` run on the
// same database. The rows are worked out by hand next to the tree.
#include <QtTest>

#include "CliRunner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>

#include <memory>

#include "ScriptedDialogs.h"
#include "ReportFixture.h"
#include "analysis/Pipeline.h"
#include "app/Unit1.h"
#include "app/Widgets.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "inventory/SourceInventory.h"
#include "reports/Views.h"

using namespace trellant;
using namespace fixture;

namespace {

const QStringList kProg1Copies{"PROG1|CUSTREC|3|COPY", "PROG1|CUSTREC|8|COPY", "PROG1|DATEUTL|5|COPY",
                               "PROG1|SQLCA|6|EXEC SQL"};
const QStringList kLineListing{"PROG1|9|6|2|1|program",    "CUSTREC|8|4|2|2|copybook", "OLDREC|7|5|1|1|copybook",
                               "OLDREC|6|2|2|2|copybook",  "prog2|5|3|1|1|program",    "DATEUTL|4|3|0|1|copybook",
                               "DATEUTL|3|2|1|0|copybook", "NOCALL|2|1|1|0|program",   "dateutl|1|1|0|0|copybook"};

QStringList items(const QComboBox *combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<pdftotext failed: %1>").arg(QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A row's values in order on one line of the text, apart from the padding.
bool holdsRow(const QString &text, const QString &row)
{
    QStringList parts;
    for (const QString &cell : row.split(QLatin1Char('|')))
        parts << QRegularExpression::escape(cell);
    const QRegularExpression re(QStringLiteral("(^|\\n)[ \\t]*") + parts.join(QStringLiteral("[ \\t]+")) +
                                QStringLiteral("[ \\t]*(\\n|$)"));
    return text.contains(re);
}

} // namespace

class TestAnalyzePage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void showingThePageFillsTheNameLists();
    void typingRunsTheViewForEveryKeystroke();
    void pickingAName_data();
    void pickingAName();
    void columnWidths_data();
    void columnWidths();
    void reportButtons_data();
    void reportButtons();
    void lineCounter();
    void lineCounterNeedsCountedRebuild();
    void printWithoutView();
    void printView_data();
    void printView();
    void printCancelled();
    void cliReport_data();
    void cliReport();
    void cliLineCounts();
    void cliLineCountsMissing();
    void cliUsage_data();
    void cliUsage();
    void cliMissingDatabase();

private:
    QString prepare(const QString &name, bool countLines);
    QStringList gridRows() const;
    QStringList gridColumns() const;
    QString status() const { return m_w->StatusBar1->currentMessage(); }
    QStringList labels() const;
    void typeInto(QComboBox *combo, const QString &text);

    QTemporaryDir m_home;
    QString m_tree;
    QString m_counted, m_uncounted, m_windowDb;
    SourceLists m_lists;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<TForm1> m_w;
};

QString TestAnalyzePage::prepare(const QString &name, bool countLines)
{
    const QString file = m_home.filePath(name);
    rebuildInto(file, m_lists.programs, m_lists.copybooks, countLines);
    return file;
}

void TestAnalyzePage::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Nothing of the user's own data or settings may be touched.
    for (const char *var : {"LOCALAPPDATA", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        const QString dir = m_home.filePath(QString::fromLatin1(var).toLower());
        QVERIFY(QDir().mkpath(dir));
        qputenv(var, QFile::encodeName(dir));
    }
    m_tree = m_home.filePath(QStringLiteral("src"));
    writeFixture(m_tree);
    m_lists = FindSourceFiles(m_tree);
    QCOMPARE(m_lists.programs.size(), 3);
    QCOMPARE(m_lists.copybooks.size(), 6);
    m_counted = prepare(QStringLiteral("counted.db"), true);
    m_uncounted = prepare(QStringLiteral("uncounted.db"), false);
    // The window keeps its file in the data folder named after the executable.
    m_windowDb = m_home.filePath(QStringLiteral("localappdata/tst_analyzepage/coboldb.db"));
    QVERIFY(QDir().mkpath(QFileInfo(m_windowDb).path()));
}

void TestAnalyzePage::init()
{
    QFile::remove(m_windowDb);
    QVERIFY(QFile::copy(m_counted, m_windowDb));
    QFile(m_windowDb).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    m_dialogs = std::make_unique<ScriptedDialogs>();
    m_w = std::make_unique<TForm1>(m_dialogs.get());
    m_w->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
    m_w->btnConnect->click();
    QVERIFY(m_w->isConnected());
    m_w->PageControl1->setCurrentIndex(1);
    QCOMPARE(m_w->PageControl1->currentIndex(), 1);
}

void TestAnalyzePage::cleanup()
{
    const QStringList errors = m_dialogs->shown.filter(QRegularExpression(QStringLiteral("^error")));
    m_w.reset();
    m_dialogs.reset();
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
}

QStringList TestAnalyzePage::gridRows() const
{
    const QAbstractItemModel *m = m_w->DBGrid1->model();
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            cells << m->data(m->index(r, c)).toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

QStringList TestAnalyzePage::gridColumns() const
{
    const QAbstractItemModel *m = m_w->DBGrid1->model();
    QStringList out;
    for (int c = 0; c < m->columnCount(); ++c)
        out << m->headerData(c, Qt::Horizontal).toString();
    return out;
}

QStringList TestAnalyzePage::labels() const
{
    QStringList out;
    for (const QLabel *l : {m_w->lblTotP, m_w->lblCodeP, m_w->lblCommentP, m_w->lblBlankP, m_w->lblTotC, m_w->lblCodeC,
                            m_w->lblCommentC, m_w->lblBlankC, m_w->lblTotA, m_w->lblCodeA, m_w->lblCommentA,
                            m_w->lblBlankA})
        out << l->text();
    return out;
}

void TestAnalyzePage::typeInto(QComboBox *combo, const QString &text)
{
    QTest::keyClicks(combo->lineEdit(), text);
}

void TestAnalyzePage::showingThePageFillsTheNameLists()
{
    const QStringList pco{"NOCALL", "PROG1", "prog2"}, cpy{"CUSTREC", "DATEUTL", "SQLCA"}, psub{"PROG1", "prog2"},
        sub{"SUBA", "SUBB"};
    QCOMPARE(items(m_w->ComboPco), pco);
    QCOMPARE(items(m_w->ComboCpy), cpy);
    QCOMPARE(items(m_w->ComboPSub), psub);
    QCOMPARE(items(m_w->ComboSub), sub);
    QVERIFY(!m_w->currentView().isOpen());

    // A typed name survives showing the page again, and the lists are
    // filled afresh, not added to.
    typeInto(m_w->ComboCpy, QStringLiteral("dateutl"));
    m_w->btnDuplCpy->click();
    QCOMPARE(status(), QStringLiteral("2 rows selected"));
    QVERIFY(m_w->currentView().isOpen());
    m_w->PageControl1->setCurrentIndex(0);
    m_w->PageControl1->setCurrentIndex(1);
    QCOMPARE(items(m_w->ComboPco), pco);
    QCOMPARE(items(m_w->ComboCpy), cpy);
    QCOMPARE(items(m_w->ComboPSub), psub);
    QCOMPARE(items(m_w->ComboSub), sub);
    QCOMPARE(m_w->ComboCpy->currentText(), QStringLiteral("dateutl"));

    // The grid does not follow the list queries: it is emptied, and the
    // status still tells about the last view.
    QVERIFY(!m_w->currentView().isOpen());
    QCOMPARE(m_w->DBGrid1->model()->rowCount(), 0);
    QCOMPARE(m_w->DBGrid1->model()->columnCount(), 0);
    QCOMPARE(status(), QStringLiteral("2 rows selected"));
}

void TestAnalyzePage::typingRunsTheViewForEveryKeystroke()
{
    QSignalSpy runs(m_w->DBGrid1->model(), &QAbstractItemModel::modelReset);
    typeInto(m_w->ComboPco, QStringLiteral("pro"));
    QCOMPARE(runs.count(), 3);
    typeInto(m_w->ComboPco, QStringLiteral("g1"));
    QCOMPARE(runs.count(), 5);
    QCOMPARE(m_w->ComboPco->currentText(), QStringLiteral("prog1"));
    QCOMPARE(gridColumns(), (QStringList{"program", "copybook", "codeline", "copy_type"}));
    QCOMPARE(gridRows(), kProg1Copies);
    QCOMPARE(status(), QStringLiteral("4 rows selected"));

    // Clearing the name runs the view once more and finds nothing.
    QTest::keyClick(m_w->ComboPco->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_w->ComboPco->lineEdit(), Qt::Key_Delete);
    QCOMPARE(m_w->ComboPco->currentText(), QString());
    QCOMPARE(runs.count(), 6);
    QVERIFY(m_w->currentView().isOpen());
    QCOMPARE(gridRows(), QStringList{});
    QCOMPARE(status(), QStringLiteral("0 rows selected"));
}

void TestAnalyzePage::pickingAName_data()
{
    QTest::addColumn<QString>("combo");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("message");
    const QStringList copyCols{"program", "copybook", "codeline", "copy_type"};
    const QStringList subCols{"program", "subroutine", "codeline"};
    QTest::newRow("copybooks of lower-case prog2") << "ComboPco" << "prog2" << copyCols
                                                   << QStringList{"prog2|CUSTREC|1|COPY"} << "1 rows selected";
    QTest::newRow("programs using CUSTREC")
        << "ComboCpy" << "CUSTREC" << copyCols
        << QStringList{"PROG1|CUSTREC|3|COPY", "PROG1|CUSTREC|8|COPY", "prog2|CUSTREC|1|COPY"} << "3 rows selected";
    QTest::newRow("programs including SQLCA") << "ComboCpy" << "SQLCA" << copyCols
                                              << QStringList{"PROG1|SQLCA|6|EXEC SQL"} << "1 rows selected";
    QTest::newRow("subprograms of prog2") << "ComboPSub" << "prog2" << subCols
                                          << QStringList{"prog2|SUBA|2", "prog2|SUBB|4"} << "2 rows selected";
    QTest::newRow("callers of SUBA") << "ComboSub" << "SUBA" << subCols
                                     << QStringList{"PROG1|SUBA|7", "prog2|SUBA|2"} << "2 rows selected";
    QTest::newRow("callers of SUBB") << "ComboSub" << "SUBB" << subCols << QStringList{"prog2|SUBB|4"}
                                     << "1 rows selected";
}

void TestAnalyzePage::pickingAName()
{
    QFETCH(QString, combo);
    QFETCH(QString, name);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, rows);
    QFETCH(QString, message);
    auto *box = m_w->findChild<QComboBox *>(combo);
    QVERIFY(box);
    const int index = box->findText(name);
    QVERIFY(index >= 0);
    box->setCurrentIndex(index);
    QCOMPARE(gridColumns(), columns);
    QCOMPARE(gridRows(), rows);
    QCOMPARE(status(), message);
}

void TestAnalyzePage::columnWidths_data()
{
    QTest::addColumn<QString>("combo");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("widened");
    QTest::newRow("copybooks of a program") << "ComboPco" << "PROG1" << true;
    QTest::newRow("programs using a copybook") << "ComboCpy" << "DATEUTL" << true;
    QTest::newRow("subprograms of a program") << "ComboPSub" << "PROG1" << false;
    QTest::newRow("callers of a subprogram") << "ComboSub" << "SUBA" << false;
}

void TestAnalyzePage::columnWidths()
{
    QFETCH(QString, combo);
    QFETCH(QString, name);
    QFETCH(bool, widened);
    // Widen first, so that a view which must not widen cannot pass on
    // widths that happen to be left over.
    m_w->ComboPco->setCurrentIndex(m_w->ComboPco->findText(QStringLiteral("PROG1")));
    auto *box = m_w->findChild<QComboBox *>(combo);
    QVERIFY(box);
    box->setCurrentIndex(-1);
    box->setCurrentIndex(box->findText(name));
    QVERIFY(m_w->DBGrid1->model()->rowCount() > 0);
    const QFontMetrics fm(m_w->DBGrid1->font());
    const QStringList titles = gridColumns();
    QVERIFY(titles.size() >= 3);
    for (int c = 0; c < titles.size(); ++c) {
        const int titleWidth = fm.horizontalAdvance(titles.at(c)) + 150;
        if (widened)
            QCOMPARE(m_w->DBGrid1->columnWidth(c), titleWidth);
        else
            QVERIFY2(m_w->DBGrid1->columnWidth(c) != titleWidth, qPrintable(titles.at(c)));
    }
}

void TestAnalyzePage::reportButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("Cpy not used") << "btnNotUsed" << QStringList{"copybooks"} << QStringList{"OLDREC", "OLDREC"};
    QTest::newRow("Dupl Cpy") << "btnDuplCpy" << QStringList{"copybooks", "COUNT(copybooks)"}
                              << QStringList{"DATEUTL|3", "OLDREC|2"};
}

void TestAnalyzePage::reportButtons()
{
    QFETCH(QString, button);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, rows);
    auto *b = m_w->findChild<QPushButton *>(button);
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(gridColumns(), columns);
    QCOMPARE(gridRows(), rows);
    QCOMPARE(status(), QStringLiteral("2 rows selected"));
    QCOMPARE(m_w->screenCursor(), TForm1::ScreenCursor::Default);
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestAnalyzePage::lineCounter()
{
    QVERIFY(labels().join(QString()).isEmpty());
    QTest::mouseClick(m_w->Button1, Qt::LeftButton);
    QCOMPARE(m_dialogs->shown, QStringList{});
    QCOMPARE(labels(), (QStringList{"16", "10", "4", "2", "29", "17", "6", "6", "45", "27", "10", "8"}));
    QCOMPARE(gridColumns(),
             (QStringList{"filename", "total_lines", "code_lines", "comment_lines", "blank_lines", "type"}));
    QCOMPARE(gridRows(), kLineListing);
    QCOMPARE(status(), QStringLiteral("9 rows selected"));
    QCOMPARE(m_w->screenCursor(), TForm1::ScreenCursor::Default);
}

void TestAnalyzePage::lineCounterNeedsCountedRebuild()
{
    QTest::mouseClick(m_w->Button1, Qt::LeftButton);
    const QStringList before = labels();
    QCOMPARE(before.first(), QStringLiteral("16"));

    // Rebuild through the window, this time without counting lines.
    m_w->DirectoryEdit1->setText(m_tree);
    m_w->btnFind->click();
    QCOMPARE(m_w->programCount(), 3);
    m_w->chkLines->setChecked(false);
    QVERIFY(m_w->btnAnalyze->isEnabled());
    m_w->btnAnalyze->click();
    QVERIFY(!m_w->isBusy());
    m_dialogs->take();

    QTest::mouseClick(m_w->Button1, Qt::LeftButton);
    QCOMPARE(m_dialogs->shown, QStringList{"info:You have to Rebuild Database with count COBOL lines!"});
    QCOMPARE(labels(), before);
    QCOMPARE(gridColumns(), QStringList{"COUNTX"});
    QCOMPARE(gridRows(), QStringList{"0"});
    QCOMPARE(m_w->screenCursor(), TForm1::ScreenCursor::Default);
}

void TestAnalyzePage::printWithoutView()
{
    m_dialogs->pdfPath = m_home.filePath(QStringLiteral("nothing.pdf"));
    QTest::mouseClick(m_w->btnPrint, Qt::LeftButton);
    QVERIFY(!m_dialogs->shown.contains(QStringLiteral("print")));
    QVERIFY2(status().contains(QStringLiteral("Nothing to print")), qPrintable(status()));
    QVERIFY(!QFileInfo::exists(m_dialogs->pdfPath));
}

void TestAnalyzePage::printView_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("copybooks of prog1") << "type:prog1" << kProg1Copies;
    QTest::newRow("line counts") << "button:Button1" << kLineListing;
    QTest::newRow("unused copybooks") << "button:btnNotUsed" << QStringList{"OLDREC", "OLDREC"};
}

void TestAnalyzePage::printView()
{
    QFETCH(QString, action);
    QFETCH(QStringList, rows);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext is not installed");
    const QString what = action.section(QLatin1Char(':'), 1);
    if (action.startsWith(QLatin1String("type:")))
        typeInto(m_w->ComboPco, what);
    else
        QTest::mouseClick(m_w->findChild<QPushButton *>(what), Qt::LeftButton);
    QCOMPARE(gridRows(), rows);

    QString texts[2];
    for (int i = 0; i < 2; ++i) {
        m_w->DBGrid1->setCurrentIndex(m_w->DBGrid1->model()->index(0, 0));
        m_dialogs->pdfPath = m_home.filePath(QStringLiteral("%1-%2.pdf").arg(QTest::currentDataTag()).arg(i));
        m_dialogs->take();
        QTest::mouseClick(m_w->btnPrint, Qt::LeftButton);
        QCOMPARE(m_dialogs->shown, QStringList{"print"});
        QVERIFY(QFileInfo(m_dialogs->pdfPath).size() > 0);
        texts[i] = pdfText(m_dialogs->pdfPath);
        for (const QString &row : rows)
            QVERIFY2(holdsRow(texts[i], row), qPrintable(row + QLatin1String("\n---\n") + texts[i]));
        // The grid ends on the last row, as the printing walked it.
        QCOMPARE(m_w->DBGrid1->currentIndex().row(), rows.size() - 1);
    }
    QCOMPARE(texts[1], texts[0]);
}

void TestAnalyzePage::printCancelled()
{
    m_w->btnNotUsed->click();
    m_dialogs->pdfPath = m_home.filePath(QStringLiteral("cancelled.pdf"));
    m_dialogs->printAnswer = [](QPrinter &) { return false; };
    QTest::mouseClick(m_w->btnPrint, Qt::LeftButton);
    QCOMPARE(m_dialogs->shown, QStringList{"print"});
    QVERIFY(!QFileInfo::exists(m_dialogs->pdfPath));
    QCOMPARE(gridRows(), (QStringList{"OLDREC", "OLDREC"}));
}

// ---------------------------------------------------------------- trellant-cli report

void TestAnalyzePage::cliReport_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("viewId");
    QTest::addColumn<QString>("format");
    const struct {
        const char *arg;
        const char *name;
        View view;
    } views[] = {
        {"copybooks-of", "prog1", View::CopybooksOf},   {"programs-using", "custrec", View::ProgramsUsing},
        {"subprograms-of", "PROG2", View::SubprogramsOf}, {"callers-of", "suba", View::CallersOf},
        {"unused-copybooks", "", View::UnusedCopybooks},  {"duplicate-copybooks", "", View::DuplicateCopybooks},
        {"line-counts", "", View::LineCounts},
    };
    for (const auto &v : views) {
        for (const char *format : {"text", "csv", "json"})
            QTest::addRow("%s %s", v.arg, format) << v.arg << v.name << int(v.view) << format;
    }
    QTest::newRow("copybooks-of nothing") << "copybooks-of" << "NOSUCH" << int(View::CopybooksOf) << "csv";
}

void TestAnalyzePage::cliReport()
{
    QFETCH(QString, view);
    QFETCH(QString, name);
    QFETCH(int, viewId);
    QFETCH(QString, format);

    Database db;
    openSqlite(db, m_counted);
    const ResultSet expected = RunView(db, View(viewId), name);
    db.close();

    QStringList args{"report", view};
    if (!name.isEmpty())
        args << name;
    args << "--db" << m_counted << "--format" << format;
    const CliRun r = runCli(args);
    QCOMPARE(r.code, 0);
    QCOMPARE(r.err.trimmed().split(QLatin1Char('\n')).last(), RowCountMessage(expected.rowCount()));

    QStringList columns, rows;
    if (format == QLatin1String("json")) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonArray arr = doc.array();
        for (const QJsonValue &v : arr) {
            const QJsonObject o = v.toObject();
            QCOMPARE(o.size(), expected.columns.size());
            QStringList cells;
            for (int c = 0; c < expected.columns.size(); ++c) {
                const QJsonValue cell = o.value(expected.columns.at(c));
                // Numbers stay numbers, names stay text.
                const bool number = expected.rows.value(rows.size()).value(c).typeId() == QMetaType::LongLong;
                QCOMPARE(cell.isDouble(), number);
                cells << (cell.isDouble() ? QString::number(cell.toInteger()) : cell.toString());
            }
            rows << cells.join(QLatin1Char('|'));
        }
        columns = expected.columns; // the keys were checked above
    } else {
        QStringList lines = r.out.split(format == QLatin1String("csv") ? QStringLiteral("\r\n") : QStringLiteral("\n"));
        // Text ends the table with a blank line before the totals or the end.
        const int end = int(lines.indexOf(QString()));
        QVERIFY(end >= 1);
        lines = lines.mid(0, end);
        const QRegularExpression sep(format == QLatin1String("csv") ? QStringLiteral(",") : QStringLiteral(" {2,}"));
        columns = lines.takeFirst().split(sep);
        for (const QString &line : lines)
            rows << line.trimmed().split(sep).join(QLatin1Char('|'));
    }
    QCOMPARE(columns, expected.columns);
    QCOMPARE(rows, render(expected));
}

void TestAnalyzePage::cliLineCounts()
{
    const QStringList totals{"Programs: 16 10 4 2", "Copybooks: 29 17 6 6", "TOTAL COUNT: 45 27 10 8"};
    const auto totalsIn = [](const QString &text) {
        QStringList found;
        for (QString line : text.split(QLatin1Char('\n'))) {
            line = line.simplified();
            if (line.startsWith(QLatin1String("Programs:")) || line.startsWith(QLatin1String("Copybooks:")) ||
                line.startsWith(QLatin1String("TOTAL COUNT:")))
                found << line;
        }
        return found;
    };
    const CliRun text = runCli({"report", "line-counts", "--db", m_counted});
    QCOMPARE(text.code, 0);
    QCOMPARE(totalsIn(text.out), totals);
    // CSV stays one document; its totals go to standard error.
    const CliRun csv = runCli({"report", "line-counts", "--db", m_counted, "--format", "csv"});
    QCOMPARE(csv.code, 0);
    QCOMPARE(totalsIn(csv.err), totals);
    QCOMPARE(totalsIn(csv.out), QStringList{});
}

void TestAnalyzePage::cliLineCountsMissing()
{
    for (const char *format : {"text", "json"}) {
        const CliRun r = runCli({"report", "line-counts", "--db", m_uncounted, "--format", format});
        QVERIFY(r.code != 0);
        QVERIFY2(r.err.contains(QStringLiteral("You have to Rebuild Database with count COBOL lines!")),
                 qPrintable(r.err));
        QCOMPARE(r.out, QString());
    }
}

void TestAnalyzePage::cliUsage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no view") << QStringList{"report"};
    QTest::newRow("unknown view") << QStringList{"report", "copybooks"};
    QTest::newRow("copybooks-of without NAME") << QStringList{"report", "copybooks-of"};
    QTest::newRow("callers-of without NAME") << QStringList{"report", "callers-of", "--format", "csv"};
    QTest::newRow("NAME where none is taken") << QStringList{"report", "unused-copybooks", "OLDREC"};
    QTest::newRow("unknown format") << QStringList{"report", "unused-copybooks", "--format", "xml"};
}

void TestAnalyzePage::cliUsage()
{
    QFETCH(QStringList, args);
    const CliRun r = runCli(args + QStringList{"--db", m_counted});
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains(QStringLiteral("Usage: trellant-cli report VIEW [NAME]")), qPrintable(r.err));
    QCOMPARE(r.out, QString());
}

void TestAnalyzePage::cliMissingDatabase()
{
    const QString missing = m_home.filePath(QStringLiteral("nowhere/none.db"));
    const QString missingHere = m_home.filePath(QStringLiteral("none.db"));
    for (const QString &file : {missing, missingHere}) {
        const CliRun r = runCli({"report", "duplicate-copybooks", "--db", file});
        QVERIFY(r.code != 0);
        QVERIFY2(r.err.contains(file), qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(file));
    }
}

QTEST_MAIN(TestAnalyzePage)
#include "tst_analyzepage.moc"
