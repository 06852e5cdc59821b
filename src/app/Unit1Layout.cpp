// The window's construction: its controls, named as in the window's design,
// the three pages, the menu and the wiring of every event to its handler; and
// the small plumbing the handlers share (status line, cursor, enabling).
// The handlers themselves live in Unit1.cpp.
#include "app/Unit1.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStringListModel>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/AnalyzePage.h"
#include "app/DependenciesPage.h"
#include "app/GraphView.h"
#include "app/SettingsPage.h"
#include "app/UserDialogs.h"
#include "app/Widgets.h"
#include "common/Connection.h"
#include "settings/SettingsStore.h"

using namespace trellant;

// ---------------------------------------------------------------- layout

void TForm1::buildUi()
{
    // The page widgets start empty and without a parent; addTab hands them to the tab widget,
    // which owns them from then on. The page builders called at the end fill them. GridProxy is
    // not made here and has to exist already, because buildAnalyzePage gives it to the grid.
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    // The order of the addTab calls sets the page numbers: 0 Settings, 1 Analyze, 2 Dependencies.
    // wireHandlers passes these numbers to runOnPage and tests them when the page changes, so a
    // new page in between would shift them.
    PageControl1->addTab(TabSheet1, QStringLiteral("Settings"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Analyze"));
    TabSheet3 = new QWidget;
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    PageControl1->addTab(TabSheet3, QStringLiteral("Dependencies"));
    setCentralWidget(PageControl1);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(true);
    // The bar stays 23 pixels high whatever it holds; the progress bar and the Cancel button are
    // capped at 19 so that they fit inside it.
    StatusBar1->setFixedHeight(23);
    setStatusBar(StatusBar1);
    lblRebuildState = new QLabel(StatusBar1);
    lblRebuildState->setObjectName(QStringLiteral("lblRebuildState"));
    lblRebuildState->setStyleSheet(QStringLiteral("QLabel { color: #b00020; font-weight: bold; }"));
    // A permanent widget sits at the right end and is not covered by the messages setStatus shows.
    StatusBar1->addPermanentWidget(lblRebuildState);
    lblRebuildState->hide();
    ProgressBar1 = new QProgressBar(StatusBar1);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setMaximumHeight(19);
    ProgressBar1->setMinimumWidth(260);
    ProgressBar1->setTextVisible(true);
    StatusBar1->addPermanentWidget(ProgressBar1);
    ProgressBar1->hide();
    btnCancel = new QPushButton(QStringLiteral("Cancel"), StatusBar1);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setToolTip(QStringLiteral("Stop the rebuild now; the database stays marked unfinished (Esc)"));
    btnCancel->setShortcut(QKeySequence(Qt::Key_Escape));
    btnCancel->setMaximumHeight(19);
    // While the button is disabled its Esc shortcut is dead too, so Esc stays free for other uses.
    // The button lives in the status bar because setCommandsEnabled disables the pages and the
    // menu bar during a rebuild, just when Cancel has to work.
    btnCancel->setEnabled(false);
    StatusBar1->addPermanentWidget(btnCancel);

    buildSettingsPage();
    buildAnalyzePage();
    buildDependenciesPage();
    // The menu comes before buildGrid, which appends its own actions to MenuAction. buildGrid also
    // needs the grid and the filter box from buildAnalyzePage.
    buildMenu();
    buildGrid();
    buildPageKeys();
}

namespace {

// The object name is the member's own name, so a control can be found by it with findChild. The
// parent owns the label; the returned pointer is for use and not for deleting.
QLabel *makeLabel(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// An & in a button's text gives it an Alt shortcut by itself, whereas a label needs a buddy for
// that.
QPushButton *makeButton(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// An editable name list: typing runs the question at every keystroke, and
// the completer finds names whatever their case.
QComboBox *makeNameCombo(QWidget *page, const char *name)
{
    auto *c = new QComboBox(page);
    c->setObjectName(QLatin1String(name));
    c->setEditable(true);
    // Pressing Enter on a typed name does not add it to the list, so the list keeps holding just
    // the names it was given.
    c->setInsertPolicy(QComboBox::NoInsert);
    // setModel does not take ownership of the model; the combo is made its parent so that both go
    // together.
    c->setModel(new QStringListModel(c));
    c->setMaxVisibleItems(25);
    c->setMinimumContentsLength(6); // the window must fit a small screen
    // With this policy the width follows the minimum length set above and not the longest item, so
    // filling the list with long names does not widen the page.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    settleArrowKeys(c);
    return c;
}

// Starts from the given font, so its size carries over. The families are tried in order, and the
// style hint helps Qt choose a serif face when none of them is installed.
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

// Fills the Settings page: the controls first, then their layouts, with the search and its lists
// on the left and the connection on the right. Nothing is connected here apart from two callbacks,
// the folder browser and the protocol painter; wireHandlers does the rest.
void TForm1::buildSettingsPage()
{
    QWidget *page = TabSheet1;
    Label11 = makeLabel(page, "Label11", QStringLiteral("&StartDir:"));
    QFont startFont = serifFont(font(), true, true);
    // Scales the window's font instead of fixing a size: 10 points become 11.5, and a larger
    // system font grows the heading with it.
    startFont.setPointSizeF(startFont.pointSizeF() * 1.15);
    Label11->setFont(startFont);
    DirectoryEdit1 = new DirectoryEdit(page);
    DirectoryEdit1->setObjectName(QStringLiteral("DirectoryEdit1"));
    // A cancelled folder dialog returns an empty optional, and the text in the box then stays as
    // it was.
    DirectoryEdit1->setBrowse([this](DirectoryEdit *edit) {
        if (auto dir = m_dialogs->directory(this, edit->text()))
            edit->setText(*dir);
    });
    // The buddy is the line edit inside the compound control, so Alt+S puts the cursor straight
    // into the text.
    Label11->setBuddy(DirectoryEdit1->lineEdit());
    btnFind = makeButton(page, "btnFind", QStringLiteral("S&earch Source files"));
    btnAnalyze = makeButton(page, "btnAnalyze", QStringLiteral("&Rebuild Database"));
    chkLines = new QCheckBox(QStringLiteral("count COBOL &lines"), page);
    chkLines->setObjectName(QStringLiteral("chkLines"));

    LblCount = makeLabel(page, "LblCount", QStringLiteral("Count of &programs"));
    ListBox1 = new QListWidget(page);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    lblCopys = makeLabel(page, "lblCopys", QStringLiteral("Count of cop&ybooks"));
    ListBox2 = new QListWidget(page);
    ListBox2->setObjectName(QStringLiteral("ListBox2"));
    // A label's & works only through its buddy: Alt+P goes to the program list and Alt+Y to the
    // copybook list.
    LblCount->setBuddy(ListBox1);
    lblCopys->setBuddy(ListBox2);
    // The other kinds of source share one list; the combo picks the kind.
    lblKinds = makeLabel(page, "lblKinds", QStringLiteral("Other &kinds:"));
    cbxKinds = new QComboBox(page);
    cbxKinds->setObjectName(QStringLiteral("cbxKinds"));
    // Narrow enough for the page to fit a small screen; the list says more.
    cbxKinds->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbxKinds->setMinimumContentsLength(4);
    lblKinds->setBuddy(cbxKinds);
    ListBox3 = new QListWidget(page);
    ListBox3->setObjectName(QStringLiteral("ListBox3"));
    btnPatterns = makeButton(page, "btnPatterns", QStringLiteral("File &names..."));
    btnPatterns->setToolTip(QStringLiteral("The file-name patterns of programs, copybooks, jobs and the other kinds"));
    for (QListWidget *l : {ListBox1, ListBox2, ListBox3}) {
        // With uniform sizes the view measures one item and uses that for the rest, which keeps
        // long file lists quick. Sorting is off, so the files stay in the order in which they are
        // added.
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
    for (QLabel *l : {Label12, Label13, Label14}) {
        l->setFont(serif);
        // A narrow window wraps the hints rather than growing past the screen.
        l->setWordWrap(true);
    }

    lblProtocol = makeLabel(page, "lblProtocol", QStringLiteral("Pr&otocol:"));
    cbxProtocol = new ProtocolCombo(page);
    cbxProtocol->setObjectName(QStringLiteral("cbxProtocol"));
    // The order here fixes the indexes: 0 for Oracle, 1 for SQLite, 2 for Postgres. The item
    // painter below receives these numbers, so a new protocol has to keep both in step.
    cbxProtocol->addItems(
        {ProtocolName(Protocol::Oracle), ProtocolName(Protocol::Sqlite), ProtocolName(Protocol::Postgres)});
    // Adding items to an empty combo selects the first one, so the choice is taken back and no
    // protocol is preset. wireHandlers needs these controls and so runs later; cbxProtocolChange
    // does not fire for this step.
    cbxProtocol->setCurrentIndex(-1);
    cbxProtocol->setItemPainter([this](QPainter &p, int index, const QRect &r, bool selected, const QPalette &pal) {
        cbxProtocolDrawItem(p, index, r, selected, pal);
    });
    // The closed box shows an item drawn by the painter, so it has to be taller than kItemHeight,
    // the height of such an item.
    cbxProtocol->setMinimumHeight(ProtocolCombo::kItemHeight + 6);
    lblHostName = makeLabel(page, "lblHostName", QStringLiteral("Hos&t Name:"));
    edtHostName = new QLineEdit(page);
    edtHostName->setObjectName(QStringLiteral("edtHostName"));
    lblDatabase = makeLabel(page, "lblDatabase", QStringLiteral("Data&base:"));
    edtDatabase = new QLineEdit(page);
    edtDatabase->setObjectName(QStringLiteral("edtDatabase"));
    lblUserName = makeLabel(page, "lblUserName", QStringLiteral("&User Name:"));
    edtUserName = new QLineEdit(page);
    edtUserName->setObjectName(QStringLiteral("edtUserName"));
    lblPassword = makeLabel(page, "lblPassword", QStringLiteral("Pass&word:"));
    edtPassword = new QLineEdit(page);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    // The echo mode affects the display alone: text() still returns the password as typed. The
    // style sheet's 42 is the character code of the asterisk, used in place of the style's own
    // mark.
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    // A QLineEdit cuts longer text at 32767 characters by default; raising the limit keeps long
    // values whole.
    for (QLineEdit *edit : {edtHostName, edtDatabase, edtUserName, edtPassword})
        edit->setMaxLength(kUnlimitedTextLength);
    lblStatementTimeout = makeLabel(page, "lblStatementTimeout", QStringLiteral("Time li&mit:"));
    spnStatementTimeout = new QSpinBox(page);
    spnStatementTimeout->setObjectName(QStringLiteral("spnStatementTimeout"));
    spnStatementTimeout->setRange(0, kMaxStatementTimeout);
    spnStatementTimeout->setSuffix(QStringLiteral(" s"));
    // The special text replaces the lowest value of the range, so 0 reads "none" and 30 reads "30
    // s". value() still returns the plain number, which wireHandlers passes on to the connection.
    spnStatementTimeout->setSpecialValueText(QStringLiteral("none"));
    spnStatementTimeout->setToolTip(
        QStringLiteral("How long one statement on a server may run before the server cancels it, in seconds "
                       "(none: no limit). Takes effect at the next connection."));
    btnConnect = makeButton(page, "btnConnect", QStringLiteral("&Connect"));
    btnDisconnect = makeButton(page, "btnDisconnect", QStringLiteral("&Disconnect"));
    chkAuto = new QCheckBox(QStringLiteral("Autoconnect with  S&QLite"), page);
    chkAuto->setObjectName(QStringLiteral("chkAuto"));
    lblSqliteFile = makeLabel(page, "lblSqliteFile", QString());
    lblSqliteFile->setWordWrap(true);
    lblSqliteFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // As plain text, a path holding characters such as < or & appears as written; the default
    // would guess whether the text is rich text.
    lblSqliteFile->setTextFormat(Qt::PlainText);
    lblProtocol->setBuddy(cbxProtocol);
    lblHostName->setBuddy(edtHostName);
    lblDatabase->setBuddy(edtDatabase);
    lblUserName->setBuddy(edtUserName);
    lblPassword->setBuddy(edtPassword);
    lblStatementTimeout->setBuddy(spnStatementTimeout);

    // Left: the start directory, the actions and the two lists.
    auto *top = new QGridLayout;
    top->addWidget(Label11, 0, 0);
    top->addWidget(DirectoryEdit1, 0, 1);
    top->addWidget(btnFind, 0, 2);
    top->addWidget(btnAnalyze, 0, 3);
    top->addWidget(chkLines, 1, 2, 1, 2, Qt::AlignRight); // under both buttons: the page fits a small screen
    top->addWidget(btnPatterns, 1, 0, 1, 2, Qt::AlignLeft);
    // The column of the directory box takes the spare width; the label and the two buttons keep
    // their natural size.
    top->setColumnStretch(1, 1);

    auto *lists = new QGridLayout;
    lists->addWidget(LblCount, 0, 0);
    lists->addWidget(lblCopys, 0, 1);
    lists->addWidget(ListBox1, 1, 0);
    lists->addWidget(ListBox2, 1, 1);
    // The combo over its list keeps the page narrow enough for a small screen.
    auto *kinds = new QVBoxLayout;
    kinds->addWidget(cbxKinds);
    kinds->addWidget(ListBox3, 1);
    lists->addWidget(lblKinds, 0, 2);
    lists->addLayout(kinds, 1, 2);
    // Equal stretch gives programs, copybooks and other kinds a third of the spare width each.
    lists->setColumnStretch(0, 1);
    lists->setColumnStretch(1, 1);
    lists->setColumnStretch(2, 1);

    auto *left = new QVBoxLayout;
    left->addLayout(top);
    // The lists take the spare height, so the hints stay at the bottom of the page at any window
    // size.
    left->addLayout(lists, 1);
    left->addSpacing(4);
    left->addWidget(Label12);
    left->addWidget(Label13);
    left->addWidget(Label14);

    // Right: the connection.
    auto *form = new QGridLayout;
    int row = 0;
    // The first pair names its type and thereby fixes it for the others. Each round fills one row,
    // label in column 0 and field in column 1, from the protocol in row 0 to the time limit in row
    // 5; a further connection field needs just another pair here.
    for (auto [label, field] : {std::pair<QLabel *, QWidget *> {lblProtocol, cbxProtocol},
                                {lblHostName, edtHostName},
                                {lblDatabase, edtDatabase},
                                {lblUserName, edtUserName},
                                {lblPassword, edtPassword},
                                {lblStatementTimeout, spnStatementTimeout}}) {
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
    right->addSpacing(6);
    right->addWidget(lblSqliteFile);
    // The stretch takes up the free height and pushes the autoconnect box to the bottom.
    right->addStretch(1);
    right->addWidget(chkAuto);
    auto *rightBox = new QWidget(page);
    rightBox->setLayout(right);
    // A fixed width keeps the connection column from growing with its contents, so all further
    // width goes to the left side and its lists. This is also why lblSqliteFile wraps.
    rightBox->setFixedWidth(200);

    // Creating the layout with the page as parent installs it; the nested layouts and their
    // widgets are then owned through the page.
    auto *layout = new QHBoxLayout(page);
    layout->addLayout(left, 1);
    layout->addSpacing(8);
    layout->addWidget(rightBox);
}

// Fills the Analyze page from top to bottom: the two groups of name lists, the bar with title and
// filter, the grid with its side buttons, and the table of line counts. buildGrid later adds
// menus, sorting and copying to the grid made here.
void TForm1::buildAnalyzePage()
{
    QWidget *page = TabSheet2;
    QFont bold = font();
    bold.setBold(true);

    auto makeCombo = [page](const char *name) { return makeNameCombo(page, name); };

    Label10 = makeLabel(page, "Label10", QStringLiteral("Programs <> Copybooks"));
    Label1 = makeLabel(page, "Label1", QStringLiteral("Programna&m:"));
    ComboPco = makeCombo("ComboPco");
    Label3 = makeLabel(page, "Label3", QStringLiteral("List copybooks :"));
    Label2 = makeLabel(page, "Label2", QStringLiteral("&Copybookname:"));
    ComboCpy = makeCombo("ComboCpy");
    Label4 = makeLabel(page, "Label4", QStringLiteral("List programs:"));
    Label9 = makeLabel(page, "Label9", QStringLiteral("Programs <> Subprograms"));
    Label5 = makeLabel(page, "Label5", QStringLiteral("Pro&gramnam:"));
    ComboPSub = makeCombo("ComboPSub");
    Label6 = makeLabel(page, "Label6", QStringLiteral("List  subprograms:"));
    Label7 = makeLabel(page, "Label7", QStringLiteral("&Subprogramnam:"));
    ComboSub = makeCombo("ComboSub");
    Label8 = makeLabel(page, "Label8", QStringLiteral("List  programs:"));
    Label10->setFont(bold);
    Label9->setFont(bold);
    // A narrow window wraps the captions rather than growing past the screen.
    for (QLabel *l : {Label10, Label3, Label4, Label9, Label6, Label8})
        l->setWordWrap(true);

    // Lays out one group in three rows: the title across all three columns, then twice a label,
    // its combo and the caption of the result. It also makes each combo the buddy of its label, so
    // the Alt keys work. The returned layout has no parent until addLayout takes it.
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
    // This group is kept in a variable so that the check box can join its title row. Title and box
    // overlap in column 2, the box aligned to the right edge.
    QGridLayout *calls = group(Label9, Label5, ComboPSub, Label6, Label7, ComboSub, Label8);
    chkAnalyzeAllCalls = new QCheckBox(QStringLiteral("&Every call"), page);
    chkAnalyzeAllCalls->setObjectName(QStringLiteral("chkAnalyzeAllCalls"));
    chkAnalyzeAllCalls->setToolTip(
        QStringLiteral("Checked: the two call lists show every call the statement-level reading found (CALL "
                       "literals, CICS LINK and XCTL, calls through data names with the literals they can hold, "
                       "calls written in copybooks).\nUnchecked: the CALL literals the line rules found, as the "
                       "cross-reference table holds them."));
    calls->addWidget(chkAnalyzeAllCalls, 0, 2, Qt::AlignRight);
    groups->addLayout(calls, 1);

    DBGrid1 = new QTableView(page);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    // The grid works on the proxy, so the indexes it hands out count sorted and filtered rows.
    // Code that needs the row in DataSource1 has to go through mapToSource.
    DBGrid1->setModel(GridProxy);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A starting value: buildGrid runs later and changes it to extended selection, so that several
    // rows can be copied. Selecting whole rows stays in force.
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setAlternatingRowColors(true);
    // Once columns can be dragged, a position on screen may differ from the model's column number.
    // Code that walks the columns in screen order has to ask the header's logicalIndex.
    DBGrid1->horizontalHeader()->setSectionsMovable(true);
    // The row height follows the font with 6 pixels to spare, so a larger system font does not cut
    // the text.
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 6);
    DBGrid1->setMinimumSize(300, 120);
    DBGrid1->resize(777, 377);

    btnDuplCpy = makeButton(page, "btnDuplCpy", QStringLiteral("&Dupl Cpy"));
    btnDuplCpy->setToolTip(QStringLiteral("duplicate copybooks"));
    btnNotUsed = makeButton(page, "btnNotUsed", QStringLiteral("Cpy &not used"));
    btnNotUsed->setToolTip(QStringLiteral("Copybooks &not used"));
    btnPrint = makeButton(page, "btnPrint", QStringLiteral("&Print"));
    btnPrint->setToolTip(QStringLiteral("Print current view"));
    auto *side = new QVBoxLayout;
    side->addWidget(btnDuplCpy);
    side->addWidget(btnNotUsed);
    side->addWidget(btnPrint);
    side->addStretch(1);

    lblFilter = makeLabel(page, "lblFilter", QStringLiteral("Fi&lter:"));
    edtFilter = new QLineEdit(page);
    edtFilter->setObjectName(QStringLiteral("edtFilter"));
    // The clear button changes the text like typing does, so edtFilterChange runs and lifts the
    // filter.
    edtFilter->setClearButtonEnabled(true);
    edtFilter->setPlaceholderText(QStringLiteral("rows holding this text in any column"));
    lblFilter->setBuddy(edtFilter);
    lblRows = makeLabel(page, "lblRows", QString());
    // The reserved width keeps the filter box from moving each time the count changes its length.
    lblRows->setMinimumWidth(110);
    // The title of what the grid shows heads the bar above it; a long one
    // is elided in the label and whole in its tooltip.
    lblViewTitle = makeLabel(page, "lblViewTitle", QString());
    lblViewTitle->setFont(bold);
    lblViewTitle->setMinimumWidth(40);
    // An ignored width keeps a long title from widening the window; the label takes whatever the
    // bar leaves it, but not less than 40 pixels.
    lblViewTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *filterBar = new QHBoxLayout;
    // The title and the filter box share the spare width three to two: of 500 spare pixels about
    // 300 go to the title and 200 to the filter. The count and the label get none.
    filterBar->addWidget(lblViewTitle, 3);
    filterBar->addWidget(lblFilter);
    filterBar->addWidget(edtFilter, 2);
    filterBar->addWidget(lblRows);
    auto *gridBox = new QVBoxLayout;
    gridBox->addLayout(filterBar);
    gridBox->addWidget(DBGrid1, 1);

    auto *middle = new QHBoxLayout;
    middle->addLayout(gridBox, 1);
    middle->addLayout(side);

    Label16 = makeLabel(page, "Label16", QStringLiteral("Programs:"));
    Label15 = makeLabel(page, "Label15", QStringLiteral("Copybooks:"));
    Label17 = makeLabel(page, "Label17", QStringLiteral("TOTAL COUNT:"));
    Label17->setFont(bold);
    // The count labels start empty and are right-aligned, so that the digits of the three rows
    // line up below each other.
    auto value = [page](const char *name) {
        QLabel *l = makeLabel(page, name, QString());
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setMinimumWidth(80);
        return l;
    };
    // The last letter of these names gives the row of the table: P for programs, C for copybooks,
    // A for the total. The commas chain four assignments into one statement.
    lblTotP = value("lblTotP"), lblCodeP = value("lblCodeP"), lblCommentP = value("lblCommentP"),
    lblBlankP = value("lblBlankP");
    lblTotC = value("lblTotC"), lblCodeC = value("lblCodeC"), lblCommentC = value("lblCommentC"),
    lblBlankC = value("lblBlankC");
    lblTotA = value("lblTotA"), lblCodeA = value("lblCodeA"), lblCommentA = value("lblCommentA"),
    lblBlankA = value("lblBlankA");
    for (QLabel *l : {lblTotA, lblCodeA, lblCommentA, lblBlankA})
        l->setFont(bold);
    Button1 = makeButton(page, "Button1", QStringLiteral("Code line coun&ter"));

    auto *totals = new QGridLayout;
    // The place of a label in this list is its place in the layout: the caption, then total, code,
    // comment and blank lines in columns 0 to 4. A label left out here would have no place in the
    // layout.
    const QList<QList<QLabel *>> rows {{Label16, lblTotP, lblCodeP, lblCommentP, lblBlankP},
                                       {Label15, lblTotC, lblCodeC, lblCommentC, lblBlankC},
                                       {Label17, lblTotA, lblCodeA, lblCommentA, lblBlankA}};
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            totals->addWidget(rows[r][c], r, c);
    // Column 5 holds nothing and takes the spare width, which moves the button in column 6 to the
    // right edge.
    totals->setColumnStretch(5, 1);
    totals->addWidget(Button1, 1, 6);

    auto *layout = new QVBoxLayout(page);
    layout->addLayout(groups);
    layout->addSpacing(6);
    // The grid's row takes all the spare height; the groups above and the counts below keep their
    // own.
    layout->addLayout(middle, 1);
    layout->addLayout(totals);
}

// Fills the Dependencies page: six questions with a name list each, the reports on missing and
// unresolved names, and a splitter with the answer as a tree on the left and as a drawing on the
// right. The controls are only made and placed here; wireHandlers connects them.
void TForm1::buildDependenciesPage()
{
    QWidget *page = TabSheet3;

    Label18 = makeLabel(page, "Label18", QStringLiteral("&Impact of copybook:"));
    ComboDepCpy = makeNameCombo(page, "ComboDepCpy");
    ComboDepCpy->setToolTip(
        QStringLiteral("Every program that includes the copybook, directly or through other "
                       "copybooks: what a change to it touches"));
    Label19 = makeLabel(page, "Label19", QStringLiteral("Call t&ree of program:"));
    ComboDepPco = makeNameCombo(page, "ComboDepPco");
    ComboDepPco->setToolTip(QStringLiteral("Every program the program reaches through CALLs"));
    Label20 = makeLabel(page, "Label20", QStringLiteral("Ca&llers of subprogram:"));
    ComboDepSub = makeNameCombo(page, "ComboDepSub");
    ComboDepSub->setToolTip(QStringLiteral("Every program from which a chain of CALLs leads to the subprogram"));
    // Wrapping lets the captions give up width in a narrow window, so the combos beside them
    // remain usable.
    for (QLabel *l : {Label18, Label19, Label20})
        l->setWordWrap(true);
    Label18->setBuddy(ComboDepCpy);
    Label19->setBuddy(ComboDepPco);
    Label20->setBuddy(ComboDepSub);
    // What runs each program and what it touches.
    lblDepStart = makeLabel(page, "lblDepStart", QStringLiteral("Starte&d by:"));
    ComboDepStart = makeNameCombo(page, "ComboDepStart");
    ComboDepStart->setToolTip(
        QStringLiteral("Every job step and transaction that starts the program, directly or through a chain of calls"));
    lblDepJob = makeLabel(page, "lblDepJob", QStringLiteral("Steps of &job:"));
    ComboDepJob = makeNameCombo(page, "ComboDepJob");
    ComboDepJob->setToolTip(QStringLiteral("The job's steps in order, with their programs and data sets"));
    lblDepUse = makeLabel(page, "lblDepUse", QStringLiteral("&Who uses:"));
    ComboDepUse = makeNameCombo(page, "ComboDepUse");
    ComboDepUse->setToolTip(
        QStringLiteral("Every program that touches the table, file, queue, map, transaction "
                       "or data set (through DD statements and CICS file definitions)"));
    for (QLabel *l : {lblDepStart, lblDepJob, lblDepUse})
        l->setWordWrap(true);
    lblDepStart->setBuddy(ComboDepStart);
    lblDepJob->setBuddy(ComboDepJob);
    lblDepUse->setBuddy(ComboDepUse);
    btnEntryPoints = makeButton(page, "btnEntryPoints", QStringLiteral("Entry p&oints"));
    btnEntryPoints->setToolTip(QStringLiteral("Every program a job step or a transaction starts, with how"));
    btnUnreachable = makeButton(page, "btnUnreachable", QStringLiteral("Unreacha&ble"));
    btnUnreachable->setToolTip(QStringLiteral("Programs found that no job step or transaction reaches through calls"));
    btnCrud = makeButton(page, "btnCrud", QStringLiteral("CRUD matri&x"));
    btnCrud->setToolTip(
        QStringLiteral("One row per program and resource, with create, read, update and delete "
                       "marked"));

    btnMissingCpy = makeButton(page, "btnMissingCpy", QStringLiteral("Missing &copybooks"));
    btnMissingCpy->setToolTip(QStringLiteral("Copybooks included but not in the catalogue, less the ignore list"));
    btnMissingPgm = makeButton(page, "btnMissingPgm", QStringLiteral("Missing &programs"));
    btnMissingPgm->setToolTip(QStringLiteral("CALL targets no program found is named after, less the ignore list"));

    chkAllCalls = new QCheckBox(QStringLiteral("&Use all calls"), page);
    chkAllCalls->setObjectName(QStringLiteral("chkAllCalls"));
    chkAllCalls->setToolTip(
        QStringLiteral("Answer from every call and include the statement-level reading found: CICS LINK and XCTL, "
                       "CALL through a data name, statements over several lines. Unchecked: the line rules' rows"));
    btnUnresolved = makeButton(page, "btnUnresolved", QStringLiteral("U&nresolved calls"));
    btnUnresolved->setToolTip(QStringLiteral("Calls through a data name for which no literal was found"));

    lblIgnore = makeLabel(page, "lblIgnore", QStringLiteral("I&gnore:"));
    edtIgnore = new QLineEdit(page);
    edtIgnore->setObjectName(QStringLiteral("edtIgnore"));
    // The list can name many members, so the default limit of the line edit is lifted here as
    // well.
    edtIgnore->setMaxLength(kUnlimitedTextLength);
    edtIgnore->setText(deps::IgnoreList::defaults().toString()); // until the settings say otherwise
    edtIgnore->setToolTip(
        QStringLiteral("Members the system products supply, left out of the missing reports: "
                       "names or patterns with * separated by blanks, commas or semicolons"));
    lblIgnore->setBuddy(edtIgnore);
    btnIgnoreDefaults = makeButton(page, "btnIgnoreDefaults", QStringLiteral("D&efaults"));
    btnIgnoreDefaults->setToolTip(QStringLiteral("Put back the list Trellant starts with"));

    auto *questions = new QGridLayout;
    questions->addWidget(Label18, 0, 0);
    questions->addWidget(ComboDepCpy, 0, 1);
    questions->addWidget(Label19, 0, 2);
    questions->addWidget(ComboDepPco, 0, 3);
    questions->addWidget(Label20, 0, 4);
    questions->addWidget(ComboDepSub, 0, 5);
    questions->addWidget(lblDepStart, 1, 0);
    questions->addWidget(ComboDepStart, 1, 1);
    questions->addWidget(lblDepJob, 1, 2);
    questions->addWidget(ComboDepJob, 1, 3);
    questions->addWidget(lblDepUse, 1, 4);
    questions->addWidget(ComboDepUse, 1, 5);
    // The odd columns hold the six combos, three to a row; they share the spare width equally,
    // while the captions in the even columns keep their size.
    questions->setColumnStretch(1, 1);
    questions->setColumnStretch(3, 1);
    questions->setColumnStretch(5, 1);
    questions->setColumnMinimumWidth(2, 0);
    questions->setHorizontalSpacing(6);

    auto *missing = new QHBoxLayout;
    missing->addWidget(lblIgnore);
    // The list of ignored names takes the spare width, as it is the one control in this row whose
    // content can be long.
    missing->addWidget(edtIgnore, 1);
    missing->addWidget(btnIgnoreDefaults);
    missing->addSpacing(16);
    missing->addWidget(btnMissingCpy);
    missing->addWidget(btnMissingPgm);
    // Its own line, so that the page still fits a small screen.
    auto *calls = new QHBoxLayout;
    calls->addWidget(chkAllCalls);
    calls->addStretch(1);
    calls->addWidget(btnEntryPoints);
    calls->addWidget(btnUnreachable);
    calls->addWidget(btnCrud);
    calls->addWidget(btnUnresolved);

    TreeDeps = new QTreeWidget(page);
    TreeDeps->setObjectName(QStringLiteral("TreeDeps"));
    TreeDeps->setColumnCount(4);
    // The labels have to match the column count set above, in the same order, since columns are
    // addressed by number: the folder, number 3, starts hidden.
    TreeDeps->setHeaderLabels(
        {QStringLiteral("name"), QStringLiteral("depth"), QStringLiteral("kind"), QStringLiteral("folder")});
    TreeDeps->setColumnHidden(3, true);
    // With equal row heights the tree does not have to measure each row, which matters for call
    // trees with many entries.
    TreeDeps->setUniformRowHeights(true);
    TreeDeps->setAlternatingRowColors(true);
    // Otherwise a double click would fold or unfold the branch in addition to activating the item,
    // which wireHandlers passes to TreeDepsActivate.
    TreeDeps->setExpandsOnDoubleClick(false);
    TreeDeps->header()->setStretchLastSection(true);
    // Name and depth take 165 of the 300 pixels the splitter gives the tree; the stretched last
    // visible section, the kind, gets the rest.
    TreeDeps->setColumnWidth(0, 125);
    TreeDeps->setColumnWidth(1, 40);

    lblDepTitle = makeLabel(page, "lblDepTitle", QString());
    QFont bold = font();
    bold.setBold(true);
    lblDepTitle->setFont(bold);
    // A long title is cut rather than widening the pane as names change.
    lblDepTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    GraphDeps = new GraphView(page);
    GraphDeps->setObjectName(QStringLiteral("GraphDeps"));
    GraphDeps->setToolTip(QString());
    btnZoomOut = makeButton(page, "btnZoomOut", QStringLiteral("\u2212"));
    btnZoomOut->setToolTip(QStringLiteral("Zoom out (Ctrl+wheel)"));
    btnZoomIn = makeButton(page, "btnZoomIn", QStringLiteral("+"));
    btnZoomIn->setToolTip(QStringLiteral("Zoom in (Ctrl+wheel)"));
    btnZoomFit = makeButton(page, "btnZoomFit", QStringLiteral("Fi&t"));
    btnZoomFit->setToolTip(QStringLiteral("Show the whole drawing"));
    // The width is taken from the button's height, so both become nearly square: a preferred
    // height of 24 gives a width of 30. The style's usual button width would be far too wide for
    // one character.
    for (QPushButton *b : {btnZoomOut, btnZoomIn})
        b->setFixedWidth(b->sizeHint().height() + 6);
    btnZoomFit->setFixedWidth(btnZoomFit->fontMetrics().horizontalAdvance(btnZoomFit->text()) + 24);
    btnCopyDot = makeButton(page, "btnCopyDot", QStringLiteral("Cop&y DOT"));
    btnCopyDot->setToolTip(QStringLiteral("Copy the drawing as Graphviz DOT text"));
    btnSaveDot = makeButton(page, "btnSaveDot", QStringLiteral("&Save DOT..."));
    btnSaveMermaid = makeButton(page, "btnSaveMermaid", QStringLiteral("Save &Mermaid..."));

    auto *pictureBar = new QHBoxLayout;
    pictureBar->addWidget(lblDepTitle, 1);
    pictureBar->addWidget(btnZoomOut);
    pictureBar->addWidget(btnZoomIn);
    pictureBar->addWidget(btnZoomFit);
    pictureBar->addSpacing(12);
    pictureBar->addWidget(btnCopyDot);
    pictureBar->addWidget(btnSaveDot);
    pictureBar->addWidget(btnSaveMermaid);
    // A splitter takes widgets and not layouts, so the button bar, the drawing and the legend are
    // wrapped in one widget to form a single pane.
    auto *picture = new QWidget(page);
    auto *pictureLayout = new QVBoxLayout(picture);
    // Without margins the pane's contents line up with the tree on the other side of the splitter.
    pictureLayout->setContentsMargins(0, 0, 0, 0);
    pictureLayout->addLayout(pictureBar);
    pictureLayout->addWidget(GraphDeps, 1);
    // The legend has no member in the window: its parent owns it, and its object name is the way
    // to find it later.
    auto *legend = new GraphLegend(picture);
    legend->setObjectName(QStringLiteral("GraphLegend"));
    pictureLayout->addWidget(legend);

    auto *split = new QSplitter(Qt::Horizontal, page);
    split->setObjectName(QStringLiteral("SplitterDeps"));
    split->addWidget(TreeDeps);
    split->addWidget(picture);
    // Factors 0 and 1 send the width gained by enlarging the window to the drawing, while the tree
    // keeps its own.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({300, 700});
    // Neither pane can be dragged down to nothing, so the tree and the drawing both stay visible.
    split->setChildrenCollapsible(false);

    auto *layout = new QVBoxLayout(page);
    layout->addLayout(questions);
    layout->addLayout(missing);
    layout->addLayout(calls);
    layout->addSpacing(4);
    layout->addWidget(split, 1);
}

void TForm1::buildPageKeys()
{
    // Ctrl+PgDn / Ctrl+PgUp and Ctrl+Tab / Ctrl+Shift+Tab go to the next
    // and the previous page from anywhere in the window, also from a grid
    // or a list that would take the keys for itself.
    const auto turn = [this](int step) {
        // Adding n before taking the remainder keeps the result from going negative, as -1 % 3 is
        // -1 in C++. With three pages, one step back from page 0 gives (0 - 1 + 3) % 3 = 2, and
        // one step on from page 2 gives (2 + 1 + 3) % 3 = 0.
        const int n = PageControl1->count();
        PageControl1->setCurrentIndex((PageControl1->currentIndex() + step + n) % n);
    };
    for (const QKeySequence &key : {QKeySequence(Qt::CTRL | Qt::Key_PageDown), QKeySequence(Qt::CTRL | Qt::Key_Tab)}) {
        // The shortcut belongs to the window, so it works wherever the focus is within it. turn
        // changes the page through the tab widget, so the same currentChanged handler runs as for
        // a click on a tab.
        auto *s = new QShortcut(key, this);
        connect(s, &QShortcut::activated, this, [turn] { turn(1); });
    }
    for (const QKeySequence &key :
         {QKeySequence(Qt::CTRL | Qt::Key_PageUp), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab)}) {
        // With Shift held, Qt reports the Tab key as Key_Backtab, so the backward sequence is
        // built from that key; Key_Tab with Shift would not match.
        auto *s = new QShortcut(key, this);
        connect(s, &QShortcut::activated, this, [turn] { turn(-1); });
    }
}

// Creates the menu bar and its actions without connecting them; wireHandlers does that later. Many
// of the actions stand for a button on a page and are wired to press it. buildGrid appends further
// actions to MenuAction.
void TForm1::buildMenu()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MenuMain"));
    FileMenu = bar->addMenu(QStringLiteral("&File"));
    FileMenu->setObjectName(QStringLiteral("FileMenu"));
    MenuBackup = FileMenu->addAction(QStringLiteral("&Copy SQLite "));
    MenuBackup->setObjectName(QStringLiteral("MenuBackup"));
    MenuItemFileExit = FileMenu->addAction(QStringLiteral("E&xit"));
    MenuItemFileExit->setObjectName(QStringLiteral("MenuItemFileExit"));
    MenuItemFileExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    MenuAction = bar->addMenu(QStringLiteral("&Actions"));
    MenuAction->setObjectName(QStringLiteral("MenuAction"));
    menuSearch = MenuAction->addAction(QStringLiteral("&Search Source files"));
    menuSearch->setObjectName(QStringLiteral("menuSearch"));
    menuSearch->setStatusTip(QStringLiteral("Search Source files"));
    // When two enabled actions of a window share a key, Qt reports the key as ambiguous and
    // triggers neither. A new shortcut has to avoid the ones set here and also those of buildGrid
    // and buildPageKeys.
    menuSearch->setShortcut(QKeySequence(Qt::Key_F5));
    // Every command of the pages is here too, with its shortcut, so that
    // the keyboard and the menu reach what the buttons do.
    const auto addAction = [this](const char *name, const QString &text, const QKeySequence &key = {}) {
        // The default key is an empty sequence, which leaves the action without a shortcut. The
        // name passed in is that of the member, so that the action can be found by it.
        QAction *a = MenuAction->addAction(text);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(key);
        return a;
    };
    menuPatterns = addAction("menuPatterns", QStringLiteral("Source file n&ames..."));
    menuRebuild = addAction("menuRebuild", QStringLiteral("&Rebuild Database"), QKeySequence(Qt::CTRL | Qt::Key_R));
    menuConnect = addAction("menuConnect", QStringLiteral("C&onnect"));
    menuDisconnect = addAction("menuDisconnect", QStringLiteral("&Disconnect"));
    MenuAction->addSeparator();
    menuDuplCpy = addAction("menuDuplCpy", QStringLiteral("D&uplicate copybooks"));
    menuNotUsed = addAction("menuNotUsed", QStringLiteral("Copybooks &not used"));
    menuLineCounter = addAction("menuLineCounter", QStringLiteral("Code &line counter"));
    menuPrint = addAction("menuPrint", QStringLiteral("Pr&int"), QKeySequence(Qt::CTRL | Qt::Key_P));
    MenuAction->addSeparator();
    menuMissingCpy = addAction("menuMissingCpy", QStringLiteral("&Missing copybooks"));
    menuMissingPgm = addAction("menuMissingPgm", QStringLiteral("Missing pro&grams"));
    MenuAction->addSeparator();
    menuProblems = addAction("menuProblems", QStringLiteral("Pro&blems of the last rebuild..."));
    Help1 = bar->addMenu(QStringLiteral("&Help"));
    Help1->setObjectName(QStringLiteral("Help1"));
    menuUserGuide = Help1->addAction(QStringLiteral("&User guide"));
    menuUserGuide->setObjectName(QStringLiteral("menuUserGuide"));
    menuUserGuide->setShortcut(QKeySequence(Qt::Key_F1));
    About1 = Help1->addAction(QStringLiteral("&About"));
    About1->setObjectName(QStringLiteral("About1"));
}

// Connects the controls to their handlers. It uses the pointers set by buildUi and so has to run
// after it, and once only, since a second run would connect each handler twice. Calls into
// m_settings and m_dependencies sit in lambdas, which look at those members when the signal comes
// and not here.
void TForm1::wireHandlers()
{
    connect(btnFind, &QPushButton::clicked, this, &TForm1::btnFindClick);
    connect(menuSearch, &QAction::triggered, this, &TForm1::menuSearchClick);
    connect(btnAnalyze, &QPushButton::clicked, this, &TForm1::btnAnalyzeClick);
    connect(btnConnect, &QPushButton::clicked, this, &TForm1::btnConnectClick);
    // Each change goes to the connection object at once, also when code sets the value, since
    // valueChanged does not tell the two apart.
    connect(spnStatementTimeout, &QSpinBox::valueChanged, this,
            [this](int seconds) { ZConnection1.setStatementTimeout(seconds); });
    connect(btnDisconnect, &QPushButton::clicked, this, &TForm1::btnDisconnectClick);
    connect(MenuBackup, &QAction::triggered, this, &TForm1::MenuBackupClick);
    connect(MenuItemFileExit, &QAction::triggered, this, &TForm1::MenuItemFileExitClick);
    connect(About1, &QAction::triggered, this, &TForm1::About1Click);
    connect(menuUserGuide, &QAction::triggered, this, &TForm1::UserGuideClick);
    // The menu command shows the Settings page and presses its button, so menu and button take the
    // same path and the button's own checks apply to both.
    connect(menuRebuild, &QAction::triggered, this, [this] { runOnPage(0, btnAnalyze); });
    connect(btnPatterns, &QPushButton::clicked, this, [this] { m_settings->btnPatternsClick(); });
    connect(menuPatterns, &QAction::triggered, this, [this] { runOnPage(0, btnPatterns); });
    connect(menuConnect, &QAction::triggered, this, [this] { runOnPage(0, btnConnect); });
    connect(menuDisconnect, &QAction::triggered, this, [this] { runOnPage(0, btnDisconnect); });
    connect(menuDuplCpy, &QAction::triggered, this, [this] { runOnPage(1, btnDuplCpy); });
    connect(menuNotUsed, &QAction::triggered, this, [this] { runOnPage(1, btnNotUsed); });
    connect(menuLineCounter, &QAction::triggered, this, [this] { runOnPage(1, Button1); });
    // Printing prints what the grid shows: the page stays as it is.
    connect(menuPrint, &QAction::triggered, this, [this] { runOnPage(-1, btnPrint); });
    connect(menuMissingCpy, &QAction::triggered, this, [this] { runOnPage(2, btnMissingCpy); });
    connect(menuMissingPgm, &QAction::triggered, this, [this] { runOnPage(2, btnMissingPgm); });
    connect(menuProblems, &QAction::triggered, this, &TForm1::menuProblemsClick);
    connect(btnCancel, &QPushButton::clicked, this, &TForm1::btnCancelClick);
    // Here the AnalyzePage object itself is the receiver, so m_analyze has to be set before this
    // method runs. Qt drops the connection when that object is destroyed.
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionResized, m_analyze.get(),
            &AnalyzePage::gridSectionResized);
    // This signal also comes when code selects a protocol, so setting the combo adjusts the page
    // without a separate call.
    connect(cbxProtocol, &QComboBox::currentIndexChanged, this, &TForm1::cbxProtocolChange);
    // For pages 1 and 2 the page's own show step runs first; page 0 has none and goes straight to
    // PageControl1Change. Clicks, the page keys and setCurrentIndex all arrive here.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        // The page shows first, then the change is judged.
        if (index == 1)
            TabSheet2Show();
        else if (index == 2)
            TabSheet3Show();
        PageControl1Change();
    });
    // editTextChanged comes for typing and for picking an entry alike, since both change the text,
    // so one handler per combo is enough.
    connect(ComboPco, &QComboBox::editTextChanged, this, &TForm1::ComboPcoChange);
    connect(ComboCpy, &QComboBox::editTextChanged, this, &TForm1::ComboCpyChange);
    connect(ComboPSub, &QComboBox::editTextChanged, this, &TForm1::ComboPSubChange);
    connect(ComboSub, &QComboBox::editTextChanged, this, &TForm1::ComboSubChange);
    // clicked comes from the user alone, whereas toggled would also come from setChecked. Code can
    // thus set the box without running the view again; chkAllCalls below is wired the same way.
    connect(chkAnalyzeAllCalls, &QCheckBox::clicked, this, &TForm1::chkAnalyzeAllCallsClick);
    connect(btnNotUsed, &QPushButton::clicked, this, &TForm1::btnNotUsedClick);
    connect(btnDuplCpy, &QPushButton::clicked, this, &TForm1::btnDuplCpyClick);
    connect(btnPrint, &QPushButton::clicked, this, &TForm1::btnPrintClick);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(ComboDepCpy, &QComboBox::editTextChanged, this, &TForm1::ComboDepCpyChange);
    connect(ComboDepPco, &QComboBox::editTextChanged, this, &TForm1::ComboDepPcoChange);
    connect(ComboDepSub, &QComboBox::editTextChanged, this, &TForm1::ComboDepSubChange);
    connect(btnMissingCpy, &QPushButton::clicked, this, &TForm1::btnMissingCpyClick);
    connect(btnMissingPgm, &QPushButton::clicked, this, &TForm1::btnMissingPgmClick);
    connect(chkAllCalls, &QCheckBox::clicked, this, &TForm1::chkAllCallsClick);
    connect(btnUnresolved, &QPushButton::clicked, this, &TForm1::btnUnresolvedClick);
    // The lambda has no argument for the text, so the handler has to read the combo itself.
    connect(ComboDepStart, &QComboBox::editTextChanged, this, [this] { m_dependencies->ComboDepStartChange(); });
    connect(ComboDepJob, &QComboBox::editTextChanged, this, [this] { m_dependencies->ComboDepJobChange(); });
    connect(ComboDepUse, &QComboBox::editTextChanged, this, [this] { m_dependencies->ComboDepUseChange(); });
    connect(btnEntryPoints, &QPushButton::clicked, this, [this] { m_dependencies->btnEntryPointsClick(); });
    connect(btnUnreachable, &QPushButton::clicked, this, [this] { m_dependencies->btnUnreachableClick(); });
    connect(btnCrud, &QPushButton::clicked, this, [this] { m_dependencies->btnCrudClick(); });
    connect(btnIgnoreDefaults, &QPushButton::clicked, this, &TForm1::btnIgnoreDefaultsClick);
    // This signal comes on Enter or when the box loses the focus, not at each key, so a half-typed
    // pattern is not taken for the list.
    connect(edtIgnore, &QLineEdit::editingFinished, this, &TForm1::edtIgnoreExit);
    connect(GraphDeps, &GraphView::nodeClicked, this, &TForm1::GraphDepsNodeClick);
    // The signal also carries the column, which the lambda drops: activating a row means the same
    // in each column.
    connect(TreeDeps, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) { TreeDepsActivate(item); });
    // Zooming changes just how the drawing is displayed, so these three buttons go straight to the
    // view without a handler in the window.
    connect(btnZoomIn, &QPushButton::clicked, GraphDeps, &GraphView::zoomIn);
    connect(btnZoomOut, &QPushButton::clicked, GraphDeps, &GraphView::zoomOut);
    connect(btnZoomFit, &QPushButton::clicked, GraphDeps, &GraphView::zoomToFit);
    connect(btnCopyDot, &QPushButton::clicked, this, &TForm1::btnCopyDotClick);
    connect(btnSaveDot, &QPushButton::clicked, this, &TForm1::btnSaveDotClick);
    connect(btnSaveMermaid, &QPushButton::clicked, this, &TForm1::btnSaveMermaidClick);
    // The three drawing actions are made here and belong to GraphDeps, so they exist only once
    // this method has run.
    actSaveDrawingPng = new QAction(QStringLiteral("Save as &PNG..."), GraphDeps);
    actSaveDrawingPng->setObjectName(QStringLiteral("actSaveDrawingPng"));
    actSaveDrawingSvg = new QAction(QStringLiteral("Save as S&VG..."), GraphDeps);
    actSaveDrawingSvg->setObjectName(QStringLiteral("actSaveDrawingSvg"));
    actPrintDrawing = new QAction(QStringLiteral("P&rint..."), GraphDeps);
    actPrintDrawing->setObjectName(QStringLiteral("actPrintDrawing"));
    GraphDeps->addAction(actSaveDrawingPng);
    GraphDeps->addAction(actSaveDrawingSvg);
    GraphDeps->addAction(actPrintDrawing);
    // With this policy the view builds its context menu from the actions added above, in the order
    // in which they were added, so no QMenu is needed.
    GraphDeps->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(actSaveDrawingPng, &QAction::triggered, this, &TForm1::actSaveDrawingPngClick);
    connect(actSaveDrawingSvg, &QAction::triggered, this, &TForm1::actSaveDrawingSvgClick);
    connect(actPrintDrawing, &QAction::triggered, this, &TForm1::actPrintDrawingClick);
}

