#include "app/Unit1.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QSet>
#include <QSpinBox>
#include <QStatusBar>
#include <QStringListModel>
#include <QSvgGenerator>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>

#include "app/AboutUnit.h"
#include "app/AnalyzePage.h"
#include "app/Artwork.h"
#include "app/DependenciesPage.h"
#include "app/GraphView.h"
#include "app/ProblemsDialog.h"
#include "app/UserDialogs.h"
#include "app/UserGuide.h"
#include "app/Widgets.h"
#include "app/WindowObserver.h"
#include "common/DisplayText.h"
#include "common/Error.h"
#include "common/Installation.h"
#include "common/Messages.h"
#include "common/Version.h"
#include "db/DataFolder.h"
#include "db/DatabaseCopy.h"
#include "db/DatabaseUri.h"
#include "db/ReadSnapshot.h"
#include "db/RebuildState.h"
#include "db/Schema.h"
#include "inventory/MemberName.h"
#include "inventory/SourceInventory.h"
#include "reports/PrintLayout.h"
#include "settings/SettingsError.h"
#include "settings/SettingsStore.h"

using namespace trellant;
using deps::DependencyGraph;
using deps::Graph;
using deps::GraphFormat;
using deps::GraphNode;
using deps::IgnoreList;
using deps::Report;

namespace {

QString executableBaseName()
{
    return MemberName(QCoreApplication::applicationFilePath());
}

} // namespace

class TForm1::CursorScope {
public:
    CursorScope(TForm1 &form, ScreenCursor cursor) : m_form(form) { m_form.setScreenCursor(cursor); }
    ~CursorScope() { m_form.setScreenCursor(ScreenCursor::Default); }
    CursorScope(const CursorScope &) = delete;
    CursorScope &operator=(const CursorScope &) = delete;

private:
    TForm1 &m_form;
};

