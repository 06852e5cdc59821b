// The window and its settings file: what it keeps byte for byte, what it
// tells the user when something in the file cannot be read, and that the
// signals of a logout, a shutdown or Ctrl+C close it the way File > Exit
// does, so that the settings are saved. Each test gets its own data and
// configuration folders; message boxes are answered by ScriptedDialogs.
#include <QtTest>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>

#include <QSpinBox>

#include <csignal>
#include <memory>

#include <signal.h>
#include <sys/types.h>

#include "DbPeek.h"
#include "ScriptedDialogs.h"
#include "TempHome.h"
#include "TestFiles.h"
#include "WindowFixture.h"
#include "app/SourcePatternsDialog.h"
#include "app/TerminationSignals.h"
#include "app/Unit1.h"
#include "app/Widgets.h"
#include "db/Database.h"
#include "db/RebuildState.h"
#include "db/Schema.h"
#include "settings/PasswordProtector.h"

using namespace testsupport;
using trellant::PasswordProtector;

namespace {

void typeStartDir(TForm1 &w, const QString &dir)
{
    w.DirectoryEdit1->lineEdit()->clear();
    QTest::keyClicks(w.DirectoryEdit1->lineEdit(), dir);
}

} // namespace

class TestWindowSettings : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sourcePatternsEditor_data();
    void sourcePatternsEditor();
    void patternsReachTheRebuild();

    void longValuesAndLayoutSurvive();
    void unreadablePasswordShownOnceAndKept();
    void refusedFileLeftAlone_data();
    void refusedFileLeftAlone();
    void statementTimeoutField_data();
    void statementTimeoutField();

    void terminationClosesAndSaves_data();
    void terminationClosesAndSaves();
    void terminationStopsRebuild();
    void terminationClosesOpenDialog();
    void programSavesOnTermination_data();
    void programSavesOnTermination();

private:
    QString keyPath() const { return m_fixture.home().configHome() + QStringLiteral("/trellant/password.key"); }

    WindowFixture m_fixture;
    QString m_src;
};

void TestWindowSettings::init()
{
    m_fixture.startHome();
    QVERIFY(m_fixture.home().isValid());
    m_fixture.home().unsetEnv("TRELLANT_ORACLE_DEFAULT_PASSWORD");
    QCOMPARE(PasswordProtector::defaultKeyFilePath(), keyPath());

    m_src = m_fixture.sourceDir();
    QVERIFY(writeFile(m_src + "/A.CBL", "       COPY CPYA.\n"));
    QVERIFY(writeFile(m_src + "/B.CBL", "       COPY CPYA.\n       CALL 'SUBX' USING A.\n"));
    QVERIFY(writeFile(m_src + "/CPYA.cpy", "       01 A PIC X.\n"));
}

void TestWindowSettings::cleanup()
{
    QVERIFY(!QApplication::overrideCursor());
    m_fixture.endHome();
}

// ---------------------------------------------------------------- source file names

// The editor of [Sources]: what OK writes to the settings file and what
// the search then lists, the other kinds in the list the combo switches.
void TestWindowSettings::sourcePatternsEditor_data()
{
    QTest::addColumn<QString>("kind"); // the row edited
    QTest::addColumn<QString>("text"); // typed into it
    QTest::addColumn<bool>("cleared"); // its box cleared
    QTest::addColumn<bool>("moreCopybooks"); // *.dcl and *.inc added
    QTest::addColumn<QByteArray>("sources"); // the section written; empty: none, the dialog stays open
    QTest::addColumn<QStringList>("counts"); // after a search: programs, copybooks, then the combo's items
    const QString jobs1 = QStringLiteral("Jobs found: 1");
    const QStringList noOthers {"Procedures found: 0", "Control cards found: 0", "Definitions found: 0"};
    QTest::newRow("jobs typed") << "job"
                                << "*.jcl" << false << false << QByteArray("[Sources]\nJobs=*.jcl\n")
                                << QStringList {"&Programs found: 2", "Cop&ybooks found: 1", jobs1} + noOthers;
    QTest::newRow("Db2 declarations and includes as copybooks")
        << "copybook" << QString() << false << true << QByteArray("[Sources]\nCopybooks=*.cpy; *.dcl; *.inc\n")
        << QStringList {"&Programs found: 2", "Cop&ybooks found: 3"};
    QTest::newRow("a kind cleared lists none")
        << "program" << QString() << true << false << QByteArray("[Sources]\nPrograms=\n")
        << QStringList {"&Programs found: 0", "Cop&ybooks found: 1"};
    QTest::newRow("a bad line keeps the dialog open")
        << "job"
        << " ; " << false << false << QByteArray() << QStringList {"&Programs found: 2", "Cop&ybooks found: 1"};
}

