// The Settings page's handlers: search, connect, copy the SQLite file,
// rebuild, cancel and the problems list.
#include "app/SettingsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include "app/AnalyzePage.h"
#include "app/ProblemsDialog.h"
#include "app/SourcePatternsDialog.h"
#include "app/UserDialogs.h"
#include "app/Widgets.h"
#include "app/WindowObserver.h"
#include "app/WindowServices.h"
#include "common/DisplayText.h"
#include "common/Error.h"
#include "common/Messages.h"
#include "db/DatabaseCopy.h"
#include "db/DatabaseUri.h"
#include "db/RebuildState.h"
#include "db/Schema.h"
#include "inventory/SourceInventory.h"
#include "rebuild/Pipeline.h"
#include "reports/ResultModel.h"
#include "settings/SettingsStore.h"

using namespace trellant;

namespace {

QStringList listItems(const QListWidget *list)
{
    QStringList items;
    items.reserve(list->count());
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->data(Qt::UserRole).toString(); // the path as found, not as shown
    return items;
}

// The kinds ListBox3 shows: every kind a user can set but the two that
// have lists of their own.
std::vector<SettableSourceKind> otherKinds()
{
    // The order matters: the constructor fills cbxKinds from this list and SearchSources() later
    // matches the two by index, so both have to get the same kinds in the same order.
    std::vector<SettableSourceKind> kinds;
    for (const SettableSourceKind &kind : SettableSourceKinds()) {
        if (kind.kind != kProgramKind && kind.kind != kCopybookKind)
            kinds.push_back(kind);
    }
    return kinds;
}

} // namespace

SettingsPage::SettingsPage(WindowServices &window, AnalyzePage &analyze, ResultModel &model, const Controls &controls,
                           QObject *parent)
    : QObject(parent), m_window(window), m_analyze(analyze), m_model(model), m_ui(controls)
{
    // Each item carries its kind as data, and cbxKindsChange() looks the paths up by that, not by
    // the title. The signal is connected after the filling, so the first item added does not run
    // the handler.
    for (const SettableSourceKind &kind : otherKinds())
        m_ui.cbxKinds->addItem(kind.title, kind.kind);
    connect(m_ui.cbxKinds, &QComboBox::currentIndexChanged, this, &SettingsPage::cbxKindsChange);
}

// Returns true when the window may close at once. While a rebuild runs the answer is false, also
// when the user agrees to cancel: btnAnalyzeClick() then closes the window itself after the
// pipeline has returned.
bool SettingsPage::closeRequested()
{
    // Closing in the middle of a rebuild would pull the window from under
    // the running phase: the rebuild is cancelled first, if the user wants,
    // and the window closes once it has stopped.
    if (!m_busy)
        return true;
    if (m_closeAfterRebuild)
        return false; // asked already; the cancel is under way
    // The rebuild's pipeline uses this same clock, so the time the question stays open is kept out
    // of its measurement.
    m_clock.pause();
    const bool stop = m_window.dialogs().question(
        m_window.dialogParent(), QStringLiteral("A rebuild is running. Cancel it and close the window?\n\n"
                                                "The rebuild stops after the file it is reading; the database is then "
                                                "marked unfinished until the next rebuild."));
    m_clock.resume();
    if (stop) {
        // Only a request: the pipeline learns of it through the cancelRequested hook set in
        // btnAnalyzeClick().
        m_cancelRequested = true;
        m_closeAfterRebuild = true;
        m_window.setStatus(QStringLiteral("Cancelling the rebuild.. "));
    }
    return false;
}

// The tooltip reads IsConnected, so callers set that flag before they call this. A missing
// connection is named first, even when no sources have been searched for either.
void SettingsPage::setAnalyzeEnabled(bool enabled)
{
    m_ui.btnAnalyze->setEnabled(enabled);
    // A grey button says what it waits for.
    m_ui.btnAnalyze->setToolTip(
        enabled ? QStringLiteral("Rebuild the cross-reference database from the programs and copybooks found")
        : !IsConnected
            ? QStringLiteral("Connect first (SQLite needs no server: choose SQLite and press Connect), then search "
                             "for sources")
            : QStringLiteral("Search for sources first: choose the start folder and press Search"));
}

