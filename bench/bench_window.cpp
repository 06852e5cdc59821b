// Measures the window on a large estate: its rebuild (less the fixed pauses)
// against trellant-cli's on the same files, and how long each list fill,
// view and report of the Analyze page and each question of the Dependencies
// page take.
//
// Usage: bench_window ESTATE_DIR [--runs N]
//        bench_window --million DATABASE_FILE
//        bench_window --million-server HOST[:PORT] DATABASE USER
// Run with QT_QPA_PLATFORM=offscreen; uses a temporary LOCALAPPDATA.
//
// --million opens a copy of DATABASE_FILE (run-views.sh builds one of about
// a million rows) as the window's own database and times the list fills and
// the largest views: until the grid shows its first screen, then until the
// user has scrolled to the last row; with the window's resident memory
// after each.
//
// --million-server does the same with the window connected to a PostgreSQL
// database that holds those rows already (run-postgres.sh loads one), the
// password in TRELLANT_DB_PASSWORD.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string_view>

#include "ScriptedDialogs.h"
#include "app/GraphView.h"
#include "app/Unit1.h"
#include "app/Widgets.h"
#include "db/DataFolder.h"
#include "reports/Dependencies.h"

namespace {

QTextStream out(stdout);

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

// The pipeline's three fixed pauses with line counting.
constexpr double kPausesMs = 3000;

// The resident memory now and at its peak so far, MB, from the kernel.
QString memory()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("(memory unknown)");
    double rss = 0, peak = 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() >= 2 && parts[0] == "VmRSS:")
            rss = parts[1].toDouble() / 1024;
        else if (parts.size() >= 2 && parts[0] == "VmHWM:")
            peak = parts[1].toDouble() / 1024;
    }
    return QStringLiteral("resident %1 MB, peak %2 MB").arg(rss, 0, 'f', 1).arg(peak, 0, 'f', 1);
}

// Where the window's million rows are: an SQLite file to copy, or a server.
struct MillionSource {
    QString file;
    QString host, database, user; // with a server
};

