// Drives the real window through a typical session on a source tree and
// saves what a user sees at each step, for the README and for looking at
// the layout. Usage (under xvfb-run or QT_QPA_PLATFORM=offscreen):
//   trellant-screenshots SOURCE_DIR OUT_DIR
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

#include "ScriptedDialogs.h"
#include "app/AboutUnit.h"
#include "app/GraphView.h"
#include "app/SourceViewer.h"
#include "app/Unit1.h"
#include "app/Widgets.h"

namespace {

void settle()
{
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
}

void shoot(QWidget &w, const QString &path)
{
    settle();
    if (!w.grab().save(path))
        std::fprintf(stderr, "cannot save %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: trellant-screenshots SOURCE_DIR OUT_DIR\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);
    QTemporaryDir home;
    qputenv("LOCALAPPDATA", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());

    // Messages go to standard error, questions are answered yes, and the
    // About box is shown and saved instead of waiting for a click.
    testsupport::ScriptedDialogs dialogs;
    dialogs.echoToStderr = true;
    dialogs.questionAnswer = true;
    const QString aboutShot = out + "/about.png";
    const QString problemsShot = out + "/problems.png";
    dialogs.modalHook = [&](QDialog &dialog) {
        dialog.show();
        settle();
        dialog.grab().save(dialog.objectName() == QLatin1String("ProblemsDialog") ? problemsShot : aboutShot);
        dialog.hide();
    };
    TForm1 w(&dialogs);
    w.resize(1023, 592);
    w.show();
    shoot(w, out + "/start.png");

    w.DirectoryEdit1->setText(QDir::toNativeSeparators(source));
    w.btnFind->click();
    w.chkLines->setChecked(true);
    w.btnConnect->click();
    w.btnAnalyze->click();
    shoot(w, out + "/settings.png");

    w.PageControl1->setCurrentIndex(1);
    w.ComboPco->setEditText(w.ComboPco->itemText(std::min(20, w.ComboPco->count() - 1)));
    shoot(w, out + "/analyze-view.png");
    w.btnNotUsed->click();
    shoot(w, out + "/analyze-unused.png");
    w.Button1->click();
    shoot(w, out + "/analyze-lines.png");

    // The grid as a browser's: the line counts of one family of programs,
    // most code first.
    w.edtFilter->setText(QStringLiteral("CBACT"));
    w.DBGrid1->horizontalHeader()->setSortIndicator(2, Qt::DescendingOrder);
    shoot(w, out + "/grid-filter.png");
    w.edtFilter->clear();

    // A row followed to its source: an include, at its line.
    w.ComboPco->setEditText(QString());
    w.ComboPco->setEditText(w.ComboPco->itemText(std::min(20, w.ComboPco->count() - 1)));
    if (w.DBGrid1->model()->rowCount() > 0) {
        const QModelIndex row = w.DBGrid1->model()->index(std::min(2, w.DBGrid1->model()->rowCount() - 1), 0);
        w.DBGrid1->setCurrentIndex(row);
        emit w.DBGrid1->activated(row);
        if (SourceViewer *viewer = w.sourceViewer())
            shoot(*viewer, out + "/source-viewer.png");
        else
            std::fprintf(stderr, "no source viewer for %s\n", qPrintable(row.data().toString()));
    }

    // The Dependencies page: what a change to a well-used copybook touches,
    // and the calls one batch program reaches.
    w.PageControl1->setCurrentIndex(2);
    w.ComboDepCpy->setEditText(QStringLiteral("CSMSG01Y"));
    shoot(w, out + "/dependencies-impact.png");
    w.ComboDepPco->setEditText(QStringLiteral("CBACT01C"));
    shoot(w, out + "/dependencies-calltree.png");
    // Every call: the online menu's transfers, one of them through a data
    // name that no literal resolves.
    if (!w.chkAllCalls->isChecked())
        w.chkAllCalls->click();
    w.ComboDepPco->setEditText(QStringLiteral("COMEN01C"));
    shoot(w, out + "/dependencies-every-call.png");

    // The estate around the programs: what starts the account update
    // program, one nightly job's steps and data sets, who uses the account
    // data set (batch programs through the jobs' DD statements, online ones
    // through the CICS file), and the create/read/update/delete matrix.
    w.ComboDepStart->setEditText(QStringLiteral("CBTRN02C"));
    shoot(w, out + "/dependencies-started-by.png");
    w.ComboDepJob->setEditText(QStringLiteral("POSTTRAN"));
    shoot(w, out + "/dependencies-steps-of.png");
    w.ComboDepUse->setEditText(QStringLiteral("AWS.M2.CARDDEMO.ACCTDATA.VSAM.KSDS"));
    shoot(w, out + "/dependencies-users-of.png");
    w.btnCrud->click();
    shoot(w, out + "/analyze-crud.png");
    w.PageControl1->setCurrentIndex(2);

    // The Analyze page's call views over every call, titled so.
    w.PageControl1->setCurrentIndex(1);
    if (!w.chkAnalyzeAllCalls->isChecked())
        w.chkAnalyzeAllCalls->click();
    w.ComboSub->setEditText(QStringLiteral("COMEN01C"));
    shoot(w, out + "/analyze-every-call.png");
    w.PageControl1->setCurrentIndex(2);

    w.PageControl1->setCurrentIndex(0);
    w.cbxProtocol->showPopup();
    settle();
    if (QWidget *popup = w.cbxProtocol->view()->window())
        shoot(*popup, out + "/protocol-list.png");
    w.cbxProtocol->hidePopup();

    w.About1->trigger();
    std::printf("%s\n", qPrintable(aboutShot));

    // The problems list: a small tree of its own with two CALL names too
    // long for the table and two programs deleted between the search and
    // the rebuild.
    const QString tree = home.path() + "/problem-tree";
    const auto write = [](const QString &path, const QByteArray &text) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    };
    write(tree + "/batch/ACCTUPDT.CBL",
          "       COPY ACCTREC.\n"
          "       PROCEDURE DIVISION.\n"
          "           CALL 'ACCOUNT-BALANCE-RECALCULATE' USING ACCT-REC.\n");
    write(tree + "/batch/STMTGEN.CBL",
          "       COPY ACCTREC.\n       CALL 'DATEUTIL'.\n"
          "      * monthly statements\n"
          "           CALL 'STATEMENT-PRINT-FORMATTER-V2' USING STMT.\n");
    write(tree + "/online/CUSTINQ.CBL", "       COPY ACCTREC.\n");
    write(tree + "/online/CUSTUPD.CBL", "       COPY ACCTREC.\n");
    write(tree + "/copy/ACCTREC.cpy", "       01 ACCT-REC PIC X(80).\n");
    // A vendor's copy of the same copybook: the grid's Folder column.
    write(tree + "/vendor/copy/ACCTREC.cpy", "       01 ACCT-REC PIC X(100).\n");
    write(tree + "/test/copy/DATEUTIL.cpy", "       01 WS-DATE PIC X(8).\n");
    write(tree + "/copy/DATEUTIL.cpy", "       01 WS-DATE PIC X(10).\n");
    w.DirectoryEdit1->setText(QDir::toNativeSeparators(tree));
    w.btnFind->click();
    QFile::remove(tree + "/online/CUSTINQ.CBL");
    QFile::remove(tree + "/online/CUSTUPD.CBL");
    w.chkLines->setChecked(false);
    w.btnAnalyze->click();
    std::printf("%s\n", qPrintable(problemsShot));

    w.PageControl1->setCurrentIndex(1);
    w.btnDuplCpy->click();
    shoot(w, out + "/analyze-folders.png");

    // Large answers in the drawing: a copybook 49 programs include (50
    // nodes), and a batch driver calling 20 steps that call 19 programs
    // each (401 nodes).
    const QString large = home.path() + "/large-tree";
    QByteArray driver = "       PROCEDURE DIVISION.\n";
    for (int step = 1; step <= 20; ++step) {
        const QByteArray stepName = QStringLiteral("STEP%1").arg(step, 2, 10, QLatin1Char('0')).toLatin1();
        driver += "           CALL '" + stepName + "'.\n";
        QByteArray body = "       PROCEDURE DIVISION.\n";
        for (int k = 1; k <= 19; ++k) {
            const QByteArray leaf = stepName + "P" + QByteArray::number(k);
            body += "           CALL '" + leaf + "'.\n";
            write(large + "/batch/" + leaf + ".CBL", "       PROCEDURE DIVISION.\n");
        }
        write(large + "/batch/" + stepName + ".CBL", body);
    }
    write(large + "/batch/BATCHDRV.CBL", driver);
    for (int k = 1; k <= 49; ++k)
        write(large + QStringLiteral("/online/ONL%1.CBL").arg(k, 3, 10, QLatin1Char('0')),
              "       COPY CUSTREC.\n       PROCEDURE DIVISION.\n");
    write(large + "/copy/CUSTREC.cpy", "       01 CUST-REC PIC X(80).\n");
    w.PageControl1->setCurrentIndex(0);
    w.DirectoryEdit1->setText(QDir::toNativeSeparators(large));
    w.btnFind->click();
    w.btnAnalyze->click();
    w.PageControl1->setCurrentIndex(2);
    QElapsedTimer drawn;
    drawn.start();
    w.ComboDepCpy->setEditText(QStringLiteral("CUSTREC"));
    settle();
    std::fprintf(stderr, "50-node answer drawn in %lld ms\n", qint64(drawn.elapsed()));
    shoot(w, out + "/dependencies-50-nodes.png");
    drawn.restart();
    w.ComboDepPco->setEditText(QStringLiteral("BATCHDRV"));
    settle();
    std::fprintf(stderr, "401-node answer drawn in %lld ms\n", qint64(drawn.elapsed()));
    shoot(w, out + "/dependencies-400-nodes.png");
    // The same answer zoomed into one region, as a user reads it.
    for (int i = 0; i < 4; ++i)
        w.GraphDeps->zoomIn();
    w.GraphDeps->centerOn(w.GraphDeps->sceneRect().center());
    shoot(w, out + "/dependencies-400-nodes-zoomed.png");
    dialogs.saveAnswer = out + "/dependencies-400-nodes-saved.svg";
    w.actSaveDrawingSvg->trigger();
    dialogs.saveAnswer = out + "/dependencies-400-nodes-saved.png";
    w.actSaveDrawingPng->trigger();
    return 0;
}