template <class F>
void TForm1::guarded(F &&body)
{
    try {
        body();
    } catch (const Error &e) {
        // The statement and the driver's words are for whoever debugs it,
        // not for the message itself.
        if (e.detail().isEmpty())
            m_dialogs->error(this, e.text());
        else
            m_dialogs->errorWithDetails(this, e.summary(), e.detail());
    } catch (const SettingsError &e) {
        m_dialogs->error(this, QString::fromUtf8(e.what()));
    } catch (const std::bad_alloc &) {
        m_dialogs->error(this, QStringLiteral("Out of memory: the action was stopped."));
    } catch (const std::exception &e) {
        m_dialogs->error(this, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        // Nothing may leave a handler: Qt's event loop cannot take it.
        m_dialogs->error(this, QStringLiteral("An unexpected error stopped the action."));
    }
}

void TForm1::runGuarded(const std::function<void()> &body)
{
    guarded(body);
}

TForm1::TForm1(UserDialogs *dialogs, QWidget *parent) : QMainWindow(parent), m_dialogs(dialogs)
{
    if (!m_dialogs) {
        m_ownDialogs = std::make_unique<QtUserDialogs>();
        m_dialogs = m_ownDialogs.get();
    }
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Trellant"));
    setWindowIcon(artwork::applicationIcon());
    ImageList1 = artwork::protocolPictures();
    DataSource1 = new ResultModel(this);
    connect(DataSource1, &ResultModel::fetchFailed, this, [this](const QString &text) { setStatus(text); });
    // A Folder column that comes with rows read later says so in the title.
    connect(DataSource1, &ResultModel::columnsInserted, this, [this] { m_analyze->showViewTitle(); });
    GridProxy = new GridFilterModel(this);
    GridProxy->setSourceModel(DataSource1);
    buildUi();
    m_analyze = std::make_unique<AnalyzePage>(
        static_cast<WindowServices &>(*this), *DataSource1,
        AnalyzePage::Controls {PageControl1, ComboPco,  ComboCpy,    ComboPSub, ComboSub,    chkAnalyzeAllCalls,
                               lblViewTitle, DBGrid1,   GridProxy,   edtFilter, lblRows,     actShowPaths,
                               lblTotP,      lblCodeP,  lblCommentP, lblBlankP, lblTotC,     lblCodeC,
                               lblCommentC,  lblBlankC, lblTotA,     lblCodeA,  lblCommentA, lblBlankA});
    // Rows read as the grid scrolls change the count only without a filter
    // (a filter has read them all), where it is the view's own count.
    m_analyze->showRowCount();
    m_dependencies =
        std::make_unique<DependenciesPage>(static_cast<WindowServices &>(*this),
                                           DependenciesPage::Controls {PageControl1, TabSheet3, ComboDepCpy,
                                                                       ComboDepPco, ComboDepSub, chkAllCalls, edtIgnore,
                                                                       TreeDeps, lblDepTitle, GraphDeps});
    wireHandlers();
    resize(1023, 592);
    FormCreate();
    LoadWindowSettings();
}

TForm1::~TForm1()
{
    FormDestroy();
    // The controls go after this object's own members; a control that
    // signals as it goes (a name box losing the focus completes its text)
    // must not reach a handler of a window that is no longer there.
    for (QObject *child : findChildren<QObject *>())
        child->disconnect(this);
}

// ---------------------------------------------------------------- start and end

void TForm1::FormCreate()
{
    PageControl1->setCurrentIndex(0);
    setAnalyzeEnabled(false);
    guarded([this] {
        const QString folder = GetDataFolder();
        if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
            throw Error(QStringLiteral("Cannot create the data folder %1").arg(folder));
        LoadSettings();
        setAnalyzeEnabled(false);
        IsConnected = false;
        if (chkAuto->isChecked()) {
            OpenDatabase();
            ShowRebuildState(true);
        }
        for (QLabel *l : {lblTotP, lblCodeP, lblCommentP, lblBlankP, lblTotC, lblCodeC, lblCommentC, lblBlankC, lblTotA,
                          lblCodeA, lblCommentA, lblBlankA})
            l->clear();
    });
}

void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        FormShow();
    }
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // Closing in the middle of a rebuild would pull the window from under
    // the running phase: the rebuild is cancelled first, if the user wants,
    // and the window closes once it has stopped.
    if (m_busy) {
        event->ignore();
        if (m_closeAfterRebuild)
            return; // asked already; the cancel is under way
        m_clock.pause();
        const bool stop =
            m_dialogs->question(this,
                                QStringLiteral("A rebuild is running. Cancel it and close the window?\n\n"
                                               "The rebuild stops after the file it is reading; the database is then "
                                               "marked unfinished until the next rebuild."));
        m_clock.resume();
        if (stop) {
            m_cancelRequested = true;
            m_closeAfterRebuild = true;
            setStatus(QStringLiteral("Cancelling the rebuild.. "));
        }
        return;
    }
    QMainWindow::closeEvent(event);
}

void TForm1::FormShow()
{
    PageControl1->setCurrentIndex(0);
    m_shownRect = geometry();
}

void TForm1::FormDestroy()
{
    guarded([this] { SaveSettings(); });
    DataSource1->clear(); // its query lives on the connection
    m_analyze->stopNameFills();
    ZConnection1.close();
}

void TForm1::LoadSettings()
{
    const CursorScope busy(*this, ScreenCursor::HourGlass);
    SettingsStore store(settingsFilePath());
    const LoadedSettings s = store.loadAll();
    ZConnection1.setStatementTimeout(s.statementTimeout);
    m_statementTimeoutLoaded = qBound(0, s.statementTimeout, kMaxStatementTimeout);
    spnStatementTimeout->setValue(m_statementTimeoutLoaded);
    ZConnection1.setApplicationName(QStringLiteral("trellant window"));
    chkLines->setChecked(s.lineCounter);
    // The file keeps "select folder" until a folder is chosen; the field
    // shows it as a hint, so that it is never searched for as a folder.
    DirectoryEdit1->lineEdit()->setPlaceholderText(kStartDirUnset);
    DirectoryEdit1->setText(s.startDir == kStartDirUnset ? QString() : s.startDir);
    {
        const QSignalBlocker block(cbxProtocol);
        cbxProtocol->setCurrentIndex(int(s.protocol));
    }
    if (s.fields) {
        edtDatabase->setText(s.fields->database);
        edtHostName->setText(s.fields->hostName);
        edtUserName->setText(s.fields->userName);
        edtPassword->setText(s.fields->password);
    }
    if (s.protocol == Protocol::Sqlite)
        chkAuto->setChecked(s.autoConnect);
    updateConnectionFields();
    m_ignoreLoaded = s.ignore;
    m_geometryLoaded = s.windowGeometry;
    m_columnsLoaded = s.gridColumns;
    QHash<QString, int> columnWidths;
    for (const QString &part : s.gridColumns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype colon = part.lastIndexOf(QLatin1Char(':'));
        bool ok = false;
        const int width = colon > 0 ? part.mid(colon + 1).toInt(&ok) : 0;
        if (ok && width > 0)
            columnWidths.insert(part.left(colon), width);
    }
    m_analyze->setColumnWidths(columnWidths);
    edtIgnore->setText(s.ignore.value_or(IgnoreList::defaults().toString()));
    // A settings file or stored password that cannot be read: said once,
    // here, with the normal cursor over the box.
    if (!s.warning.isEmpty()) {
        setScreenCursor(ScreenCursor::Default);
        m_dialogs->error(this, s.warning);
    }
}

