#include "app/Unit1.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QStatusBar>
#include <QStringListModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "app/AboutUnit.h"
#include "app/Artwork.h"
#include "app/UserDialogs.h"
#include "app/Widgets.h"
#include "app/WindowObserver.h"
#include "common/DisplayText.h"
#include "common/Error.h"
#include "common/Installation.h"
#include "common/Messages.h"
#include "db/DataFolder.h"
#include "db/DatabaseCopy.h"
#include "db/RebuildState.h"
#include "db/Schema.h"
#include "inventory/MemberName.h"
#include "inventory/SourceInventory.h"
#include "reports/PrintLayout.h"
#include "settings/SettingsError.h"
#include "settings/SettingsStore.h"

using namespace trellant;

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
        m_dialogs->error(this, e.text());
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
    buildUi();
    wireHandlers();
    resize(1023, 592);
    FormCreate();
}

TForm1::~TForm1()
{
    FormDestroy();
}

// ---------------------------------------------------------------- layout

void TForm1::buildUi()
{
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    PageControl1->addTab(TabSheet1, QStringLiteral("Settings"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Analyze"));
    setCentralWidget(PageControl1);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(true);
    StatusBar1->setFixedHeight(23);
    setStatusBar(StatusBar1);
    lblRebuildState = new QLabel(StatusBar1);
    lblRebuildState->setObjectName(QStringLiteral("lblRebuildState"));
    lblRebuildState->setStyleSheet(QStringLiteral("QLabel { color: #b00020; font-weight: bold; }"));
    StatusBar1->addPermanentWidget(lblRebuildState);
    lblRebuildState->hide();

    buildSettingsPage();
    buildAnalyzePage();
    buildMenu();
}

namespace {

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

QFont serifFont(const QFont &base, bool bold, bool italic)
{
    QFont f = base;
    f.setFamilies({QStringLiteral("DejaVu Serif"), QStringLiteral("Times New Roman"), QStringLiteral("serif")});
    f.setStyleHint(QFont::Serif);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

} // namespace

void TForm1::buildSettingsPage()
{
    QWidget *page = TabSheet1;
    Label11 = makeLabel(page, "Label11", QStringLiteral("StartDir:"));
    QFont startFont = serifFont(font(), true, true);
    startFont.setPointSizeF(startFont.pointSizeF() * 1.15);
    Label11->setFont(startFont);
    DirectoryEdit1 = new DirectoryEdit(page);
    DirectoryEdit1->setObjectName(QStringLiteral("DirectoryEdit1"));
    DirectoryEdit1->setBrowse([this](DirectoryEdit *edit) {
        if (auto dir = m_dialogs->directory(this, edit->text()))
            edit->setText(*dir);
    });
    Label11->setBuddy(DirectoryEdit1->lineEdit());
    btnFind = makeButton(page, "btnFind", QStringLiteral("Search Source files"));
    btnAnalyze = makeButton(page, "btnAnalyze", QStringLiteral("Rebuild Database"));
    chkLines = new QCheckBox(QStringLiteral("count COBOL lines"), page);
    chkLines->setObjectName(QStringLiteral("chkLines"));

    LblCount = makeLabel(page, "LblCount", QStringLiteral("Count of programs"));
    ListBox1 = new QListWidget(page);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    lblCopys = makeLabel(page, "lblCopys", QStringLiteral("Count of copybooks"));
    ListBox2 = new QListWidget(page);
    ListBox2->setObjectName(QStringLiteral("ListBox2"));
    for (QListWidget *l : {ListBox1, ListBox2}) {
        l->setUniformItemSizes(true);
        l->setSortingEnabled(false);
        l->setAlternatingRowColors(true);
        // Long paths keep both their start and their file name in view.
        l->setTextElideMode(Qt::ElideMiddle);
    }

    const QFont serif = serifFont(font(), false, false);
    Label12 = makeLabel(page, "Label12",
                        QStringLiteral("In StartDir you specify the starting directory, including the disk drive. "
                                       "Then you can examine"));
    Label13 = makeLabel(page, "Label13",
                        QStringLiteral("all of the source code and copybooks for a given selection of directories."));
    Label14 = makeLabel(page, "Label14",
                        QStringLiteral("To run Rebuild Database, you need to search for source code first!"));
    for (QLabel *l : {Label12, Label13, Label14})
        l->setFont(serif);

    lblProtocol = makeLabel(page, "lblProtocol", QStringLiteral("Protocol:"));
    cbxProtocol = new ProtocolCombo(page);
    cbxProtocol->setObjectName(QStringLiteral("cbxProtocol"));
    cbxProtocol->addItems({ProtocolName(Protocol::Oracle), ProtocolName(Protocol::Sqlite)});
    cbxProtocol->setCurrentIndex(-1);
    cbxProtocol->setItemPainter([this](QPainter &p, int index, const QRect &r, bool selected, const QPalette &pal) {
        cbxProtocolDrawItem(p, index, r, selected, pal);
    });
    cbxProtocol->setMinimumHeight(ProtocolCombo::kItemHeight + 6);
    lblHostName = makeLabel(page, "lblHostName", QStringLiteral("Host Name:"));
    edtHostName = new QLineEdit(page);
    edtHostName->setObjectName(QStringLiteral("edtHostName"));
    lblDatabase = makeLabel(page, "lblDatabase", QStringLiteral("Database:"));
    edtDatabase = new QLineEdit(page);
    edtDatabase->setObjectName(QStringLiteral("edtDatabase"));
    lblUserName = makeLabel(page, "lblUserName", QStringLiteral("User Name:"));
    edtUserName = new QLineEdit(page);
    edtUserName->setObjectName(QStringLiteral("edtUserName"));
    lblPassword = makeLabel(page, "lblPassword", QStringLiteral("Password:"));
    edtPassword = new QLineEdit(page);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    for (QLineEdit *edit : {edtHostName, edtDatabase, edtUserName, edtPassword})
        edit->setMaxLength(kUnlimitedTextLength);
    btnConnect = makeButton(page, "btnConnect", QStringLiteral("&Connect"));
    btnDisconnect = makeButton(page, "btnDisconnect", QStringLiteral("&Disconnect"));
    chkAuto = new QCheckBox(QStringLiteral("Autoconnect with  SQLite"), page);
    chkAuto->setObjectName(QStringLiteral("chkAuto"));
    lblProtocol->setBuddy(cbxProtocol);
    lblHostName->setBuddy(edtHostName);
    lblDatabase->setBuddy(edtDatabase);
    lblUserName->setBuddy(edtUserName);
    lblPassword->setBuddy(edtPassword);

    // Left: the start directory, the actions and the two lists.
    auto *top = new QGridLayout;
    top->addWidget(Label11, 0, 0);
    top->addWidget(DirectoryEdit1, 0, 1);
    top->addWidget(btnFind, 0, 2);
    top->addWidget(btnAnalyze, 0, 3);
    top->addWidget(chkLines, 1, 3);
    top->setColumnStretch(1, 1);

    auto *lists = new QGridLayout;
    lists->addWidget(LblCount, 0, 0);
    lists->addWidget(lblCopys, 0, 1);
    lists->addWidget(ListBox1, 1, 0);
    lists->addWidget(ListBox2, 1, 1);
    lists->setColumnStretch(0, 1);
    lists->setColumnStretch(1, 1);

    auto *left = new QVBoxLayout;
    left->addLayout(top);
    left->addLayout(lists, 1);
    left->addSpacing(4);
    left->addWidget(Label12);
    left->addWidget(Label13);
    left->addWidget(Label14);

    // Right: the connection.
    auto *form = new QGridLayout;
    int row = 0;
    for (auto [label, field] : {std::pair<QLabel *, QWidget *>{lblProtocol, cbxProtocol},
                                {lblHostName, edtHostName},
                                {lblDatabase, edtDatabase},
                                {lblUserName, edtUserName},
                                {lblPassword, edtPassword}}) {
        form->addWidget(label, row, 0);
        form->addWidget(field, row, 1);
        ++row;
    }
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnConnect);
    buttons->addWidget(btnDisconnect);
    auto *right = new QVBoxLayout;
    right->addLayout(form);
    right->addSpacing(6);
    right->addLayout(buttons);
    right->addStretch(1);
    right->addWidget(chkAuto);
    auto *rightBox = new QWidget(page);
    rightBox->setLayout(right);
    rightBox->setFixedWidth(270);

    auto *layout = new QHBoxLayout(page);
    layout->addLayout(left, 1);
    layout->addSpacing(8);
    layout->addWidget(rightBox);
}

void TForm1::buildAnalyzePage()
{
    QWidget *page = TabSheet2;
    QFont bold = font();
    bold.setBold(true);

    auto makeCombo = [page](const char *name) {
        auto *c = new QComboBox(page);
        c->setObjectName(QLatin1String(name));
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setModel(new QStringListModel(c));
        c->setMaxVisibleItems(25);
        c->setMinimumContentsLength(16);
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        return c;
    };

    Label10 = makeLabel(page, "Label10", QStringLiteral("Programs <> Copybooks"));
    Label1 = makeLabel(page, "Label1", QStringLiteral("Programnam:"));
    ComboPco = makeCombo("ComboPco");
    Label3 = makeLabel(page, "Label3", QStringLiteral("List copybooks :"));
    Label2 = makeLabel(page, "Label2", QStringLiteral("Copybookname:"));
    ComboCpy = makeCombo("ComboCpy");
    Label4 = makeLabel(page, "Label4", QStringLiteral("List programs:"));
    Label9 = makeLabel(page, "Label9", QStringLiteral("Programs <> Subprograms"));
    Label5 = makeLabel(page, "Label5", QStringLiteral("Programnam:"));
    ComboPSub = makeCombo("ComboPSub");
    Label6 = makeLabel(page, "Label6", QStringLiteral("List  subprograms:"));
    Label7 = makeLabel(page, "Label7", QStringLiteral("Subprogramnam:"));
    ComboSub = makeCombo("ComboSub");
    Label8 = makeLabel(page, "Label8", QStringLiteral("List  programs:"));
    Label10->setFont(bold);
    Label9->setFont(bold);

    auto group = [](QLabel *title, QLabel *a, QComboBox *ca, QLabel *da, QLabel *b, QComboBox *cb, QLabel *db) {
        auto *g = new QGridLayout;
        g->addWidget(title, 0, 0, 1, 3);
        g->addWidget(a, 1, 0);
        g->addWidget(ca, 1, 1);
        g->addWidget(da, 1, 2);
        g->addWidget(b, 2, 0);
        g->addWidget(cb, 2, 1);
        g->addWidget(db, 2, 2);
        g->setColumnStretch(1, 1);
        a->setBuddy(ca);
        b->setBuddy(cb);
        return g;
    };
    auto *groups = new QHBoxLayout;
    groups->addLayout(group(Label10, Label1, ComboPco, Label3, Label2, ComboCpy, Label4), 1);
    groups->addSpacing(24);
    groups->addLayout(group(Label9, Label5, ComboPSub, Label6, Label7, ComboSub, Label8), 1);

    DBGrid1 = new QTableView(page);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(DataSource1);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setAlternatingRowColors(true);
    DBGrid1->horizontalHeader()->setSectionsMovable(true);
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 6);
    DBGrid1->setMinimumSize(520, 240);
    DBGrid1->resize(777, 377);

    btnDuplCpy = makeButton(page, "btnDuplCpy", QStringLiteral("Dupl Cpy"));
    btnDuplCpy->setToolTip(QStringLiteral("duplicate copybooks"));
    btnNotUsed = makeButton(page, "btnNotUsed", QStringLiteral("Cpy not used"));
    btnNotUsed->setToolTip(QStringLiteral("Copybooks not used"));
    btnPrint = makeButton(page, "btnPrint", QStringLiteral("Print"));
    btnPrint->setToolTip(QStringLiteral("Print current view"));
    auto *side = new QVBoxLayout;
    side->addWidget(btnDuplCpy);
    side->addWidget(btnNotUsed);
    side->addWidget(btnPrint);
    side->addStretch(1);

    auto *middle = new QHBoxLayout;
    middle->addWidget(DBGrid1, 1);
    middle->addLayout(side);

    Label16 = makeLabel(page, "Label16", QStringLiteral("Programs:"));
    Label15 = makeLabel(page, "Label15", QStringLiteral("Copybooks:"));
    Label17 = makeLabel(page, "Label17", QStringLiteral("TOTAL COUNT:"));
    Label17->setFont(bold);
    auto value = [page](const char *name) {
        QLabel *l = makeLabel(page, name, QString());
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setMinimumWidth(90);
        return l;
    };
    lblTotP = value("lblTotP"), lblCodeP = value("lblCodeP"), lblCommentP = value("lblCommentP"),
    lblBlankP = value("lblBlankP");
    lblTotC = value("lblTotC"), lblCodeC = value("lblCodeC"), lblCommentC = value("lblCommentC"),
    lblBlankC = value("lblBlankC");
    lblTotA = value("lblTotA"), lblCodeA = value("lblCodeA"), lblCommentA = value("lblCommentA"),
    lblBlankA = value("lblBlankA");
    for (QLabel *l : {lblTotA, lblCodeA, lblCommentA, lblBlankA})
        l->setFont(bold);
    Button1 = makeButton(page, "Button1", QStringLiteral("Code line counter"));

    auto *totals = new QGridLayout;
    const QList<QList<QLabel *>> rows{{Label16, lblTotP, lblCodeP, lblCommentP, lblBlankP},
                                      {Label15, lblTotC, lblCodeC, lblCommentC, lblBlankC},
                                      {Label17, lblTotA, lblCodeA, lblCommentA, lblBlankA}};
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            totals->addWidget(rows[r][c], r, c);
    totals->setColumnStretch(5, 1);
    totals->addWidget(Button1, 1, 6);

    auto *layout = new QVBoxLayout(page);
    layout->addLayout(groups);
    layout->addSpacing(6);
    layout->addLayout(middle, 1);
    layout->addLayout(totals);
}

void TForm1::buildMenu()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MenuMain"));
    FileMenu = bar->addMenu(QStringLiteral("&File"));
    FileMenu->setObjectName(QStringLiteral("FileMenu"));
    MenuBackup = FileMenu->addAction(QStringLiteral("Copy SQLite "));
    MenuBackup->setObjectName(QStringLiteral("MenuBackup"));
    MenuItemFileExit = FileMenu->addAction(QStringLiteral("Exit"));
    MenuItemFileExit->setObjectName(QStringLiteral("MenuItemFileExit"));
    MenuAction = bar->addMenu(QStringLiteral("&Actions"));
    MenuAction->setObjectName(QStringLiteral("MenuAction"));
    menuSearch = MenuAction->addAction(QStringLiteral("Search Source files"));
    menuSearch->setObjectName(QStringLiteral("menuSearch"));
    menuSearch->setStatusTip(QStringLiteral("Search Source files"));
    Help1 = bar->addMenu(QStringLiteral("&Help"));
    Help1->setObjectName(QStringLiteral("Help1"));
    About1 = Help1->addAction(QStringLiteral("About"));
    About1->setObjectName(QStringLiteral("About1"));
}

