/*
 * Puts together the main window from its controls and three page objects, for settings, analysis
 * and dependencies, and passes user actions on to them. The window keeps what the pages share: the
 * connection, the grid's model, the loaded settings, the error dialogs and the stamp of the
 * rebuild that the held data was read from. Start runs in a fixed order: controls, pages,
 * handlers, settings, then window geometry. The end saves the settings first and closes the
 * connection last. Data that must belong together is read through readFromOneRebuild(), which
 * drops whatever an earlier rebuild left in memory.
 */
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
#include "app/SettingsPage.h"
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

// The data folder and the settings file both take their name from this, so the two change together
// when the executable is renamed.
QString executableBaseName()
{
    return MemberName(QCoreApplication::applicationFilePath());
}

} // namespace

// Shows a cursor for the length of a block, also when an exception ends it. The end asks for the
// default cursor, not for the one before, so an inner scope also ends the hourglass of a scope
// around it.
class TForm1::CursorScope {
public:
    CursorScope(TForm1 &form, ScreenCursor cursor) : m_form(form) { m_form.setScreenCursor(cursor); }
    ~CursorScope() { m_form.setScreenCursor(ScreenCursor::Default); }
    CursorScope(const CursorScope &) = delete;
    CursorScope &operator=(const CursorScope &) = delete;

private:
    TForm1 &m_form;
};

// Runs a handler's body and turns any exception into one message box. The body stops at the throw,
// but the code after guarded() still runs; cbxProtocolChange() uses that to update its fields
// after a failure. The order of the handlers matters: std::bad_alloc is itself a std::exception,
// so its own message needs the earlier place.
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
        // The text of a QStringLiteral is laid out at compile time, so this message needs no heap
        // memory for its characters at a moment when there may be none.
        m_dialogs->error(this, QStringLiteral("Out of memory: the action was stopped."));
    } catch (const std::exception &e) {
        // Text from a library exception has no stated encoding and is read in the system's local
        // one, whereas the text of a SettingsError is taken as UTF-8.
        m_dialogs->error(this, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        // Nothing may leave a handler: Qt's event loop cannot take it.
        m_dialogs->error(this, QStringLiteral("An unexpected error stopped the action."));
    }
}

// The body of the guarded() template is visible in this file only; this plain function gives code
// elsewhere the same handling.
void TForm1::runGuarded(const std::function<void()> &body)
{
    guarded(body);
}

// A dialogs object passed in is not owned and must outlive the window, because the destructor can
// still report a failed save through it. With null the window makes and owns one.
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
    // The handlers connected here look up m_analyze when a signal comes, and the page is built
    // further down, so no rows may go into this model before then.
    DataSource1 = new ResultModel(this);
    connect(DataSource1, &ResultModel::fetchFailed, this, [this](const QString &text) { setStatus(text); });
    // A Folder column that comes with rows read later says so in the title.
    connect(DataSource1, &ResultModel::columnsInserted, this, [this] { m_analyze->showViewTitle(); });
    GridProxy = new GridFilterModel(this);
    GridProxy->setSourceModel(DataSource1);
    // Comes before the pages, as each of them is given the control pointers at its construction.
    buildUi();
    // The controls are matched by position. Many of them have the same type, such as the twelve
    // count labels, so two that are swapped here would still compile and show their figures in the
    // wrong place.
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
                                                                       TreeDeps, lblDepTitle, GraphDeps, ComboDepStart,
                                                                       ComboDepJob, ComboDepUse});
    // Built last of the three, since it takes references to the Analyze page and to the model.
    m_settings = std::make_unique<SettingsPage>(static_cast<WindowServices &>(*this), *m_analyze, *DataSource1,
                                                SettingsPage::Controls {PageControl1,
                                                                        TabSheet1,
                                                                        lblRebuildState,
                                                                        ProgressBar1,
                                                                        btnCancel,
                                                                        DirectoryEdit1,
                                                                        btnFind,
                                                                        btnAnalyze,
                                                                        chkLines,
                                                                        LblCount,
                                                                        ListBox1,
                                                                        lblCopys,
                                                                        ListBox2,
                                                                        lblKinds,
                                                                        cbxKinds,
                                                                        ListBox3,
                                                                        btnPatterns,
                                                                        cbxProtocol,
                                                                        edtHostName,
                                                                        edtDatabase,
                                                                        edtUserName,
                                                                        edtPassword,
                                                                        lblHostName,
                                                                        lblDatabase,
                                                                        lblUserName,
                                                                        lblPassword,
                                                                        spnStatementTimeout,
                                                                        lblStatementTimeout,
                                                                        lblSqliteFile});
    connect(m_settings.get(), &SettingsPage::rebuildProgress, this, &TForm1::rebuildProgress);
    // The handlers call the pages without a null check, so they are wired only when all three
    // exist. They are live from here on, also while FormCreate() fills the controls.
    wireHandlers();
    resize(1023, 592);
    // FormCreate() reads the stored geometry and LoadWindowSettings() applies it, so the order is
    // fixed. Both follow resize(), whose size holds when the file has no geometry.
    FormCreate();
    LoadWindowSettings();
}