int millionRows(const MillionSource &source)
{
    QTemporaryDir home;
    qputenv("LOCALAPPDATA", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    if (source.host.isEmpty()) {
        // The window keeps its database in the data folder named after its executable.
        const QString db =
            trellant::DatabaseFilePath(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
        QDir().mkpath(QFileInfo(db).path());
        if (!QFile::copy(source.file, db)) {
            std::fprintf(stderr, "cannot copy %s to %s\n", qPrintable(source.file), qPrintable(db));
            return 1;
        }
    }
    testsupport::ScriptedDialogs dialogs;
    dialogs.questionAnswer = true;
    TForm1 w(&dialogs);
    w.resize(1200, 800);
    w.show();
    if (!source.host.isEmpty()) {
        w.cbxProtocol->setCurrentIndex(2); // PostgreSQL
        w.edtHostName->setText(source.host);
        w.edtDatabase->setText(source.database);
        w.edtUserName->setText(source.user);
        w.edtPassword->setText(QString::fromLocal8Bit(qgetenv("TRELLANT_DB_PASSWORD")));
    }
    QApplication::processEvents();
    out << "window shown: " << memory() << "\n";
    QElapsedTimer t;
    t.start();
    w.btnConnect->click();
    if (!w.isConnected()) {
        std::fprintf(stderr, "could not connect: %s\n", qPrintable(dialogs.shown.join("; ")));
        return 1;
    }
    out << "connect (table check):             " << QString::number(double(t.nsecsElapsed()) / 1e6, 'f', 1) << " ms   "
        << memory() << "\n";
    t.restart();
    w.PageControl1->setCurrentIndex(1);
    const double shownMs = double(t.nsecsElapsed()) / 1e6;
    const int shownNames = w.ComboPco->count() + w.ComboCpy->count() + w.ComboPSub->count() + w.ComboSub->count();
    while (!w.nameListsComplete())
        QApplication::processEvents();
    out << "show Analyze:                      " << QString::number(shownMs, 'f', 1) << " ms with " << shownNames
        << " names listed; all " << w.ComboPco->count() << " + " << w.ComboCpy->count() << " + " << w.ComboPSub->count()
        << " + " << w.ComboSub->count() << " after " << QString::number(double(t.nsecsElapsed()) / 1e6, 'f', 1)
        << " ms; " << memory() << "\n";

    const QList<std::pair<const char *, std::function<void()>>> views {
        {"Code line counter", [&] { w.Button1->click(); }},
        {"callers of CEE3ABD", [&] { w.ComboSub->setEditText(QStringLiteral("CEE3ABD")); }},
        {"programs using DFHAID", [&] { w.ComboCpy->setEditText(QStringLiteral("DFHAID")); }},
        {"Cpy not used", [&] { w.btnNotUsed->click(); }},
    };
    for (const auto &[what, action] : views) {
        t.restart();
        action();
        QApplication::processEvents();
        const double firstMs = double(t.nsecsElapsed()) / 1e6;
        const int firstRows = w.gridView().rowCount();
        // The user drags the scroll bar to the end, again and again, until
        // the last row is read.
        t.restart();
        while (!w.currentView().isComplete()) {
            w.DBGrid1->scrollToBottom();
            QApplication::processEvents();
        }
        const double allMs = double(t.nsecsElapsed()) / 1e6;
        out << QString::fromLatin1(what).leftJustified(24) << " first screen "
            << QString::number(firstMs, 'f', 1).rightJustified(7) << " ms (" << firstRows << " rows read), all "
            << w.gridView().rowCount() << " rows after " << QString::number(allMs, 'f', 0) << " ms more; " << memory()
            << "\n";
        // The whole answer sorted by its first column, as a click on the
        // header sorts it, and back.
        if (std::string_view(what) == "callers of CEE3ABD") {
            t.restart();
            w.DBGrid1->horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
            QApplication::processEvents();
            const double sortMs = double(t.nsecsElapsed()) / 1e6;
            w.DBGrid1->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
            out << "  sorted by program          " << QString::number(sortMs, 'f', 0).rightJustified(7) << " ms; "
                << memory() << "\n";
        }
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: bench_window ESTATE_DIR [--runs N] | --million DATABASE_FILE\n"
                     "       | --million-server HOST[:PORT] DATABASE USER\n");
        return 2;
    }
    if (argc == 3 && QByteArray(argv[1]) == "--million")
        return millionRows({QString::fromLocal8Bit(argv[2]), {}, {}, {}});
    if (argc == 5 && QByteArray(argv[1]) == "--million-server")
        return millionRows(
            {{}, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4])});
    const QString estate = QString::fromLocal8Bit(argv[1]);
    const int runs = argc >= 4 && QByteArray(argv[2]) == "--runs" ? QByteArray(argv[3]).toInt() : 3;

    QTemporaryDir home;
    qputenv("LOCALAPPDATA", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());

    // Questions are answered yes; everything shown is kept for the report.
    testsupport::ScriptedDialogs dialogs;
    dialogs.questionAnswer = true;
    TForm1 w(&dialogs);
    w.DirectoryEdit1->setText(estate);
    QElapsedTimer t;
    t.start();
    w.btnFind->click();
    const double searchMs = double(t.nsecsElapsed()) / 1e6;
    w.chkLines->setChecked(true);
    w.btnConnect->click();
    if (!w.isConnected()) {
        std::fprintf(stderr, "could not connect: %s\n", qPrintable(dialogs.shown.join("; ")));
        return 1;
    }

    QList<double> windowMs, cliMs;
    const QString cliDb = home.filePath(QStringLiteral("cli.db"));
    for (int i = 0; i < runs; ++i) {
        t.restart();
        w.btnAnalyze->click();
        windowMs << double(t.nsecsElapsed()) / 1e6 - kPausesMs;

        QProcess cli;
        t.restart();
        cli.start(QStringLiteral(TRELLANT_CLI_PATH), {"rebuild", estate, "--db", cliDb, "--count-lines"});
        cli.waitForFinished(-1);
        cliMs << double(t.nsecsElapsed()) / 1e6;
        if (cli.exitCode() != 0) {
            std::fprintf(stderr, "trellant-cli failed: %s\n", cli.readAllStandardError().constData());
            return 1;
        }
    }
    if (!dialogs.shown.isEmpty())
        out << "messages during the rebuild: " << dialogs.shown.join("; ") << "\n";
    out << "search:                " << QString::number(searchMs, 'f', 1) << " ms (" << w.programCount()
        << " programs)\n";
    out << "window rebuild:        " << QString::number(median(windowMs), 'f', 0) << " ms (median of " << runs
        << ", less the 3 s of pauses)\n";
    out << "trellant-cli rebuild:  " << QString::number(median(cliMs), 'f', 0)
        << " ms (median, process start included)\n";
    out << "window over cli:       " << QString::number((median(windowMs) / median(cliMs) - 1) * 100, 'f', 1) << " %\n";
    out << "status line at the end: " << w.StatusBar1->currentMessage() << "\n";

    // The Analyze page.
    auto time = [&](const char *what, auto &&action) {
        QList<double> ms;
        for (int i = 0; i < 5; ++i) {
            t.restart();
            action();
            ms << double(t.nsecsElapsed()) / 1e6;
        }
        out << QString::fromLatin1(what).leftJustified(34) << QString::number(median(ms), 'f', 1).rightJustified(8)
            << " ms   " << w.StatusBar1->currentMessage() << "\n";
    };
    out << "\nAnalyze page (median of 5):\n";
    time("show page (fills the four lists)", [&] {
        w.PageControl1->setCurrentIndex(0);
        w.PageControl1->setCurrentIndex(1);
    });
    const QString program = w.ComboPco->itemText(w.ComboPco->count() / 2);
    const QString copybook = w.ComboCpy->itemText(w.ComboCpy->count() / 2);
    const QString caller = w.ComboPSub->itemText(w.ComboPSub->count() / 2);
    const QString sub = w.ComboSub->itemText(0);
    out << "list sizes: " << w.ComboPco->count() << " programs, " << w.ComboCpy->count() << " copybooks, "
        << w.ComboPSub->count() << " callers, " << w.ComboSub->count() << " subprograms\n";
    // Each run switches the list between two names, so every timed change
    // is one real view.
    auto alternate = [&](QComboBox *c, const QString &a, const QString &b) {
        c->setEditText(c->currentText() == a ? b : a);
    };
    const QString program2 = w.ComboPco->itemText(w.ComboPco->count() / 3);
    const QString copybook2 = w.ComboCpy->itemText(w.ComboCpy->count() / 3);
    const QString caller2 = w.ComboPSub->itemText(w.ComboPSub->count() / 3);
    const QString sub2 = w.ComboSub->itemText(w.ComboSub->count() - 1);
    time("copybooks of a program", [&] { alternate(w.ComboPco, program, program2); });
    time("programs using a copybook", [&] { alternate(w.ComboCpy, copybook, copybook2); });
    time("subprograms of a program", [&] { alternate(w.ComboPSub, caller, caller2); });
    time("callers of a subprogram", [&] { alternate(w.ComboSub, sub, sub2); });
    time("Cpy not used", [&] { w.btnNotUsed->click(); });
    time("Dupl Cpy", [&] { w.btnDuplCpy->click(); });
    time("Code line counter", [&] { w.Button1->click(); });

    // The Dependencies page. The first show reads the graph, once.
    using trellant::deps::Report;
    w.PageControl1->setCurrentIndex(0);
    t.restart();
    w.PageControl1->setCurrentIndex(2);
    const double firstShowMs = double(t.nsecsElapsed()) / 1e6;
    out << "\nDependencies page (median of 5):\n";
    out << QStringLiteral("show page, reading the graph").leftJustified(34)
        << QString::number(firstShowMs, 'f', 1).rightJustified(8) << " ms   (once per connection and rebuild; "
        << w.dependencyGraphLoads() << " read so far)\n";
    time("show page again (graph kept)", [&] {
        w.PageControl1->setCurrentIndex(0);
        w.PageControl1->setCurrentIndex(2);
    });
    // The largest answer of each question against a middling one, found
    // with a graph of our own (not timed).
    const auto graph = trellant::deps::DependencyGraph::load(w.connection());
    auto largest = [&](Report r) {
        QString best;
        int rows = -1;
        for (const QString &name : graph.names(r)) {
            const int n = graph.run(r, name, {}).rowCount();
            if (n > rows) {
                rows = n;
                best = name;
            }
        }
        return std::make_pair(best, rows);
    };
    auto middle = [](QComboBox *c) { return c->itemText(c->count() / 2); };
    out << "list sizes: " << w.ComboDepCpy->count() << " copybooks, " << w.ComboDepPco->count() << " callers, "
        << w.ComboDepSub->count() << " called\n";
    const QList<std::tuple<const char *, Report, QComboBox *>> questions {
        {"impact-of a copybook", Report::ImpactOf, w.ComboDepCpy},
        {"call-tree of a program", Report::CallTree, w.ComboDepPco},
        {"callers-closure of a subprogram", Report::CallersClosure, w.ComboDepSub}};
    for (const auto &[what, report, combo] : questions) {
        const auto [big, rows] = largest(report);
        const QString other = middle(combo);
        out << "  largest " << trellant::deps::ReportName(report) << ": " << big << " (" << rows << " rows), other "
            << other << "\n";
        time(what, [&] { alternate(combo, big, other); });
        QComboBox *c = combo;
        time("  the largest alone", [&] {
            c->setEditText(QString());
            c->setEditText(big);
        });
        out << "  drawing of the largest: " << w.GraphDeps->nodeItemCount() << " nodes\n";
    }
    time("Missing copybooks (shows Analyze)", [&] {
        w.PageControl1->setCurrentIndex(2);
        w.btnMissingCpy->click();
    });
    time("Missing programs (shows Analyze)", [&] {
        w.PageControl1->setCurrentIndex(2);
        w.btnMissingPgm->click();
    });
    return 0;
}