void TForm1::wireHandlers()
{
    connect(btnFind, &QPushButton::clicked, this, &TForm1::btnFindClick);
    connect(menuSearch, &QAction::triggered, this, &TForm1::menuSearchClick);
    connect(btnAnalyze, &QPushButton::clicked, this, &TForm1::btnAnalyzeClick);
    connect(btnConnect, &QPushButton::clicked, this, &TForm1::btnConnectClick);
    connect(btnDisconnect, &QPushButton::clicked, this, &TForm1::btnDisconnectClick);
    connect(MenuBackup, &QAction::triggered, this, &TForm1::MenuBackupClick);
    connect(MenuItemFileExit, &QAction::triggered, this, &TForm1::MenuItemFileExitClick);
    connect(About1, &QAction::triggered, this, &TForm1::About1Click);
    connect(cbxProtocol, &QComboBox::currentIndexChanged, this, &TForm1::cbxProtocolChange);
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        // The page shows first, then the change is judged.
        if (index == 1)
            TabSheet2Show();
        PageControl1Change();
    });
    connect(ComboPco, &QComboBox::editTextChanged, this, &TForm1::ComboPcoChange);
    connect(ComboCpy, &QComboBox::editTextChanged, this, &TForm1::ComboCpyChange);
    connect(ComboPSub, &QComboBox::editTextChanged, this, &TForm1::ComboPSubChange);
    connect(ComboSub, &QComboBox::editTextChanged, this, &TForm1::ComboSubChange);
    connect(btnNotUsed, &QPushButton::clicked, this, &TForm1::btnNotUsedClick);
    connect(btnDuplCpy, &QPushButton::clicked, this, &TForm1::btnDuplCpyClick);
    connect(btnPrint, &QPushButton::clicked, this, &TForm1::btnPrintClick);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
}