TForm1::~TForm1()
{
    // Needs the controls, the pages and the connection still alive: the settings are read straight
    // from the controls.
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
    // Stands outside the guard, so it holds even when the folder or the settings below fail.
    m_settings->setAnalyzeEnabled(false);
    guarded([this] {
        // A folder that cannot be made ends the body here: the error is shown, the controls keep
        // their initial values, and the window still opens.
        const QString folder = GetDataFolder();
        if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
            throw Error(QStringLiteral("Cannot create the data folder %1").arg(folder));
        LoadSettings();
        // Repeated because LoadSettings() has just filled controls whose handlers are already
        // wired.
        m_settings->setAnalyzeEnabled(false);
        if (chkAuto->isChecked()) {
            m_settings->OpenDatabase();
            m_settings->ShowRebuildState(true);
        }
        for (QLabel *l : {lblTotP, lblCodeP, lblCommentP, lblBlankP, lblTotC, lblCodeC, lblCommentC, lblBlankC, lblTotA,
                          lblCodeA, lblCommentA, lblBlankA})
            l->clear();
    });
}

void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Qt sends a show event each time the window is shown again. FormShow() must run once only: a
    // second run would go back to the first page and replace the rectangle that SaveSettings()
    // compares with.
    if (!m_shownOnce) {
        m_shownOnce = true;
        FormShow();
    }
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // A false answer keeps the window open. File > Exit and closeWindow() come through here too,
    // as both call close(). Nothing is saved at this point; that happens when the window is
    // destroyed.
    if (!m_settings->closeRequested()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TForm1::FormShow()
{
    PageControl1->setCurrentIndex(0);
    // Taken after a stored geometry has been restored, so SaveSettings() measures only what
    // changed since the window appeared.
    m_shownRect = geometry();
}

void TForm1::FormDestroy()
{
    // Guarded for two reasons: a failed save must not keep the steps below from running, and an
    // exception that left the destructor would end the program.
    guarded([this] { SaveSettings(); });
    DataSource1->clear(); // its query lives on the connection
    m_analyze->stopNameFills();
    ZConnection1.close();
}

// Fills the controls from the settings file and remembers the timeout, ignore list, geometry and
// column widths as loaded, so that SaveSettings() can tell what changed. Exceptions go to the
// guard in FormCreate().
void TForm1::LoadSettings()
{
    const CursorScope busy(*this, ScreenCursor::HourGlass);
    SettingsStore store(settingsFilePath());
    const LoadedSettings s = store.loadAll();
    ZConnection1.setStatementTimeout(s.statementTimeout);
    // The value is remembered as limited, not as read. With -5 in the file both the box and this
    // member get 0, so SaveSettings() sees no change and does not count the limiting as an edit.
    m_statementTimeoutLoaded = qBound(0, s.statementTimeout, kMaxStatementTimeout);
    spnStatementTimeout->setValue(m_statementTimeoutLoaded);
    ZConnection1.setApplicationName(QStringLiteral("trellant window"));
    chkLines->setChecked(s.lineCounter);
    // The file keeps "select folder" until a folder is chosen; the field
    // shows it as a hint, so that it is never searched for as a folder.
    DirectoryEdit1->lineEdit()->setPlaceholderText(kStartDirUnset);
    // SaveSettings() does the reverse and turns an empty field back into the marker.
    DirectoryEdit1->setText(s.startDir == kStartDirUnset ? QString() : s.startDir);
    {
        // Without the block the new index could run cbxProtocolChange(), which disconnects and
        // loads the connection fields by itself.
        const QSignalBlocker block(cbxProtocol);
        // The enum value serves as the combo's index, so the items must stand in the order of the
        // enum. ProtocolFromIndex() is the way back.
        cbxProtocol->setCurrentIndex(int(s.protocol));
    }
    if (s.fields) {
        edtDatabase->setText(s.fields->database);
        edtHostName->setText(s.fields->hostName);
        edtUserName->setText(s.fields->userName);
        edtPassword->setText(s.fields->password);
    }
    // The stored choice is applied for SQLite only. FormCreate() reads this box right after the
    // load to decide whether to open the database.
    if (s.protocol == Protocol::Sqlite)
        chkAuto->setChecked(s.autoConnect);
    // Called by hand, since the blocked signal did not bring it about.
    m_settings->updateConnectionFields();
    // Stays empty when the file has no list of its own, although the field then shows the built-in
    // one. SaveSettings() needs that difference.
    m_ignoreLoaded = s.ignore;
    m_geometryLoaded = s.windowGeometry;
    m_columnsLoaded = s.gridColumns;
    QHash<QString, int> columnWidths;
    // The text has the form name:width;name:width. The last colon divides a part, so a column name
    // may contain colons: "A:B:120" gives the column "A:B" and the width 120. Parts with no name,
    // no number or a width of zero or less are dropped.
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
        // The hourglass scope lasts until the method returns, so the cursor has to be put back by
        // hand before the box opens.
        setScreenCursor(ScreenCursor::Default);
        m_dialogs->error(this, s.warning);
    }
}