void TestWindowSettings::sourcePatternsEditor()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(bool, cleared);
    QFETCH(bool, moreCopybooks);
    QFETCH(QByteArray, sources);
    QFETCH(QStringList, counts);
    QVERIFY(writeFile(m_src + "/jcl/RUN.jcl", "//RUN JOB\n"));
    QVERIFY(writeFile(m_src + "/DCLCUST.dcl", "       01 C PIC X.\n"));
    QVERIFY(writeFile(m_src + "/INCL.INC", "       01 D PIC X.\n"));
    ScriptedDialogs d;
    bool accepted = false;
    QString shownError;
    d.modalHook = [&](QDialog &dialog) {
        auto *editor = qobject_cast<SourcePatternsDialog *>(&dialog);
        QVERIFY(editor);
        // The standard patterns show greyed in an empty line.
        QCOMPARE(editor->edit(trellant::kProgramKind)->placeholderText(), QStringLiteral("*.PCO; *.CBL; *.COB"));
        if (!text.isNull())
            editor->edit(kind)->setText(text);
        if (cleared)
            editor->check(kind)->setChecked(false);
        if (moreCopybooks)
            QTest::mouseClick(editor->btnAddCopybookKinds, Qt::LeftButton);
        dialog.accept();
        accepted = dialog.result() == QDialog::Accepted;
        shownError = editor->lblError->isHidden() ? QString() : editor->lblError->text();
    };
    auto w = m_fixture.openWindow(d);
    QTest::mouseClick(w->btnPatterns, Qt::LeftButton);
    QCOMPARE(d.take(), QStringList {"modal:SourcePatternsDialog"});
    QCOMPARE(accepted, !sources.isEmpty());
    if (sources.isEmpty()) {
        QVERIFY2(shownError.startsWith(QStringLiteral("Jobs: ")), qPrintable(shownError));
        QVERIFY(!readFile(m_fixture.iniPath()).contains("[Sources]"));
    } else {
        QVERIFY2(shownError.isEmpty(), qPrintable(shownError));
        QCOMPARE(readFile(m_fixture.iniPath()).replace("\r\n", "\n"), sources);
    }

    typeStartDir(*w, m_src);
    QTest::mouseClick(w->btnFind, Qt::LeftButton);
    QStringList got {w->LblCount->text(), w->lblCopys->text()};
    if (counts.size() > 2) {
        for (int i = 0; i < w->cbxKinds->count(); ++i)
            got << w->cbxKinds->itemText(i);
    }
    QCOMPARE(got, counts);
    if (counts.size() > 2) {
        // The combo's kind decides what the third list shows.
        w->cbxKinds->setCurrentIndex(0);
        QCOMPARE(w->ListBox3->count(), 1);
        QCOMPARE(w->ListBox3->item(0)->data(Qt::UserRole).toString(),
                 m_src + QDir::separator() + "jcl" + QDir::separator() + "RUN.jcl");
        w->cbxKinds->setCurrentIndex(1);
        QCOMPARE(w->ListBox3->count(), 0);
    }
    QVERIFY2(d.shown.isEmpty(), qPrintable(d.shown.join('\n')));
}