// ---------------------------------------------------------------- helpers

void TForm1::setStatus(const QString &text)
{
    if (StatusBar1->currentMessage() != text)
        StatusBar1->showMessage(text);
}

void TForm1::setScreenCursor(ScreenCursor c)
{
    m_cursor = c;
    if (c == ScreenCursor::Default) {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        return;
    }
    const QCursor cursor(c == ScreenCursor::SQLWait ? Qt::BusyCursor : Qt::WaitCursor);
    if (QApplication::overrideCursor())
        QApplication::changeOverrideCursor(cursor);
    else
        QApplication::setOverrideCursor(cursor);
}

void TForm1::processPendingEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TForm1::setAnalyzeEnabled(bool enabled)
{
    btnAnalyze->setEnabled(enabled);
}

void TForm1::setCommandsEnabled(bool enabled)
{
    // Disabling the pages and the menu bar keeps every command (buttons,
    // lists, the page change, the protocol list, the menu) out of reach
    // while the rebuild holds the shared query; each control keeps its own
    // enabled state for afterwards.
    PageControl1->setEnabled(enabled);
    menuBar()->setEnabled(enabled);
    for (QAction *a : {MenuBackup, MenuItemFileExit, menuSearch, About1})
        a->setEnabled(enabled);
}

QStringList TForm1::listItems(const QListWidget *list) const
{
    QStringList items;
    items.reserve(list->count());
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->data(Qt::UserRole).toString(); // the path as found, not as shown
    return items;
}