// ---------------------------------------------------------------- helpers

void TForm1::setStatus(const QString &text)
{
    // Compares with what the bar shows at the moment. A repeated text causes no repaint, while a
    // text that a menu's status tip has pushed out is shown again. Without a time limit the
    // message stays until another replaces it.
    if (StatusBar1->currentMessage() != text)
        StatusBar1->showMessage(text);
}

// Keeps at most one override cursor of its own on Qt's stack, so calls do not nest: after two
// calls for a wait cursor, a single Default brings back the normal one. m_cursor records the last
// request for screenCursor().
void TForm1::setScreenCursor(ScreenCursor c)
{
    m_cursor = c;
    if (c == ScreenCursor::Default) {
        // restoreOverrideCursor removes one entry, so the loop runs until the stack is empty. This
        // also clears overrides that other code has set.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        return;
    }
    // Waiting for the database shows the busy cursor, an arrow with a wait sign; any other wait
    // shows the plain wait cursor.
    const QCursor cursor(c == ScreenCursor::SQLWait ? Qt::BusyCursor : Qt::WaitCursor);
    // Changing replaces the top entry; setting it again would push a second one.
    if (QApplication::overrideCursor())
        QApplication::changeOverrideCursor(cursor);
    else
        QApplication::setOverrideCursor(cursor);
}