void TForm1::LoadConnectionSettings()
{
    const CursorScope busy(*this, ScreenCursor::HourGlass);
    SettingsStore store(settingsFilePath());
    if (const auto fields = store.loadConnection(ProtocolFromIndex(cbxProtocol->currentIndex()))) {
        edtDatabase->setText(fields->database);
        edtHostName->setText(fields->hostName);
        edtUserName->setText(fields->userName);
        edtPassword->setText(fields->password);
    }
}

void TForm1::SaveSettings()
{
    const CursorScope busy(*this, ScreenCursor::HourGlass);
    SettingsStore store(settingsFilePath());
    SettingsToSave s;
    s.lineCounter = chkLines->isChecked();
    s.startDir = DirectoryEdit1->text().isEmpty() ? kStartDirUnset : DirectoryEdit1->text();
    s.protocol = ProtocolFromIndex(cbxProtocol->currentIndex());
    s.fields = {s.protocol, edtDatabase->text(), edtHostName->text(), edtUserName->text(), edtPassword->text()};
    s.autoConnect = chkAuto->isChecked();
    if (spnStatementTimeout->value() != m_statementTimeoutLoaded)
        s.statementTimeout = spnStatementTimeout->value();
    // Without a key of its own the file follows the built-in list, also as
    // that list grows in later versions; only a list the user changed, or
    // one already in the file, is written.
    if (m_ignoreLoaded || edtIgnore->text() != IgnoreList::defaults().toString())
        s.ignore = edtIgnore->text();
    // Only what the user changed is written: a window opened and closed
    // as it was leaves the file byte for byte.
    const QByteArray geometry = saveGeometry();
    // The window system shifts a new window to make room for its frame:
    // that is no move of the user's.
    const bool moved = (pos() - m_shownRect.topLeft()).manhattanLength() > 40;
    if (m_shownRect.isValid() && (size() != m_shownRect.size() || moved))
        s.windowGeometry = QString::fromLatin1(geometry.toBase64());
    QStringList columns;
    const QHash<QString, int> &columnWidths = m_analyze->columnWidths();
    for (auto it = columnWidths.cbegin(); it != columnWidths.cend(); ++it)
        columns << it.key() + QLatin1Char(':') + QString::number(it.value());
    columns.sort();
    const QString columnText = columns.join(QLatin1Char(';'));
    if (columnText != m_columnsLoaded)
        s.gridColumns = columnText;
    store.saveAll(s);
}

void TForm1::LoadWindowSettings()
{
    if (!m_geometryLoaded.isEmpty())
        restoreGeometry(QByteArray::fromBase64(m_geometryLoaded.toLatin1()));
}

void TForm1::updateConnectionFields()
{
    const bool sqlite = ProtocolFromIndex(cbxProtocol->currentIndex()) == Protocol::Sqlite;
    for (QWidget *field : std::initializer_list<QWidget *> {edtHostName, edtDatabase, edtUserName, edtPassword,
                                                            lblHostName, lblDatabase, lblUserName, lblPassword})
        field->setEnabled(!sqlite);
    const QString file = QDir::toNativeSeparators(GetDataFolder() + QStringLiteral("coboldb.db"));
    lblSqliteFile->setText(QStringLiteral("SQLite file: ") + file);
    lblSqliteFile->setToolTip(file);
    lblSqliteFile->setVisible(sqlite);
}