QString TForm1::GetDataFolder() const
{
    return trellant::DataFolderPath(executableBaseName());
}

QString TForm1::settingsFilePath() const
{
    return GetDataFolder() + executableBaseName() + QStringLiteral(".ini");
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
    // the running phase; the rebuild ends by itself.
    if (m_busy) {
        event->ignore();
        setStatus(QStringLiteral("A rebuild is running; close the window when it has finished."));
        return;
    }
    QMainWindow::closeEvent(event);
}

void TForm1::FormShow()
{
    PageControl1->setCurrentIndex(0);
}

void TForm1::FormDestroy()
{
    guarded([this] { SaveSettings(); });
    ZConnection1.close();
}

void TForm1::LoadSettings()
{
    const CursorScope busy(*this, ScreenCursor::HourGlass);
    SettingsStore store(settingsFilePath());
    const LoadedSettings s = store.loadAll();
    chkLines->setChecked(s.lineCounter);
    DirectoryEdit1->setText(s.startDir);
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
    s.startDir = DirectoryEdit1->text();
    s.protocol = ProtocolFromIndex(cbxProtocol->currentIndex());
    s.fields = {s.protocol, edtDatabase->text(), edtHostName->text(), edtUserName->text(), edtPassword->text()};
    s.autoConnect = chkAuto->isChecked();
    store.saveAll(s);
}