void SettingsPage::updateConnectionFields()
{
    const bool sqlite = ProtocolFromIndex(m_ui.cbxProtocol->currentIndex()) == Protocol::Sqlite;
    for (QWidget *field :
         std::initializer_list<QWidget *> {m_ui.edtHostName, m_ui.edtDatabase, m_ui.edtUserName, m_ui.edtPassword,
                                           m_ui.lblHostName, m_ui.lblDatabase, m_ui.lblUserName, m_ui.lblPassword,
                                           m_ui.spnStatementTimeout, m_ui.lblStatementTimeout})
        field->setEnabled(!sqlite);
    // The name is appended without a separator, so the data folder has to end in one.
    // OpenDatabase() and MenuBackupClick() build the same path; the three must stay alike, or the
    // label would name another file than the one opened and copied.
    const QString file = QDir::toNativeSeparators(m_window.GetDataFolder() + QStringLiteral("coboldb.db"));
    m_ui.lblSqliteFile->setText(QStringLiteral("SQLite file: ") + file);
    m_ui.lblSqliteFile->setToolTip(file);
    m_ui.lblSqliteFile->setVisible(sqlite);
}

// ---------------------------------------------------------------- search

void SettingsPage::btnFindClick()
{
    m_window.runGuarded([this] {
        if (m_ui.DirectoryEdit1->text().isEmpty()) {
            m_window.dialogs().error(m_window.dialogParent(), messages::kStartDirEmpty);
            return;
        }
        {
            const BusyCursor busy(m_window, WaitCursor::HourGlass);
            SearchSources();
        }
        // A search alone does not enable the button: it also takes an open connection and at least
        // one program. With none found, the status line keeps what SearchSources() wrote there,
        // such as a folder that does not exist.
        if (IsConnected && ProgramCount > 0) {
            setAnalyzeEnabled(true);
            m_window.setStatus(messages::kProgramsFound + QString::number(ProgramCount));
        }
    });
}

void SettingsPage::menuSearchClick()
{
    const BusyCursor busy(m_window, WaitCursor::HourGlass);
    m_ui.btnFind->click();
}

// Searches the start folder and replaces everything taken from the last search: the lists, their
// counts, ProgramCount, m_otherKinds and m_searchedDir. The rebuild takes its files from these,
// not from a search of its own.
void SettingsPage::SearchSources()
{
    const QString dir = m_ui.DirectoryEdit1->text();
    // The patterns as the settings file holds them now: the command line's
    // nightly rebuild reads the same keys.
    const QString ini = m_window.settingsFilePath();
    const SourcePatterns patterns =
        SourcePatterns::withLists(SourceListsFromSettings(SettingsStore(ini).loadSources(), ini));
    const SourceLists lists = trellant::FindSourceFiles(dir, patterns);
    // Set only once the search has returned. If it throws, the old folder stays recorded beside
    // the old lists, and confirmRebuildLists() can still tell that they belong to another folder.
    m_searchedDir = dir;
    // An item shows the path readably (undecodable bytes and control
    // characters escaped) and keeps the path as found for the rebuild.
    const auto addPaths = [](QListWidget *list, const QStringList &paths) {
        for (const QString &path : paths) {
            auto *item = new QListWidgetItem(DisplayText(path), list);
            item->setData(Qt::UserRole, path);
            item->setToolTip(item->text()); // the list shortens long paths in the middle
        }
    };
    // Updates are off while the list is filled, so that a long result is painted once and not item
    // by item.
    m_ui.ListBox1->setUpdatesEnabled(false);
    m_ui.ListBox1->clear();
    addPaths(m_ui.ListBox1, lists.programs());
    m_ui.ListBox1->setUpdatesEnabled(true);
    // The counts keep the letters Alt moves to the lists with.
    m_ui.LblCount->setText(QString(messages::kProgramsFound).insert(0, QLatin1Char('&')) +
                           QString::number(lists.programs().size()));
    ProgramCount = int(lists.programs().size());
    m_ui.ListBox2->setUpdatesEnabled(false);
    m_ui.ListBox2->clear();
    addPaths(m_ui.ListBox2, lists.copybooks());
    m_ui.ListBox2->setUpdatesEnabled(true);
    // Position 3 puts the ampersand before the fourth character of the message, which becomes the
    // Alt letter. A reworded message may need another position.
    m_ui.lblCopys->setText(QString(messages::kCopybooksFound).insert(3, QLatin1Char('&')) +
                           QString::number(lists.copybooks().size()));
    m_otherKinds.clear();
    const std::vector<SettableSourceKind> others = otherKinds();
    for (int i = 0; i < int(others.size()) && i < m_ui.cbxKinds->count(); ++i) {
        const QStringList &paths = lists.paths(others[size_t(i)].kind);
        m_otherKinds.insert(others[size_t(i)].kind, paths);
        // Only the item's text changes; its data, the kind cbxKindsChange() looks up, stays.
        m_ui.cbxKinds->setItemText(i, messages::kindFound(others[size_t(i)].title) + QString::number(paths.size()));
    }
    // Called by hand, since new paths for the same selected kind do not change the index and so
    // send no signal.
    cbxKindsChange();
    // A mistyped folder finds nothing; say so rather than show two zeros.
    const QFileInfo info(dir);
    if (!info.exists())
        m_window.setStatus(QStringLiteral("The folder %1 does not exist.").arg(DisplayText(dir)));
    else if (!info.isDir())
        m_window.setStatus(QStringLiteral("%1 is a file, not a folder.").arg(DisplayText(dir)));
}