// Loads the fields kept for the protocol now chosen in the combo. When there are none, the fields
// keep the text they show.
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
    // A member of s is set only for a real change here and in the tests below; the values above
    // are passed on every time.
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
    // A window that was never shown has an invalid rectangle and saves no geometry. The move is
    // the sum of both directions: 25 right and 20 down make 45 and count, 4 and 28 make 32 and do
    // not. pos() includes the frame and the rectangle does not, so the tolerance has to cover that
    // difference as well.
    if (m_shownRect.isValid() && (size() != m_shownRect.size() || moved))
        s.windowGeometry = QString::fromLatin1(geometry.toBase64());
    QStringList columns;
    const QHash<QString, int> &columnWidths = m_analyze->columnWidths();
    for (auto it = columnWidths.cbegin(); it != columnWidths.cend(); ++it)
        columns << it.key() + QLatin1Char(':') + QString::number(it.value());
    // A QHash gives its entries in no fixed order. Sorting makes equal widths give equal text,
    // without which the comparison below could report a change that nobody made.
    columns.sort();
    const QString columnText = columns.join(QLatin1Char(';'));
    if (columnText != m_columnsLoaded)
        s.gridColumns = columnText;
    store.saveAll(s);
}

// The geometry is kept as Base64 text, because saveGeometry() returns binary data. With no stored
// text the window keeps the size from the constructor.
void TForm1::LoadWindowSettings()
{
    if (!m_geometryLoaded.isEmpty())
        restoreGeometry(QByteArray::fromBase64(m_geometryLoaded.toLatin1()));
}

void TForm1::cbxProtocolChange()
{
    guarded([this] {
        // The open database belongs to the protocol chosen before, so it goes before the fields
        // for the new one are loaded.
        m_settings->DisconnectDatabase();
        LoadConnectionSettings();
    });
    // Outside the guard, so the fields match the chosen protocol even when disconnecting or
    // loading failed.
    m_settings->updateConnectionFields();
}

void TForm1::MenuItemFileExitClick()
{
    close();
}

void TForm1::About1Click()
{
    // Made at the first call and used again later; the texts are set at each call.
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
    // Lives on the stack, so runModal() must not return before the dialog is done.
    UserGuide guide(this);
    m_dialogs->runModal(guide);
}

void TForm1::cbxProtocolDrawItem(QPainter &canvas, int Index, const QRect &ARect, bool selected,
                                 const QPalette &palette)
{
    canvas.fillRect(ARect, selected ? palette.highlight() : palette.base());
    // An index without a picture, such as -1 for no item, is drawn without one. The text starts at
    // the same place either way, so the names stay aligned.
    if (Index >= 0 && Index < ImageList1.size())
        canvas.drawPixmap(ARect.left() + 2, ARect.top() + 1, ImageList1.at(Index));
    const QRect textRect(ARect.left() + ProtocolCombo::kItemHeight + 2, ARect.top(), ARect.width(), ARect.height());
    canvas.setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    canvas.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, cbxProtocol->itemText(Index));
}

// ---------------------------------------------------------------- data folder

QString TForm1::GetDataFolder() const
{
    return trellant::DataFolderPath(executableBaseName());
}

QString TForm1::settingsFilePath() const
{
    // Joined without a separator, so the folder path must end in one: "/data/" and "app" give
    // "/data/app.ini".
    return GetDataFolder() + executableBaseName() + QStringLiteral(".ini");
}

// ---------------------------------------------------------------- Settings page

bool TForm1::isConnected() const
{
    return m_settings->isConnected();
}

int TForm1::programCount() const
{
    return m_settings->programCount();
}

bool TForm1::isBusy() const
{
    return m_settings->isBusy();
}

// Returns a reference to the page's own list; a caller that needs it for longer than the page
// lives must copy it.
const ProblemList &TForm1::rebuildProblems() const
{
    return m_settings->rebuildProblems();
}

void TForm1::stopRebuildAndClose()
{
    m_settings->stopRebuildAndClose();
}

QString TForm1::statusText() const
{
    return StatusBar1->currentMessage();
}

// A close that closeEvent() refuses leaves the window open, so a caller cannot take it as closed
// after this call.
void TForm1::closeWindow()
{
    close();
}