void TForm1::cbxProtocolChange()
{
    guarded([this] {
        DisconnectDatabase();
        LoadConnectionSettings();
    });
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
    AboutBox->Version->setText(QString());
    AboutBox->ProgramIcon->setPixmap(windowIcon().pixmap(64, 64));
    m_dialogs->runModal(*AboutBox);
}

void TForm1::cbxProtocolDrawItem(QPainter &canvas, int Index, const QRect &ARect, bool selected, const QPalette &palette)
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
        for (const QString &path : paths)
            (new QListWidgetItem(DisplayText(path), list))->setData(Qt::UserRole, path);
    };
    ListBox1->setUpdatesEnabled(false);
    ListBox1->clear();
    addPaths(ListBox1, lists.programs);
    ListBox1->setUpdatesEnabled(true);
    LblCount->setText(messages::kProgramsFound + QString::number(lists.programs.size()));
    ProgramCount = int(lists.programs.size());
    ListBox2->setUpdatesEnabled(false);
    ListBox2->clear();
    addPaths(ListBox2, lists.copybooks);
    ListBox2->setUpdatesEnabled(true);
    lblCopys->setText(messages::kCopybooksFound + QString::number(lists.copybooks.size()));
    // A mistyped folder finds nothing; say so rather than show two zeros.
    const QFileInfo info(dir);
    if (!info.exists())
        setStatus(QStringLiteral("The folder %1 does not exist.").arg(DisplayText(dir)));
    else if (!info.isDir())
        setStatus(QStringLiteral("%1 is a file, not a folder.").arg(DisplayText(dir)));
}

// ---------------------------------------------------------------- connection