// The window's search and rebuild read what [Sources] says: an
// extensionless member of a folder of programs gets its rows, and the
// lists follow the file when it changes between two searches.
void TestWindowSettings::patternsReachTheRebuild()
{
    QVERIFY(writeFile(m_src + "/app/cobol/PAY01", "       COPY CPYA.\n       CALL 'SUBP'.\n"));
    QVERIFY(writeFile(m_fixture.iniPath(), "[Sources]\nPrograms=cobol/*\n"));
    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    typeStartDir(*w, m_src);
    QTest::mouseClick(w->btnFind, Qt::LeftButton);
    QCOMPARE(w->LblCount->text(), QStringLiteral("&Programs found: 1"));
    QTest::mouseClick(w->btnConnect, Qt::LeftButton);
    QVERIFY(w->isConnected());
    QTest::mouseClick(w->btnAnalyze, Qt::LeftButton);
    QCOMPARE(sqlRows(m_fixture.dbPath(), "select program, copybook from coboltable"), QStringList {"PAY01|CPYA"});
    QCOMPARE(sqlRows(m_fixture.dbPath(), "select program, subroutine from cobolsubs"), QStringList {"PAY01|SUBP"});

    // A bad value written by hand: the search says which key, and keeps
    // the lists it had.
    d.take();
    QVERIFY(writeFile(m_fixture.iniPath(), "[Sources]\nPrograms=cobol/*\nDefinitions=\x01\n"));
    QTest::mouseClick(w->btnFind, Qt::LeftButton);
    const QStringList shown = d.take();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().startsWith("error:Settings file ") &&
                 shown.first().contains("[Sources] Definitions: the patterns hold a control character (U+0001)"),
             qPrintable(shown.first()));
    QCOMPARE(w->ListBox1->count(), 1);
}

// ---------------------------------------------------------------- the settings file

void TestWindowSettings::longValuesAndLayoutSurvive()
{
    // Values far beyond a line edit's default 32,767 characters, a layout
    // the program would not write itself, and lines it knows nothing of:
    // opened and closed unchanged, the file comes back byte for byte.
    const QString password = QStringLiteral("secret") + QString(35000, u'p');
    const QByteArray stored = PasswordProtector().protect(password).toLatin1();
    const QByteArray startDir = "/src/" + QByteArray(40000, 'd');
    const QByteArray host(40000, 'h');
    const QByteArray user(33000, 'u');
    const QByteArray before =
        "\xEF\xBB\xBF; kept by hand\r\n"
        "[Settings]\r\nLineCounter = 1\r\nProtocol = 0\r\nTheme=M\xfcller\r\n\r\n"
        "[Path]\r\nFrom = " +
        startDir +
        "\r\n\r\n"
        "[SettingsLte]\r\ndb=\r\nAuto=0\r\n\r\n"
        "[SettingsOra]\r\ndb = orcl\r\nHostName = " +
        host + "\r\nUser = " + user + "\r\nPassword = " + stored + "\r\n\r\n[Unknown]\r\nx=1\r\n";
    QVERIFY(writeFile(m_fixture.iniPath(), before));

    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    QVERIFY2(d.shown.isEmpty(), qPrintable(d.shown.join('\n')));
    QCOMPARE(w->DirectoryEdit1->text(), QString::fromLatin1(startDir));
    QCOMPARE(w->edtHostName->text(), QString::fromLatin1(host));
    QCOMPARE(w->edtUserName->text(), QString::fromLatin1(user));
    QCOMPARE(w->edtPassword->text(), password);
    w.reset();

    QVERIFY(d.shown.isEmpty());
    const QByteArray after = readFile(m_fixture.iniPath());
    QVERIFY2(after == before, after.left(300).constData());
}

void TestWindowSettings::unreadablePasswordShownOnceAndKept()
{
    PasswordProtector().protect(QStringLiteral("makes this user's key"));
    const QByteArray foreign = PasswordProtector(m_fixture.home().filePath(QStringLiteral("other.key")))
                                   .protect(QStringLiteral("secret"))
                                   .toLatin1();
    const QByteArray before =
        "[Settings]\nLineCounter=0\nProtocol=0\n[Path]\nFrom=/src\n"
        "[SettingsOra]\ndb=orcl\nHostName=h\nUser=scott\nPassword=" +
        foreign + "\n";
    QVERIFY(writeFile(m_fixture.iniPath(), before));

    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    QCOMPARE(d.shown.size(), 1);
    const QString told = d.shown.first();
    QVERIFY2(told.startsWith(QStringLiteral("error:")), qPrintable(told));
    for (const QString &part : {QDir::toNativeSeparators(m_fixture.iniPath()), QDir::toNativeSeparators(keyPath())})
        QVERIFY2(told.contains(part), qPrintable(told));
    QCOMPARE(w->edtPassword->text(), QString());
    QCOMPARE(w->edtUserName->text(), QStringLiteral("scott"));

    // Reading the Oracle fields again does not repeat the message.
    w->cbxProtocol->setCurrentIndex(1);
    w->cbxProtocol->setCurrentIndex(0);
    QCOMPARE(w->edtPassword->text(), QString());
    w.reset();

    QCOMPARE(d.shown, QStringList {told});
    QCOMPARE(readFile(m_fixture.iniPath()), before);
}