// Like the other plain forwards, this adds no guard. A page method that can throw must catch by
// itself, for which runGuarded() serves.
void TForm1::btnFindClick()
{
    m_settings->btnFindClick();
}

void TForm1::menuSearchClick()
{
    m_settings->menuSearchClick();
}

void TForm1::btnAnalyzeClick()
{
    m_settings->btnAnalyzeClick();
}

void TForm1::btnConnectClick()
{
    m_settings->btnConnectClick();
}

void TForm1::btnDisconnectClick()
{
    m_settings->btnDisconnectClick();
}

void TForm1::MenuBackupClick()
{
    m_settings->MenuBackupClick();
}

void TForm1::btnCancelClick()
{
    m_settings->btnCancelClick();
}

void TForm1::menuProblemsClick()
{
    m_settings->menuProblemsClick();
}

// ---------------------------------------------------------------- menu commands

void TForm1::runOnPage(int page, QPushButton *button)
{
    // A negative page means that the command runs from whatever page is open.
    if (page >= 0 && PageControl1->currentIndex() != page) {
        PageControl1->setCurrentIndex(page);
        // The page guard sends the user back when not connected; it has
        // said why.
        if (PageControl1->currentIndex() != page)
            return;
    }
    // Goes through the button and not straight to a handler, so a menu command does what a click
    // does and is refused while the button is disabled.
    if (button->isEnabled())
        button->click();
}

// ---------------------------------------------------------------- Analyze page

void TForm1::PageControl1Change()
{
    const int index = PageControl1->currentIndex();
    // Page 0 is the only one that can stay open without a connection.
    if (index >= 1 && !m_settings->isConnected()) {
        // Keeps the step back to page 0 from running this handler a second time.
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
    // The rows are moved on, not copied. Those not yet fetched are read as the grid scrolls, so
    // the connection must stay open while they are shown.
    return m_analyze->showInGrid(std::move(rows), title);
}

// Loads the files first if need be, unlike heldSourceFiles(), which hands out only what the page
// already has. A caller's shared pointer keeps its object alive after the page lets go of it.
std::shared_ptr<const grid::SourceFiles> TForm1::sourceFiles()
{
    m_analyze->ensureSourceFiles();
    return m_analyze->sourceFiles();
}

std::shared_ptr<const grid::SourceFiles> TForm1::heldSourceFiles() const
{
    return m_analyze->sourceFiles();
}

// Drops the graph and the source files together, as both must come from the same rebuild.
// m_readStamp stays as it was until readFromOneRebuild() sets it.
void TForm1::forgetDependencyGraph()
{
    m_dependencies->forgetGraph();
    m_analyze->forgetSourceFiles(); // read again with the graph: a connect or a rebuild
}

// Returns true when held data was dropped because the database now carries another rebuild's
// stamp; the caller then has to read again.
bool TForm1::forgetWhatAnotherRebuildReplaced()
{
    // With nothing held there is nothing to go stale, and the database is not asked.
    if ((!m_dependencies->holdsGraph() && !m_analyze->holdsSourceFiles()) || !ZConnection1.isOpen())
        return false;
    const RebuildState state = ReadRebuildState(ZConnection1);
    if (RebuildStamp(state) == m_readStamp)
        return false;
    // The old stamp may stay: with nothing held, the first test ends later calls until
    // readFromOneRebuild() has stored the new one.
    forgetDependencyGraph();
    // The label must follow the rebuild just found: its text if that one is unfinished, otherwise
    // hidden, so no notice about an earlier one remains.
    if (state.kind == RebuildState::Unfinished)
        m_settings->setRebuildStateIncomplete(IncompleteRebuildText(ZConnection1, state));
    else
        lblRebuildState->hide();
    return true;
}

void TForm1::readFromOneRebuild(const std::function<void()> &read)
{
    // The record and every table read from one moment: a rebuild by another
    // program meanwhile is seen whole or not at all.
    ReadSnapshot snapshot(ZConnection1);
    // Read inside the snapshot, so the stamp belongs to the same moment as the tables that read()
    // loads.
    const QString stamp = RebuildStamp(ReadRebuildState(ZConnection1));
    if (stamp != m_readStamp)
        forgetDependencyGraph(); // and the source files: read from the rebuild before
    // Set before read() runs. If the data held has stamp A and the database has B, the old data is
    // already gone, B is stored, and read() loads under B; a later check compares B with B and
    // keeps it.
    m_readStamp = stamp;
    read();
    // Reached only when read() succeeds. After an exception the snapshot's destructor runs
    // instead, and the error goes on to the caller.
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

// A reference to the page's own picture, not a copy, so it must not be used once the page is gone.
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

// SaveSettings() takes the ignore list from the field itself. Text equal to the built-in list is
// still written when the file already had a list of its own.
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