void TForm1::OpenDatabase()
{
    const QString file = GetDataFolder() + QStringLiteral("coboldb.db");
    ConnectionParams p;
    p.protocol = ProtocolFromIndex(cbxProtocol->currentIndex());
    if (p.protocol == Protocol::None)
        throw Error(QStringLiteral("Cannot connect: no database protocol is selected. Choose %1 or %2.")
                        .arg(ProtocolName(Protocol::Oracle), ProtocolName(Protocol::Sqlite)));
    p.database = p.protocol == Protocol::Oracle ? edtDatabase->text() : file;
    p.hostName = edtHostName->text();
    p.userName = edtUserName->text();
    p.password = edtPassword->text();
    ZConnection1.setParams(p);
    ConnectDatabase();
    EnsureTables(ZConnection1);
}

void TForm1::ConnectDatabase()
{
    ZConnection1.open();
    if (!ZConnection1.isOpen())
        return;
    IsConnected = true;
    if (ProgramCount > 0)
        setAnalyzeEnabled(true);
    else
        setStatus(QStringLiteral("To run Rebuild Database, you need to search for source code first!"));
    processPendingEvents();
}

void TForm1::DisconnectDatabase()
{
    ZConnection1.close();
    DataSource1->clear();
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
        ZConnection1.closeQuery();
        DisconnectDatabase();
        CopyDatabaseFile(source, *target);
        setStatus(QStringLiteral("Copy located in ") + *target);
    });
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
    setCommandsEnabled(false);
    bool finished = false;
    guarded([&] {
        WindowObserver observer(*m_dialogs, this,
                                {[this](const QString &text) { setStatus(text); },
                                 [this](WaitCursor c) { setScreenCursor(c); }, [] { processPendingEvents(); }});
        RebuildPipeline pipeline(ZConnection1, observer, m_clock);
        pipeline.run(listItems(ListBox1), listItems(ListBox2), chkLines->isChecked(), [this] { OpenDatabase(); });
        finished = true;
    });
    // A rebuild that failed half-way has not set the cursor back itself.
    setScreenCursor(ScreenCursor::Default);
    m_busy = false;
    setCommandsEnabled(true);
    // The record in the database says the same; no need to ask it, which
    // after a failure may not even be possible.
    if (finished)
        lblRebuildState->hide();
    else
        setRebuildStateIncomplete(QStringLiteral("The rebuild did not finish; the database holds part of the "
                                                 "cross-reference. Rebuild the database."));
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
    if (index == 1 && !IsConnected) {
        const QSignalBlocker block(PageControl1);
        PageControl1->setCurrentIndex(0);
        setStatus(QStringLiteral("You have to connect to a database before change page"));
    }
}

void TForm1::TabSheet2Show()
{
    if (!ZConnection1.isOpen())
        return;
    guarded([this] {
        // The grid does not follow the list queries; afterwards it is empty.
        DataSource1->clear();
        LoadComboPco();
        LoadComboCpy();
        LoadComboPSub();
        LoadComboSub();
        ZConnection1.closeQuery();
    });
}

void TForm1::fillCombo(QComboBox *combo, const QString &sql)
{
    const QSignalBlocker block(combo);
    const QString typed = combo->currentText();
    auto *model = static_cast<QStringListModel *>(combo->model());
    model->setStringList({});
    model->setStringList(LoadNames(ZConnection1, sql));
    combo->setCurrentIndex(-1);
    combo->setEditText(typed);
}

void TForm1::LoadComboPco()
{
    fillCombo(ComboPco, viewsql::kComboPco);
}

void TForm1::LoadComboCpy()
{
    fillCombo(ComboCpy, viewsql::kComboCpy);
}

void TForm1::LoadComboPSub()
{
    fillCombo(ComboPSub, viewsql::kComboPSub);
}

void TForm1::LoadComboSub()
{
    fillCombo(ComboSub, viewsql::kComboSub);
}

void TForm1::showResult(ResultSet rs)
{
    DataSource1->setResult(std::move(rs));
    // A new result gets new columns. The header keeps section sizes over a
    // model reset, so without this a view would inherit the widths the one
    // before it was widened to (and print with them).
    QHeaderView *header = DBGrid1->horizontalHeader();
    for (int c = 0; c < header->count(); ++c)
        header->resizeSection(c, header->defaultSectionSize());
}

void TForm1::runView(View view, const QString &name, bool widen)
{
    guarded([&] {
        showResult(RunView(ZConnection1, view, name));
        setStatus(RowCountMessage(DataSource1->result().rowCount()));
        if (widen)
            widenColumns();
    });
}