void TForm1::cbxProtocolChange()
{
    guarded([this] {
        DisconnectDatabase();
        LoadConnectionSettings();
    });
    updateConnectionFields();
}

void TForm1::MenuItemFileExitClick()
{
    close();
}

void TForm1::About1Click()
{
    if (!AboutBox)
        AboutBox = new TAboutBox(this);
    AboutBox->Copyright->setText(QStringLiteral("Copyright \u00A9 2026 The Trellant developers"));
    AboutBox->Email->setText(contactEmail());
    AboutBox->Comments->setText(QStringLiteral("Trellant with LineCounter"));
    AboutBox->OKButton->setText(QStringLiteral("Close"));
    AboutBox->ProductName->setText(QStringLiteral("Trellant"));
    AboutBox->Version->setText(QStringLiteral("Version %1").arg(QLatin1String(trellant::kVersion)));
    AboutBox->ProgramIcon->setPixmap(windowIcon().pixmap(64, 64));
    m_dialogs->runModal(*AboutBox);
}

void TForm1::UserGuideClick()
{
    UserGuide guide(this);
    m_dialogs->runModal(guide);
}

void TForm1::cbxProtocolDrawItem(QPainter &canvas, int Index, const QRect &ARect, bool selected,
                                 const QPalette &palette)
{
    canvas.fillRect(ARect, selected ? palette.highlight() : palette.base());
    if (Index >= 0 && Index < ImageList1.size())
        canvas.drawPixmap(ARect.left() + 2, ARect.top() + 1, ImageList1.at(Index));
    const QRect textRect(ARect.left() + ProtocolCombo::kItemHeight + 2, ARect.top(), ARect.width(), ARect.height());
    canvas.setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    canvas.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, cbxProtocol->itemText(Index));
}

// ---------------------------------------------------------------- search

void TForm1::btnFindClick()
{
    guarded([this] {
        if (DirectoryEdit1->text().isEmpty()) {
            m_dialogs->error(this, messages::kStartDirEmpty);
            return;
        }
        {
            const CursorScope busy(*this, ScreenCursor::HourGlass);
            SearchSources();
        }
        if (IsConnected && ProgramCount > 0) {
            setAnalyzeEnabled(true);
            setStatus(messages::kProgramsFound + QString::number(ProgramCount));
        }
    });
}

void TForm1::menuSearchClick()
{
    const CursorScope busy(*this, ScreenCursor::HourGlass);
    btnFind->click();
}

void TForm1::SearchSources()
{
    const QString dir = DirectoryEdit1->text();
    const SourceLists lists = trellant::FindSourceFiles(dir);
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
    ListBox1->setUpdatesEnabled(false);
    ListBox1->clear();
    addPaths(ListBox1, lists.programs());
    ListBox1->setUpdatesEnabled(true);
    // The counts keep the letters Alt moves to the lists with.
    LblCount->setText(QString(messages::kProgramsFound).insert(0, QLatin1Char('&')) +
                      QString::number(lists.programs().size()));
    ProgramCount = int(lists.programs().size());
    ListBox2->setUpdatesEnabled(false);
    ListBox2->clear();
    addPaths(ListBox2, lists.copybooks());
    ListBox2->setUpdatesEnabled(true);
    lblCopys->setText(QString(messages::kCopybooksFound).insert(3, QLatin1Char('&')) +
                      QString::number(lists.copybooks().size()));
    // A mistyped folder finds nothing; say so rather than show two zeros.
    const QFileInfo info(dir);
    if (!info.exists())
        setStatus(QStringLiteral("The folder %1 does not exist.").arg(DisplayText(dir)));
    else if (!info.isDir())
        setStatus(QStringLiteral("%1 is a file, not a folder.").arg(DisplayText(dir)));
}

// ---------------------------------------------------------------- connection

QString TForm1::GetDataFolder() const
{
    return trellant::DataFolderPath(executableBaseName());
}

QString TForm1::settingsFilePath() const
{
    return GetDataFolder() + executableBaseName() + QStringLiteral(".ini");
}