void SettingsPage::cbxKindsChange()
{
    m_ui.ListBox3->setUpdatesEnabled(false);
    m_ui.ListBox3->clear();
    // A kind without an entry gives an empty list, so ListBox3 is simply empty before the first
    // search.
    for (const QString &path : m_otherKinds.value(m_ui.cbxKinds->currentData().toString())) {
        auto *item = new QListWidgetItem(DisplayText(path), m_ui.ListBox3);
        item->setData(Qt::UserRole, path);
        item->setToolTip(item->text());
    }
    m_ui.ListBox3->setUpdatesEnabled(true);
}

void SettingsPage::btnPatternsClick()
{
    m_window.runGuarded([this] {
        SettingsStore store(m_window.settingsFilePath());
        SourcePatternsDialog dialog(store.loadSources(), m_window.dialogParent());
        m_window.dialogs().runModal(dialog);
        if (dialog.result() != QDialog::Accepted)
            return;
        if (!store.saveSources(dialog.settings())) {
            // loadAll() told the user at start why the file is left alone.
            m_window.dialogs().error(m_window.dialogParent(),
                                     QStringLiteral("The settings file %1 cannot be read as it is; the file name "
                                                    "patterns were not saved.")
                                         .arg(QDir::toNativeSeparators(store.iniPath())));
            return;
        }
        // Lists found with the old patterns must not feed a rebuild.
        if (!m_searchedDir.isEmpty() && m_searchedDir == m_ui.DirectoryEdit1->text()) {
            const BusyCursor busy(m_window, WaitCursor::HourGlass);
            SearchSources();
        } else {
            // The start folder was edited since the search, so searching now is left to the
            // rebuild: with no folder recorded, confirmRebuildLists() finds that any start folder
            // entered differs and searches again with the new patterns.
            m_searchedDir.clear();
        }
    });
}

// ---------------------------------------------------------------- connection

void SettingsPage::OpenDatabase()
{
    const QString file = m_window.GetDataFolder() + QStringLiteral("coboldb.db");
    ConnectionParams p;
    // Checked before anything is closed, so a missing choice of protocol throws while the present
    // connection and the views on it are still as they were.
    p.protocol = ProtocolFromIndex(m_ui.cbxProtocol->currentIndex());
    if (p.protocol == Protocol::None)
        throw Error(
            QStringLiteral("Cannot connect: no database protocol is selected. Choose %1, %2 or %3.")
                .arg(ProtocolName(Protocol::Oracle), ProtocolName(Protocol::Sqlite), ProtocolName(Protocol::Postgres)));
    p.database = p.protocol == Protocol::Sqlite ? file : m_ui.edtDatabase->text();
    if (p.protocol == Protocol::Postgres)
        p.options = QStringLiteral("connect_timeout=%1").arg(kDefaultConnectTimeout);
    p.hostName = m_ui.edtHostName->text();
    p.userName = m_ui.edtUserName->text();
    p.password = m_ui.edtPassword->text();
    // The result model and the name fills read through the connection, so they are stopped before
    // its parameters change. The dependency graph is dropped as well, as it may come from another
    // database.
    m_model.close();
    m_analyze.stopNameFills();
    m_window.connection().setParams(p);
    m_window.forgetDependencyGraph();
    ConnectDatabase();
    // The tables have to exist before defaultAnalyzeCallChoice() and the pages work with the
    // database, which may be a new one.
    EnsureTables(m_window.connection());
    m_analyze.defaultAnalyzeCallChoice();
}