void TForm1::widenColumns()
{
    const QFontMetrics fm(DBGrid1->font());
    for (int c = 0; c < DataSource1->columnCount(); ++c)
        DBGrid1->setColumnWidth(c, fm.horizontalAdvance(DataSource1->headerData(c, Qt::Horizontal).toString()) + 150);
}

void TForm1::ComboPcoChange()
{
    runView(View::CopybooksOf, ComboPco->currentText(), true);
}

void TForm1::ComboCpyChange()
{
    runView(View::ProgramsUsing, ComboCpy->currentText(), true);
}

void TForm1::ComboPSubChange()
{
    runView(View::SubprogramsOf, ComboPSub->currentText(), false);
}

void TForm1::ComboSubChange()
{
    runView(View::CallersOf, ComboSub->currentText(), false);
}

void TForm1::runReport(View view)
{
    guarded([&] {
        const CursorScope busy(*this, ScreenCursor::SQLWait);
        setStatus(QStringLiteral("Analyzing obsolete copybooks, please wait.. "));
        showResult(RunView(ZConnection1, view));
        setStatus(RowCountMessage(DataSource1->result().rowCount()));
    });
}

void TForm1::ShowUnusedCopybooks()
{
    runReport(View::UnusedCopybooks);
}

void TForm1::ShowDuplicateCopybooks()
{
    runReport(View::DuplicateCopybooks);
}

void TForm1::btnNotUsedClick()
{
    ShowUnusedCopybooks();
}

void TForm1::btnDuplCpyClick()
{
    ShowDuplicateCopybooks();
}

bool TForm1::LineCounterIsEmpty()
{
    ResultSet counting;
    const bool empty = trellant::HasNoLineCounts(ZConnection1, &counting);
    showResult(std::move(counting));
    return empty;
}

void TForm1::ShowLineTotals()
{
    const LineTotals t = [this] {
        const CursorScope busy(*this, ScreenCursor::SQLWait);
        return ComputeLineTotals(ZConnection1);
    }();
    auto show = [](const LineTotals::Row &r, QLabel *tot, QLabel *code, QLabel *comment, QLabel *blank) {
        tot->setText(QString::number(r.total));
        code->setText(QString::number(r.code));
        comment->setText(QString::number(r.comment));
        blank->setText(QString::number(r.blank));
    };
    show(t.programs, lblTotP, lblCodeP, lblCommentP, lblBlankP);
    show(t.copybooks, lblTotC, lblCodeC, lblCommentC, lblBlankC);
    show(t.all, lblTotA, lblCodeA, lblCommentA, lblBlankA);
}

void TForm1::Button1Click()
{
    guarded([this] {
        if (LineCounterIsEmpty()) {
            m_dialogs->information(this, kRebuildWithLineCountsMessage);
            return;
        }
        ShowLineTotals();
        {
            const CursorScope busy(*this, ScreenCursor::SQLWait);
            setStatus(QStringLiteral("Analyzing COBOL code lines, please wait.. "));
            showResult(RunView(ZConnection1, View::LineCounts));
            setStatus(RowCountMessage(DataSource1->result().rowCount()));
        }
        const int column = DBGrid1->currentIndex().isValid() ? DBGrid1->currentIndex().column() : 0;
        DBGrid1->setColumnWidth(column, 250);
    });
}

void TForm1::btnPrintClick()
{
    guarded([this] {
        if (!DataSource1->isOpen()) {
            setStatus(QStringLiteral("Nothing to print: show a view, a report or the line counts first."));
            return;
        }
        QPrinter printer(QPrinter::HighResolution);
        if (!m_dialogs->choosePrinter(this, printer))
            return;
        const ResultSet &rs = DataSource1->result();
        QList<int> widths;
        for (int c = 0; c < rs.columns.size(); ++c)
            widths << (DBGrid1->isColumnHidden(c) ? 0 : DBGrid1->columnWidth(c));
        QPainter painter;
        if (!painter.begin(&printer))
            throw Error(QStringLiteral("Cannot start printing on %1.")
                            .arg(printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName()));
        PaintResult(printer, painter, rs, widths, DBGrid1->width());
        painter.end();
        if (rs.rowCount() > 0)
            DBGrid1->setCurrentIndex(DataSource1->index(rs.rowCount() - 1, 0));
    });
}