void TForm1::OpenDatabase()
{
    const QString file = GetDataFolder() + QStringLiteral("coboldb.db");
    ConnectionParams p;
    p.protocol = ProtocolFromIndex(cbxProtocol->currentIndex());
    if (p.protocol == Protocol::None)
        throw Error(
            QStringLiteral("Cannot connect: no database protocol is selected. Choose %1, %2 or %3.")
                .arg(ProtocolName(Protocol::Oracle), ProtocolName(Protocol::Sqlite), ProtocolName(Protocol::Postgres)));
    p.database = p.protocol == Protocol::Sqlite ? file : edtDatabase->text();
    if (p.protocol == Protocol::Postgres)
        p.options = QStringLiteral("connect_timeout=%1").arg(kDefaultConnectTimeout);
    p.hostName = edtHostName->text();
    p.userName = edtUserName->text();
    p.password = edtPassword->text();
    DataSource1->close();
    m_analyze->stopNameFills();
    ZConnection1.setParams(p);
    forgetDependencyGraph();
    ConnectDatabase();
    EnsureTables(ZConnection1);
    m_analyze->defaultAnalyzeCallChoice();
}

void TForm1::ConnectDatabase()
{
    ZConnection1.open();
    if (!ZConnection1.isOpen())
        return;
    IsConnected = true;
    setAnalyzeEnabled(ProgramCount > 0);
    if (ProgramCount == 0)
        setStatus(QStringLiteral("To run Rebuild Database, you need to search for source code first!"));
    processPendingEvents();
}

void TForm1::DisconnectDatabase()
{
    DataSource1->close(); // a query still reading would outlive its connection
    m_analyze->stopNameFills();
    ZConnection1.close();
    DataSource1->clear();
    forgetDependencyGraph();
    if (ZConnection1.isOpen())
        return;
    IsConnected = false;
    lblRebuildState->hide();
    setStatus(QStringLiteral("Disconnected"));
    setAnalyzeEnabled(false);
    processPendingEvents();
}

void TForm1::btnConnectClick()
{
    guarded([this] {
        OpenDatabase();
        if (!ZConnection1.isOpen())
            m_dialogs->message(this, QStringLiteral("Database not connected"));
        ShowRebuildState(true);
    });
}

void TForm1::btnDisconnectClick()
{
    guarded([this] {
        ZConnection1.closeQuery();
        DisconnectDatabase();
    });
}

void TForm1::MenuBackupClick()
{
    guarded([this] {
        const QString source = GetDataFolder() + QStringLiteral("coboldb.db");
        const auto target = m_dialogs->saveFileName(this, QStringLiteral("coboldb.db"));
        if (!target) {
            setStatus(QStringLiteral("Copy coboldb.db was cancelled "));
            return;
        }
        // SQLite's file is copied closed; the connection comes back after
        // the copy, also when it fails, so that the pages stay usable.
        const bool reconnect = IsConnected;
        const bool holdsFile = ZConnection1.isOpen() && ZConnection1.holdsFile();
        if (holdsFile) {
            ZConnection1.closeQuery();
            m_analyze->stopNameFills();
            ZConnection1.close();
        }
        try {
            CopyDatabaseFile(source, *target);
        } catch (...) {
            if (holdsFile && reconnect)
                guarded([this] { reopenAfterCopy(); });
            throw;
        }
        setStatus(QStringLiteral("Copy located in ") + *target);
        if (holdsFile && reconnect)
            reopenAfterCopy();
    });
}

void TForm1::reopenAfterCopy()
{
    const QString status = StatusBar1->currentMessage();
    OpenDatabase();
    ShowRebuildState(false);
    // The Analyze page's lists were read from the connection just closed.
    if (PageControl1->currentIndex() == 1)
        TabSheet2Show();
    setStatus(status);
}

// ---------------------------------------------------------------- rebuild

bool TForm1::confirmRebuildLists()
{
    if (DirectoryEdit1->text() != m_searchedDir) {
        const CursorScope busy(*this, ScreenCursor::HourGlass);
        SearchSources();
    }
    if (ListBox1->count() > 0 || ListBox2->count() > 0 || !ZConnection1.isOpen() ||
        !CrossReferenceHasRows(ZConnection1))
        return true;
    if (m_dialogs->question(this, QStringLiteral("No programs and no copybooks were found in %1.\n\n"
                                                 "Rebuild anyway and replace the cross-reference in %2 "
                                                 "with an empty one?")
                                      .arg(m_searchedDir, ZConnection1.describe())))
        return true;
    setStatus(QStringLiteral("Rebuild cancelled; the database was not changed."));
    return false;
}