// Switches the window between normal work and a running rebuild. The Cancel button gets the
// opposite state of everything else, so exactly one side can be used at a time.
void TForm1::setCommandsEnabled(bool enabled)
{
    // Disabling the pages and the menu bar keeps every command (buttons,
    // lists, the page change, the protocol list, the menu) out of reach
    // while the rebuild holds the shared query; each control keeps its own
    // enabled state for afterwards.
    PageControl1->setEnabled(enabled);
    menuBar()->setEnabled(enabled);
    // The actions are disabled one by one as well, because a disabled action does not answer its
    // shortcut either, such as F5 or Ctrl+Q. MenuBackup and MenuItemFileExit are in the File menu,
    // which the loop below does not cover.
    for (QAction *a : {MenuBackup, MenuItemFileExit, menuSearch, About1})
        a->setEnabled(enabled);
    // Reads the menus' current contents, so actions that buildGrid appended are included without
    // being named here. Enabling reaches each of them alike; an action that is to stay off has to
    // be disabled again after this call.
    for (QAction *a : MenuAction->actions() + Help1->actions())
        a->setEnabled(enabled);
    btnCancel->setEnabled(!enabled);
}

// Completes the grid that buildAnalyzePage placed: selection, header, the commands on its rows and
// their menus. It runs after buildMenu, because its commands are appended to MenuAction, and it
// makes its own connections instead of leaving them to wireHandlers.
void TForm1::buildGrid()
{
    GridProxy->setObjectName(QStringLiteral("GridProxy"));
    // Tab leaves the grid for the next control, as in any form; the arrow
    // keys move within it. The filter comes before the grid it narrows.
    DBGrid1->setTabKeyNavigation(false);
    QWidget::setTabOrder(edtFilter, DBGrid1);
    // Replaces the single selection set in buildAnalyzePage, so that Ctrl and Shift can pick
    // several rows for copying.
    DBGrid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The grid then reports a right click by a signal instead of handling it, and the connection
    // below opens GridMenu.
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView *header = DBGrid1->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // Section -1 stands for no column, so no sort arrow shows. It is set before
    // sortIndicatorChanged is connected below and therefore does not start a sort.
    header->setSortIndicator(-1, Qt::AscendingOrder); // the view's own order

    actCopy = new QAction(QStringLiteral("&Copy"), this);
    actCopy->setObjectName(QStringLiteral("actCopy"));
    actCopy->setShortcut(QKeySequence::Copy);
    // Ctrl+C copies the grid's rows only while the grid has the focus;
    // elsewhere it stays the fields' own copy.
    actCopy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // A shortcut limited to a widget and its children needs that widget among the action's owners;
    // being in a menu would not make Ctrl+C work in the grid.
    DBGrid1->addAction(actCopy);
    actExportCsv = new QAction(QStringLiteral("&Export CSV..."), this);
    actExportCsv->setObjectName(QStringLiteral("actExportCsv"));
    actExportCsv->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    actExportJson = new QAction(QStringLiteral("Export &JSON..."), this);
    actExportJson->setObjectName(QStringLiteral("actExportJson"));
    actFilter = new QAction(QStringLiteral("&Filter"), this);
    actFilter->setObjectName(QStringLiteral("actFilter"));
    actFilter->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    actShowPaths = new QAction(QStringLiteral("Show &Path column"), this);
    actShowPaths->setObjectName(QStringLiteral("actShowPaths"));
    // A checkable action flips its mark before it emits triggered, so the handler can read the new
    // state from isChecked.
    actShowPaths->setCheckable(true);
    actPrintPreview = new QAction(QStringLiteral("Print Pre&view..."), this);
    actPrintPreview->setObjectName(QStringLiteral("actPrintPreview"));

    MenuAction->addSeparator();
    // The order of this list is the order in the menu. The context menu below reuses the same
    // objects, so text, shortcut and check mark cannot differ between the two.
    for (QAction *a : {actFilter, actCopy, actExportCsv, actExportJson, actShowPaths, actPrintPreview})
        MenuAction->addAction(a);

    // The menu is a child of the grid and is deleted with it.
    GridMenu = new QMenu(DBGrid1);
    GridMenu->setObjectName(QStringLiteral("GridMenu"));
    GridMenu->addAction(actCopy);
    GridMenu->addSeparator();
    GridMenu->addAction(actExportCsv);
    GridMenu->addAction(actExportJson);
    GridMenu->addSeparator();
    GridMenu->addAction(actShowPaths);
    GridMenu->addAction(actPrintPreview);

    // popup returns at once, unlike exec, and the chosen action reports through its own triggered
    // signal. The position is relative to the viewport, hence the mapping through it.
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { GridMenu->popup(DBGrid1->viewport()->mapToGlobal(at)); });
    // A click on a header moves the sort arrow, and this signal then starts the sort. Code that
    // resets the arrow without wanting a sort has to block the header's signals.
    connect(header, &QHeaderView::sortIndicatorChanged, this, &TForm1::DBGrid1SortChange);
    connect(DBGrid1, &QAbstractItemView::activated, this, &TForm1::DBGrid1Activate);
    // textChanged also comes when code or the clear button changes the text, so the filter follows
    // the box in those cases too.
    connect(edtFilter, &QLineEdit::textChanged, this, &TForm1::edtFilterChange);
    connect(actCopy, &QAction::triggered, this, &TForm1::actCopyClick);
    connect(actExportCsv, &QAction::triggered, this, &TForm1::actExportCsvClick);
    connect(actExportJson, &QAction::triggered, this, &TForm1::actExportJsonClick);
    connect(actFilter, &QAction::triggered, this, &TForm1::actFilterClick);
    connect(actShowPaths, &QAction::triggered, this, &TForm1::actShowPathsClick);
    connect(actPrintPreview, &QAction::triggered, this, &TForm1::actPrintPreviewClick);
}