void TestWindowSettings::refusedFileLeftAlone_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("NUL byte") << QByteArray("[Settings]\nProtocol=0\n\0[Path]\nFrom=/src\n", 40);
    QTest::newRow("UTF-16 with byte-order mark") << QByteArray("\xFF\xFE[\0S\0]\0\r\0\n\0", 12);
}

void TestWindowSettings::refusedFileLeftAlone()
{
    QFETCH(QByteArray, content);
    QVERIFY(writeFile(m_fixture.iniPath(), content));

    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    QCOMPARE(d.shown.size(), 1);
    QVERIFY2(d.shown.first().startsWith(QStringLiteral("error:")), qPrintable(d.shown.first()));
    QVERIFY2(d.shown.first().contains(QDir::toNativeSeparators(m_fixture.iniPath())), qPrintable(d.shown.first()));
    QCOMPARE(w->DirectoryEdit1->text(), QString());
    QCOMPARE(w->DirectoryEdit1->lineEdit()->placeholderText(), QStringLiteral("select folder"));
    QCOMPARE(w->cbxProtocol->currentIndex(), 1);

    typeStartDir(*w, QStringLiteral("/changed"));
    w.reset();

    QCOMPARE(d.shown.size(), 1); // nothing more at exit
    QVERIFY(readFile(m_fixture.iniPath()) == content);
}

void TestWindowSettings::statementTimeoutField_data()
{
    QTest::addColumn<QByteArray>("stored"); // the [Settings] line, if any
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("typed"); // -1: left alone
    QTest::addColumn<QByteArray>("saved"); // empty: the file unchanged
    QTest::newRow("no key: the default, nothing written") << QByteArray() << 600 << -1 << QByteArray();
    QTest::newRow("kept as it was") << QByteArray("StatementTimeout = 45\n") << 45 << 45 << QByteArray();
    QTest::newRow("no limit") << QByteArray("StatementTimeout=45\n") << 45 << 0 << QByteArray("StatementTimeout=0\n");
    QTest::newRow("set where there was none") << QByteArray() << 600 << 90 << QByteArray("StatementTimeout=90\n");
    QTest::newRow("nonsense in the file: the default")
        << QByteArray("StatementTimeout=-5\n") << 600 << 30 << QByteArray("StatementTimeout=30\n");
}

void TestWindowSettings::statementTimeoutField()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, shown);
    QFETCH(int, typed);
    QFETCH(QByteArray, saved);
    const QByteArray before = "[Settings]\nLineCounter=0\nProtocol=1\n" + stored +
                              "[Path]\nFrom=/src\n[SettingsLte]\ndb=\nAuto=0\nHostName=\nUser=\nPassword=\n";
    QVERIFY(writeFile(m_fixture.iniPath(), before));
    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    QCOMPARE(w->spnStatementTimeout->value(), shown);
    QCOMPARE(w->lblStatementTimeout->buddy(), w->spnStatementTimeout);
    // A server's setting: grey while SQLite is chosen, as the other server
    // fields are, and kept all the same.
    QVERIFY(!w->spnStatementTimeout->isEnabled());
    if (typed >= 0)
        w->spnStatementTimeout->setValue(typed);
    w.reset();
    const QByteArray after = readFile(m_fixture.iniPath());
    if (saved.isEmpty())
        QCOMPARE(QString::fromUtf8(after), QString::fromUtf8(before));
    else
        QVERIFY2(after.contains(saved), after.constData());
    QVERIFY(d.shown.isEmpty());
}

// ---------------------------------------------------------------- termination signals