void TForm1::btnAnalyzeClick()
{
    if (m_busy)
        return;
    bool go = false;
    guarded([&] { go = confirmRebuildLists(); });
    if (!go)
        return;
    m_busy = true;
    m_cancelRequested = false;
    m_closeAfterRebuild = false;
    m_problems.clear();
    setCommandsEnabled(false);
    ProgressBar1->setRange(0, 0);
    ProgressBar1->setFormat(QString());
    ProgressBar1->show();
    // The rebuild drops the tables a view or a list may still be reading.
    DataSource1->close();
    m_analyze->stopNameFills();
    bool finished = false;
    bool cancelled = false;
    guarded([&] {
        WindowObserver::Hooks hooks;
        hooks.status = [this](const QString &text) { setStatus(text); };
        hooks.cursor = [this](WaitCursor c) { setScreenCursor(c); };
        hooks.processEvents = [] { processPendingEvents(); };
        hooks.progress = [this](WindowObserver::Phase phase, qsizetype done, qsizetype total) {
            ProgressBar1->setRange(0, int(std::max<qsizetype>(total, 1)));
            ProgressBar1->setValue(int(std::min(done, total)));
            // "%" would be read as a placeholder; a name has none.
            ProgressBar1->setFormat(QStringLiteral("%1: %2 of %3 files").arg(PhaseName(phase)).arg(done).arg(total));
            emit rebuildProgress(int(phase), done, total);
        };
        hooks.cancelRequested = [this] { return m_cancelRequested; };
        WindowObserver observer(m_problems, hooks);
        RebuildPipeline pipeline(ZConnection1, observer, m_clock);
        try {
            pipeline.run(listItems(ListBox1), listItems(ListBox2), chkLines->isChecked(), [this] { OpenDatabase(); });
        } catch (const RebuildCancelled &) {
            cancelled = true;
            return;
        }
        finished = true;
    });
    // A rebuild that failed half-way has not set the cursor back itself.
    setScreenCursor(ScreenCursor::Default);
    ProgressBar1->hide();
    m_busy = false;
    // Read afresh when the Dependencies page is next shown.
    forgetDependencyGraph();
    setCommandsEnabled(true);
    // The focus was on a control the rebuild disabled: back to one in view.
    if (PageControl1->currentWidget() == TabSheet1)
        btnAnalyze->setFocus();
    // The record in the database says the same; no need to ask it, which
    // after a failure may not even be possible.
    if (finished) {
        lblRebuildState->hide();
        guarded([this] { m_analyze->defaultAnalyzeCallChoice(); });
    } else if (cancelled) {
        // On a server that rebuilds in one transaction nothing changed; a
        // file database keeps the phases committed before the cancel.
        const bool kept = ZConnection1.rebuildsInOneTransaction();
        QString where = ZConnection1.describe();
        where[0] = where[0].toUpper();
        const QString text =
            kept ? QStringLiteral("The rebuild was cancelled. %1 still holds the previous cross-reference.").arg(where)
                 : QStringLiteral(
                       "The rebuild was cancelled. %1 is marked unfinished: it holds part of the "
                       "cross-reference until a rebuild finishes.")
                       .arg(where);
        setStatus(QStringLiteral("Rebuild cancelled"));
        if (kept)
            guarded([this] { ShowRebuildState(false); });
        else
            setRebuildStateIncomplete(text);
        if (!m_closeAfterRebuild)
            m_dialogs->information(this, text);
    } else {
        setRebuildStateIncomplete(
            QStringLiteral("The rebuild did not finish; the database holds part of the "
                           "cross-reference. Rebuild the database."));
    }
    if (m_closeAfterRebuild) {
        m_closeAfterRebuild = false;
        close();
        return;
    }
    // One message for everything the rebuild passed over, then the list.
    if (!m_problems.isEmpty()) {
        m_dialogs->information(this, m_problems.summary());
        ShowProblems();
    }
}