void SettingsPage::ConnectDatabase()
{
    m_window.connection().open();
    if (!m_window.connection().isOpen())
        return;
    // Set before setAnalyzeEnabled(), which chooses its tooltip by it. A connection that did not
    // open leaves the flag and the button as they were.
    IsConnected = true;
    setAnalyzeEnabled(ProgramCount > 0);
    if (ProgramCount == 0)
        m_window.setStatus(QStringLiteral("To run Rebuild Database, you need to search for source code first!"));
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void SettingsPage::DisconnectDatabase()
{
    m_model.close(); // a query still reading would outlive its connection
    m_analyze.stopNameFills();
    m_window.connection().close();
    m_model.clear();
    m_window.forgetDependencyGraph();
    // If the connection is still open, IsConnected and the button keep saying so.
    if (m_window.connection().isOpen())
        return;
    IsConnected = false;
    m_ui.lblRebuildState->hide();
    m_window.setStatus(QStringLiteral("Disconnected"));
    setAnalyzeEnabled(false);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void SettingsPage::btnConnectClick()
{
    m_window.runGuarded([this] {
        OpenDatabase();
        if (!m_window.connection().isOpen())
            m_window.dialogs().message(m_window.dialogParent(), QStringLiteral("Database not connected"));
        // Announces an unfinished rebuild in a dialog; for a connection that is not open it only
        // hides the label.
        ShowRebuildState(true);
    });
}

void SettingsPage::btnDisconnectClick()
{
    m_window.runGuarded([this] {
        m_window.connection().closeQuery();
        DisconnectDatabase();
    });
}

void SettingsPage::MenuBackupClick()
{
    m_window.runGuarded([this] {
        const QString source = m_window.GetDataFolder() + QStringLiteral("coboldb.db");
        const auto target = m_window.dialogs().saveFileName(m_window.dialogParent(), QStringLiteral("coboldb.db"));
        if (!target) {
            m_window.setStatus(QStringLiteral("Copy coboldb.db was cancelled "));
            return;
        }
        // SQLite's file is copied closed; the connection comes back after
        // the copy, also when it fails, so that the pages stay usable.
        const bool reconnect = IsConnected;
        // Only a connection that has the database file open must make way for the copy. With a
        // server connection, or none, the file is copied without touching the connection.
        const bool holdsFile = m_window.connection().isOpen() && m_window.connection().holdsFile();
        if (holdsFile) {
            m_window.connection().closeQuery();
            m_analyze.stopNameFills();
            // Closed directly and not through DisconnectDatabase(), so IsConnected, the button and
            // the status line do not change for the short time of the copy.
            m_window.connection().close();
        }
        try {
            CopyDatabaseFile(source, *target);
        } catch (...) {
            // Reopening gets a guard of its own, so that an error there does not take the place of
            // the copy's error, which is thrown on afterwards.
            if (holdsFile && reconnect)
                m_window.runGuarded([this] { reopenAfterCopy(); });
            throw;
        }
        // Written before the reopening, because reopenAfterCopy() saves the status text it finds
        // and puts it back at the end.
        m_window.setStatus(QStringLiteral("Copy located in ") + *target);
        if (holdsFile && reconnect)
            reopenAfterCopy();
    });
}

void SettingsPage::reopenAfterCopy()
{
    // OpenDatabase() may write its own hint to the status line, for example when no programs have
    // been searched for; the result of the copy should be what the user reads.
    const QString status = m_window.statusText();
    OpenDatabase();
    ShowRebuildState(false);
    // The Analyze page's lists were read from the connection just closed.
    if (m_ui.PageControl1->currentIndex() == 1)
        m_analyze.TabSheet2Show();
    m_window.setStatus(status);
}

// ---------------------------------------------------------------- rebuild

bool SettingsPage::confirmRebuildLists()
{
    // The folder was edited after the last search, or no search is on record, so the lists do not
    // belong to the folder shown. They are refreshed before anything is decided from them.
    if (m_ui.DirectoryEdit1->text() != m_searchedDir) {
        const BusyCursor busy(m_window, WaitCursor::HourGlass);
        SearchSources();
    }
    // The question comes only when an empty result would replace existing rows. No programs but
    // three copybooks pass without it, and so does an empty database. The order counts:
    // CrossReferenceHasRows() runs a query, so it comes after the check for an open connection.
    if (m_ui.ListBox1->count() > 0 || m_ui.ListBox2->count() > 0 || !m_window.connection().isOpen() ||
        !CrossReferenceHasRows(m_window.connection()))
        return true;
    if (m_window.dialogs().question(m_window.dialogParent(),
                                    QStringLiteral("No programs and no copybooks were found in %1.\n\n"
                                                   "Rebuild anyway and replace the cross-reference in %2 "
                                                   "with an empty one?")
                                        .arg(m_searchedDir, m_window.connection().describe())))
        return true;
    m_window.setStatus(QStringLiteral("Rebuild cancelled; the database was not changed."));
    return false;
}

// Runs the whole rebuild inside this call. Events are processed on the way through a hook, so
// other handlers of this class can run in the middle of it; m_busy tells them so. The end is one
// of three: finished, cancelled or failed, each with its own label and message.
void SettingsPage::btnAnalyzeClick()
{
    // OpenDatabase() runs as a part of the rebuild and may enable btnAnalyze again, so a second
    // click can arrive while the first is still at work.
    if (m_busy)
        return;
    // Stays false when the check throws, so an error there also ends the attempt, before any state
    // is changed.
    bool go = false;
    m_window.runGuarded([&] { go = confirmRebuildLists(); });
    if (!go)
        return;
    m_busy = true;
    m_cancelRequested = false;
    m_closeAfterRebuild = false;
    m_problems.clear();
    m_window.setCommandsEnabled(false);
    // An empty range shows the bar as busy without a percentage, until the first progress report
    // sets a real one.
    m_ui.ProgressBar1->setRange(0, 0);
    m_ui.ProgressBar1->setFormat(QString());
    m_ui.ProgressBar1->show();
    // The rebuild drops the tables a view or a list may still be reading.
    m_model.close();
    m_analyze.stopNameFills();
    bool finished = false;
    bool cancelled = false;
    m_window.runGuarded([&] {
        WindowObserver::Hooks hooks;
        hooks.status = [this](const QString &text) { m_window.setStatus(text); };
        hooks.cursor = [this](WaitCursor c) { m_window.setScreenCursor(c); };
        // Lets the Cancel button and the window's close request be handled during the run; without
        // it m_cancelRequested could not change before the end.
        hooks.processEvents = [] { QCoreApplication::processEvents(QEventLoop::AllEvents); };
        hooks.progress = [this](WindowObserver::Phase phase, qsizetype done, qsizetype total) {
            // A total of 0 gives the range 0 to 1 with the value 0. The range 0 to 0 would turn
            // the bar back into the busy display.
            m_ui.ProgressBar1->setRange(0, int(std::max<qsizetype>(total, 1)));
            m_ui.ProgressBar1->setValue(int(std::min(done, total)));
            // "%" would be read as a placeholder; a name has none.
            m_ui.ProgressBar1->setFormat(
                QStringLiteral("%1: %2 of %3 files").arg(PhaseName(phase)).arg(done).arg(total));
            emit rebuildProgress(int(phase), done, total);
        };
        hooks.cancelRequested = [this] { return m_cancelRequested; };
        WindowObserver observer(m_problems, hooks);
        RebuildPipeline pipeline(m_window.connection(), observer, m_clock);
        try {
            // Begins with a copy of the other kinds' paths and adds the two lists with boxes of
            // their own, so a search cannot change the files under a running rebuild.
            QHash<QString, QStringList> files = m_otherKinds;
            files.insert(kProgramKind, listItems(m_ui.ListBox1));
            files.insert(kCopybookKind, listItems(m_ui.ListBox2));
            // The pipeline gets the opening of the database as a callback and decides itself when
            // to call it.
            pipeline.run(files, m_ui.chkLines->isChecked(), [this] { OpenDatabase(); });
        } catch (const RebuildCancelled &) {
            // Caught inside the guard, so that a cancel is not reported as an error. Any other
            // exception passes this handler and leaves both flags false, which means failed.
            cancelled = true;
            return;
        }
        finished = true;
    });
    // A rebuild that failed half-way has not set the cursor back itself.
    m_window.setScreenCursor(WaitCursor::Default);
    m_ui.ProgressBar1->hide();
    // Cleared before closeWindow() further down, since closeRequested() refuses to close while it
    // is set.
    m_busy = false;
    // Read afresh when the Dependencies page is next shown.
    m_window.forgetDependencyGraph();
    m_window.setCommandsEnabled(true);
    // The focus was on a control the rebuild disabled: back to one in view.
    if (m_ui.PageControl1->currentWidget() == m_ui.TabSheet1)
        m_ui.btnAnalyze->setFocus();
    // The record in the database says the same; no need to ask it, which
    // after a failure may not even be possible.
    if (finished) {
        m_ui.lblRebuildState->hide();
        m_window.runGuarded([this] { m_analyze.defaultAnalyzeCallChoice(); });
    } else if (cancelled) {
        // On a server that rebuilds in one transaction nothing changed; a
        // file database keeps the phases committed before the cancel.
        const bool kept = m_window.connection().rebuildsInOneTransaction();
        QString where = m_window.connection().describe();
        where[0] = where[0].toUpper();
        const QString text =
            kept ? QStringLiteral("The rebuild was cancelled. %1 still holds the previous cross-reference.").arg(where)
                 : QStringLiteral(
                       "The rebuild was cancelled. %1 is marked unfinished: it holds part of the "
                       "cross-reference until a rebuild finishes.")
                       .arg(where);
        m_window.setStatus(QStringLiteral("Rebuild cancelled"));
        // The database is as it was before, which may itself have been unfinished from an earlier
        // rebuild, so the label follows the record in it.
        if (kept)
            m_window.runGuarded([this] { ShowRebuildState(false); });
        else
            setRebuildStateIncomplete(text);
        if (!m_closeAfterRebuild)
            m_window.dialogs().information(m_window.dialogParent(), text);
    } else {
        setRebuildStateIncomplete(
            QStringLiteral("The rebuild did not finish; the database holds part of the "
                           "cross-reference. Rebuild the database."));
    }
    // The window is going away, so the problems are not shown. The flag is reset first, so that it
    // cannot outlast this rebuild.
    if (m_closeAfterRebuild) {
        m_closeAfterRebuild = false;
        m_window.closeWindow();
        return;
    }
    // One message for everything the rebuild passed over, then the list.
    if (!m_problems.isEmpty()) {
        m_window.dialogs().information(m_window.dialogParent(), m_problems.summary());
        ShowProblems();
    }
}

// Cancels and closes as closeRequested() does, but without the question. It does nothing when no
// rebuild runs or a close is already under way.
void SettingsPage::stopRebuildAndClose()
{
    if (!m_busy || m_closeAfterRebuild)
        return;
    m_cancelRequested = true;
    m_closeAfterRebuild = true;
    m_ui.btnCancel->setEnabled(false);
    m_window.setStatus(QStringLiteral("Cancelling the rebuild.. "));
}

void SettingsPage::btnCancelClick()
{
    if (!m_busy)
        return;
    // The rebuild goes on until the pipeline next asks the hook. The button is disabled to show
    // that the request was taken.
    m_cancelRequested = true;
    m_ui.btnCancel->setEnabled(false);
    m_window.setStatus(QStringLiteral("Cancelling the rebuild.. "));
}

void SettingsPage::ShowProblems()
{
    // The dialog refers to m_problems and does not copy it; it is modal and gone when this method
    // returns, before a new rebuild can clear the list.
    ProblemsDialog dialog(m_problems, m_window.dialogs(), m_window.dialogParent());
    m_window.dialogs().runModal(dialog);
}

void SettingsPage::menuProblemsClick()
{
    if (m_problems.isEmpty()) {
        m_window.setStatus(QStringLiteral("The last rebuild passed over nothing."));
        return;
    }
    ShowProblems();
}

void SettingsPage::setRebuildStateIncomplete(const QString &detail)
{
    m_ui.lblRebuildState->setText(QStringLiteral("Incomplete cross-reference"));
    m_ui.lblRebuildState->setToolTip(detail);
    m_ui.lblRebuildState->show();
}

// Brings the label in line with the record in the database. With `announce` the text also comes as
// a dialog, as after connecting; a cancel and a file copy pass false, since they have messages of
// their own.
void SettingsPage::ShowRebuildState(bool announce)
{
    if (!m_window.connection().isOpen()) {
        m_ui.lblRebuildState->hide();
        return;
    }
    const RebuildState state = ReadRebuildState(m_window.connection());
    // Any state but Unfinished hides the label, so one left from an earlier database does not stay
    // in view.
    if (state.kind != RebuildState::Unfinished) {
        m_ui.lblRebuildState->hide();
        return;
    }
    const QString text = IncompleteRebuildText(m_window.connection(), state);
    setRebuildStateIncomplete(text);
    if (announce)
        m_window.dialogs().error(m_window.dialogParent(), text);
}