void TestWindowSettings::terminationClosesAndSaves_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestWindowSettings::terminationClosesAndSaves()
{
    QFETCH(int, signalNumber);
    struct sigaction previous { };
    QCOMPARE(::sigaction(signalNumber, nullptr, &previous), 0);
    {
        ScriptedDialogs d;
        auto w = m_fixture.openWindow(d);
        TerminationSignals termination;
        QVERIFY2(termination.isInstalled(), qPrintable(termination.errorString()));
        QVERIFY(TerminationSignals::handledSignals().contains(signalNumber));
        closeOnTermination(termination, *w);
        typeStartDir(*w, QStringLiteral("/from/the/signal"));

        QCOMPARE(::raise(signalNumber), 0);

        QTRY_VERIFY(!w->isVisible());
        QVERIFY(!termination.isPending());
        w.reset(); // what main() does once the last window has closed
        QVERIFY2(d.shown.isEmpty(), qPrintable(d.shown.join('\n')));
    }
    QVERIFY(readFile(m_fixture.iniPath()).contains("From=/from/the/signal"));
    // The handler that was there before (Qt Test's) is back.
    struct sigaction now { };
    QCOMPARE(::sigaction(signalNumber, nullptr, &now), 0);
    QVERIFY(now.sa_handler == previous.sa_handler);
}

void TestWindowSettings::terminationStopsRebuild()
{
    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    TerminationSignals termination;
    QVERIFY2(termination.isInstalled(), qPrintable(termination.errorString()));
    closeOnTermination(termination, *w);
    typeStartDir(*w, m_src);
    QTest::mouseClick(w->btnFind, Qt::LeftButton);
    QTest::mouseClick(w->btnConnect, Qt::LeftButton);
    QVERIFY(w->isConnected());
    // The signal comes in the middle of the rebuild, as it reports its
    // progress, while a modal box is open and holds the rebuild up.
    bool gaveUp = false;
    bool signalled = false;
    QElapsedTimer sinceSignal;
    connect(w.get(), &TForm1::rebuildProgress, this, [&](int, qint64 done, qint64) {
        if (signalled || done != 1)
            return;
        signalled = true;
        QDialog box(w.get());
        QTimer::singleShot(0, &box, [&] {
            sinceSignal.start();
            ::raise(SIGTERM);
        });
        QTimer::singleShot(10000, &box, [&] {
            gaveUp = true;
            box.reject();
        });
        box.exec();
    });

    QTest::mouseClick(w->btnAnalyze, Qt::LeftButton);

    QVERIFY2(!gaveUp, "the open box was not closed");
    QVERIFY(signalled);
    // Not waited for: the rebuild stopped where it was, without a question
    // or a message, and the window closed.
    QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 5000);
    QVERIFY2(sinceSignal.elapsed() < 5000, "the window outlived the signal by seconds");
    QTRY_VERIFY(!termination.isPending());
    QVERIFY2(d.shown.isEmpty(), qPrintable(d.shown.join('\n')));
    w.reset();
    QVERIFY(readFile(m_fixture.iniPath()).contains("From=" + QFile::encodeName(m_src)));
    trellant::Database db;
    trellant::OpenSqliteFile(db, m_fixture.dbPath());
    QCOMPARE(trellant::ReadRebuildState(db).kind, trellant::RebuildState::Unfinished);
}

void TestWindowSettings::terminationClosesOpenDialog()
{
    // A message box left open would keep the program alive, without its
    // window, until someone clicks it away.
    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    TerminationSignals termination;
    QVERIFY2(termination.isInstalled(), qPrintable(termination.errorString()));
    closeOnTermination(termination, *w);
    QDialog dialog(w.get());
    bool gaveUp = false;
    QTimer::singleShot(0, &dialog, [] { ::raise(SIGTERM); });
    // Ends the dialog should the close not come, so the test fails rather than hangs.
    QTimer::singleShot(10000, &dialog, [&] {
        gaveUp = true;
        dialog.reject();
    });

    dialog.exec();

    QVERIFY(!gaveUp);
    QTRY_VERIFY(!w->isVisible());
}

void TestWindowSettings::programSavesOnTermination_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestWindowSettings::programSavesOnTermination()
{
    // The real program, as a session manager ends it.
    QFETCH(int, signalNumber);
    const QString folder = m_fixture.home().localAppData() + QStringLiteral("/trellant");
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(TRELLANT_APP_PATH), {});
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    // The window makes its data folder after the handlers are in place.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(folder), 30000);

    QCOMPARE(::kill(pid_t(program.processId()), signalNumber), 0);

    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QByteArray ini = readFile(folder + QStringLiteral("/trellant.ini"));
    QVERIFY2(ini.contains("[Settings]") && ini.contains("From=select folder"), ini.constData());
}

QTEST_MAIN(TestWindowSettings)
#include "tst_windowsettings.moc"