void TForm1::stopRebuildAndClose()
{
    if (!m_busy || m_closeAfterRebuild)
        return;
    m_cancelRequested = true;
    m_closeAfterRebuild = true;
    btnCancel->setEnabled(false);
    setStatus(QStringLiteral("Cancelling the rebuild.. "));
}

void TForm1::btnCancelClick()
{
    if (!m_busy)
        return;
    m_cancelRequested = true;
    btnCancel->setEnabled(false);
    setStatus(QStringLiteral("Cancelling the rebuild.. "));
}

void TForm1::ShowProblems()
{
    ProblemsDialog dialog(m_problems, *m_dialogs, this);
    m_dialogs->runModal(dialog);
}

void TForm1::menuProblemsClick()
{
    if (m_problems.isEmpty()) {
        setStatus(QStringLiteral("The last rebuild passed over nothing."));
        return;
    }
    ShowProblems();
}

void TForm1::runOnPage(int page, QPushButton *button)
{
    if (page >= 0 && PageControl1->currentIndex() != page) {
        PageControl1->setCurrentIndex(page);
        // The page guard sends the user back when not connected; it has
        // said why.
        if (PageControl1->currentIndex() != page)
            return;
    }
    if (button->isEnabled())
        button->click();
}

void TForm1::setRebuildStateIncomplete(const QString &detail)
{
    lblRebuildState->setText(QStringLiteral("Incomplete cross-reference"));
    lblRebuildState->setToolTip(detail);
    lblRebuildState->show();
}

void TForm1::ShowRebuildState(bool announce)
{
    if (!ZConnection1.isOpen()) {
        lblRebuildState->hide();
        return;
    }
    const RebuildState state = ReadRebuildState(ZConnection1);
    if (state.kind != RebuildState::Unfinished) {
        lblRebuildState->hide();
        return;
    }
    const QString text = IncompleteRebuildText(ZConnection1, state);
    setRebuildStateIncomplete(text);
    if (announce)
        m_dialogs->error(this, text);
}

// ---------------------------------------------------------------- Analyze page

void TForm1::PageControl1Change()
{
    const int index = PageControl1->currentIndex();
    if (index >= 1 && !IsConnected) {
        const QSignalBlocker block(PageControl1);
        PageControl1->setCurrentIndex(0);
        setStatus(QStringLiteral("You have to connect to a database before change page"));
    }
}

// ---------------------------------------------------------------- Analyze page

bool TForm1::nameListsComplete() const
{
    return m_analyze->nameListsComplete();
}

QString TForm1::currentViewTitle() const
{
    return m_analyze->currentViewTitle();
}

SourceViewer *TForm1::sourceViewer() const
{
    return m_analyze->sourceViewer();
}

void TForm1::TabSheet2Show()
{
    m_analyze->TabSheet2Show();
}

void TForm1::ComboPcoChange()
{
    m_analyze->ComboPcoChange();
}

void TForm1::ComboCpyChange()
{
    m_analyze->ComboCpyChange();
}

void TForm1::ComboPSubChange()
{
    m_analyze->ComboPSubChange();
}

void TForm1::ComboSubChange()
{
    m_analyze->ComboSubChange();
}

void TForm1::chkAnalyzeAllCallsClick()
{
    m_analyze->chkAnalyzeAllCallsClick();
}

void TForm1::btnNotUsedClick()
{
    m_analyze->btnNotUsedClick();
}

void TForm1::btnDuplCpyClick()
{
    m_analyze->btnDuplCpyClick();
}

void TForm1::btnPrintClick()
{
    m_analyze->btnPrintClick();
}

void TForm1::Button1Click()
{
    m_analyze->Button1Click();
}

void TForm1::edtFilterChange()
{
    m_analyze->edtFilterChange();
}

void TForm1::actCopyClick()
{
    m_analyze->actCopyClick();
}

void TForm1::actExportCsvClick()
{
    m_analyze->actExportCsvClick();
}

void TForm1::actExportJsonClick()
{
    m_analyze->actExportJsonClick();
}

void TForm1::actFilterClick()
{
    m_analyze->actFilterClick();
}

void TForm1::actShowPathsClick()
{
    m_analyze->actShowPathsClick();
}

void TForm1::actPrintPreviewClick()
{
    m_analyze->actPrintPreviewClick();
}

void TForm1::DBGrid1SortChange(int column, Qt::SortOrder order)
{
    m_analyze->DBGrid1SortChange(column, order);
}

void TForm1::DBGrid1Activate(const QModelIndex &index)
{
    m_analyze->DBGrid1Activate(index);
}

// ---------------------------------------------------------------- what was read from one rebuild

int TForm1::showInGrid(ResultSet rows, const QString &title)
{
    return m_analyze->showInGrid(std::move(rows), title);
}

std::shared_ptr<const grid::SourceFiles> TForm1::sourceFiles()
{
    m_analyze->ensureSourceFiles();
    return m_analyze->sourceFiles();
}

void TForm1::forgetDependencyGraph()
{
    m_dependencies->forgetGraph();
    m_analyze->forgetSourceFiles(); // read again with the graph: a connect or a rebuild
}

bool TForm1::forgetWhatAnotherRebuildReplaced()
{
    if ((!m_dependencies->holdsGraph() && !m_analyze->holdsSourceFiles()) || !ZConnection1.isOpen())
        return false;
    const RebuildState state = ReadRebuildState(ZConnection1);
    if (RebuildStamp(state) == m_readStamp)
        return false;
    forgetDependencyGraph();
    if (state.kind == RebuildState::Unfinished)
        setRebuildStateIncomplete(IncompleteRebuildText(ZConnection1, state));
    else
        lblRebuildState->hide();
    return true;
}

void TForm1::readFromOneRebuild(const std::function<void()> &read)
{
    // The record and every table read from one moment: a rebuild by another
    // program meanwhile is seen whole or not at all.
    ReadSnapshot snapshot(ZConnection1);
    const QString stamp = RebuildStamp(ReadRebuildState(ZConnection1));
    if (stamp != m_readStamp)
        forgetDependencyGraph(); // and the source files: read from the rebuild before
    m_readStamp = stamp;
    read();
    snapshot.end();
}

// ---------------------------------------------------------------- Dependencies page

void TForm1::TabSheet3Show()
{
    m_dependencies->TabSheet3Show();
}

void TForm1::ShowDependencies(Report report, const QString &name)
{
    m_dependencies->ShowDependencies(report, name);
}

int TForm1::dependencyGraphLoads() const
{
    return m_dependencies->graphLoads();
}

const Graph &TForm1::dependencyPicture() const
{
    return m_dependencies->picture();
}

void TForm1::ComboDepCpyChange()
{
    m_dependencies->ComboDepCpyChange();
}

void TForm1::ComboDepPcoChange()
{
    m_dependencies->ComboDepPcoChange();
}

void TForm1::ComboDepSubChange()
{
    m_dependencies->ComboDepSubChange();
}

void TForm1::btnMissingCpyClick()
{
    m_dependencies->btnMissingCpyClick();
}

void TForm1::btnMissingPgmClick()
{
    m_dependencies->btnMissingPgmClick();
}

void TForm1::chkAllCallsClick()
{
    m_dependencies->chkAllCallsClick();
}

void TForm1::btnUnresolvedClick()
{
    m_dependencies->btnUnresolvedClick();
}

void TForm1::btnIgnoreDefaultsClick()
{
    m_dependencies->btnIgnoreDefaultsClick();
}

void TForm1::edtIgnoreExit()
{
    m_dependencies->edtIgnoreExit();
}

void TForm1::btnCopyDotClick()
{
    m_dependencies->btnCopyDotClick();
}

void TForm1::btnSaveDotClick()
{
    m_dependencies->btnSaveDotClick();
}

void TForm1::btnSaveMermaidClick()
{
    m_dependencies->btnSaveMermaidClick();
}

void TForm1::actSaveDrawingPngClick()
{
    m_dependencies->actSaveDrawingPngClick();
}

void TForm1::actSaveDrawingSvgClick()
{
    m_dependencies->actSaveDrawingSvgClick();
}

void TForm1::actPrintDrawingClick()
{
    m_dependencies->actPrintDrawingClick();
}

void TForm1::GraphDepsNodeClick(int index)
{
    m_dependencies->GraphDepsNodeClick(index);
}

void TForm1::TreeDepsActivate(QTreeWidgetItem *item)
{
    m_dependencies->TreeDepsActivate(item);
}
