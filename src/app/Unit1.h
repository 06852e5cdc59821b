#pragma once
#include <QMainWindow>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/WindowServices.h"
#include "db/Database.h"
#include "rebuild/Elapsed.h"
#include "rebuild/Pipeline.h"
#include "reports/Dependencies.h"
#include "reports/GridFilterModel.h"
#include "reports/PrintLayout.h"
#include "reports/Problems.h"
#include "reports/ResultModel.h"
#include "reports/Views.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QModelIndex;
class QPrinter;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

class AnalyzePage;
class DependenciesPage;
class SettingsPage;
class DirectoryEdit;
class GraphView;
class ProtocolCombo;
class ProblemsDialog;
class SourceViewer;
class TAboutBox;
class UserDialogs;

// The main window: the Settings page (search, connect, rebuild), the
// Analyze page (cross-reference views, hygiene reports, line counts,
// printing) and the Dependencies page (impact of a copybook, call trees,
// callers, what is referenced but missing, as a tree and as a drawing).
// Handlers read the controls, call the core libraries and show the results;
// errors from the core end the handler and are shown in a message box, and
// the window stays usable.
class TForm1 : public QMainWindow, private WindowServices {
    Q_OBJECT

public:
    // `dialogs` answers every question the window asks; nullptr gives the
    // real Qt dialogs. The window runs its start-up steps here.
    explicit TForm1(UserDialogs *dialogs = nullptr, QWidget *parent = nullptr);
    ~TForm1() override;

    void setAboutBox(TAboutBox *box) { AboutBox = box; }

    using ScreenCursor = trellant::WaitCursor;
    ScreenCursor screenCursor() const { return m_cursor; }
    bool isConnected() const;
    int programCount() const;
    bool isBusy() const override;
    // What a termination request does during a rebuild: the rebuild stops
    // at the next row or file without a question, the database stays marked
    // unfinished, and the window closes (saving its settings) once it has.
    void stopRebuildAndClose();
    trellant::Database &connection() override { return ZConnection1; }
    const trellant::ResultModel &currentView() const { return *DataSource1; }
    // Whether every name list of the Analyze page has been read whole.
    bool nameListsComplete() const;
    QString settingsFilePath() const override;
    QString GetDataFolder() const override;
    // How often the dependency graph was read from the database: once per
    // connection and once after each rebuild, however many questions the
    // Dependencies page asks.
    int dependencyGraphLoads() const;
    // The drawing the Dependencies page shows (no nodes: none).
    const trellant::deps::Graph &dependencyPicture() const;
    // What the last rebuild passed over (files not found or unreadable,
    // names too long), as the problems list shows it.
    const trellant::ProblemList &rebuildProblems() const;
    // The grid's sort and filter over the current view.
    const trellant::GridFilterModel &gridView() const { return *GridProxy; }
    // What a printout and an export call the current view.
    QString currentViewTitle() const;
    // The source viewer a row was last followed to (nullptr: none yet).
    SourceViewer *sourceViewer() const;

    // Controls, named as in the window's design.
    QTabWidget *PageControl1;
    QWidget *TabSheet1;
    QWidget *TabSheet2;
    QWidget *TabSheet3;
    QStatusBar *StatusBar1;
    // Beside the status line while the connected database holds an
    // unfinished rebuild; hidden otherwise.
    QLabel *lblRebuildState;
    // The rebuild's phase and files done; shown while a rebuild runs.
    QProgressBar *ProgressBar1;
    // Stops a running rebuild between two files; enabled only then.
    QPushButton *btnCancel;

    QLabel *Label11;
    DirectoryEdit *DirectoryEdit1;
    QPushButton *btnFind;
    QPushButton *btnAnalyze;
    QCheckBox *chkLines;
    QLabel *LblCount;
    QListWidget *ListBox1;
    QLabel *lblCopys;
    QListWidget *ListBox2;
    QLabel *lblKinds;
    QComboBox *cbxKinds;
    QListWidget *ListBox3;
    QPushButton *btnPatterns;
    QLabel *Label12;
    QLabel *Label13;
    QLabel *Label14;
    QLabel *lblProtocol;
    ProtocolCombo *cbxProtocol;
    QLabel *lblHostName;
    QLineEdit *edtHostName;
    QLabel *lblDatabase;
    QLineEdit *edtDatabase;
    QLabel *lblUserName;
    QLineEdit *edtUserName;
    QLabel *lblPassword;
    QLineEdit *edtPassword;
    QLabel *lblStatementTimeout;
    QSpinBox *spnStatementTimeout;
    QPushButton *btnConnect;
    QPushButton *btnDisconnect;
    QCheckBox *chkAuto;
    // The SQLite file the SQLite protocol connects to.
    QLabel *lblSqliteFile;

    QLabel *Label10, *Label1, *Label3, *Label2, *Label4;
    QComboBox *ComboPco;
    QComboBox *ComboCpy;
    QLabel *Label9, *Label5, *Label6, *Label7, *Label8;
    QComboBox *ComboPSub;
    QComboBox *ComboSub;
    // The two call views over every call the statement-level reading found
    // (checked once the database has them), or the line rules' CALL rows.
    QCheckBox *chkAnalyzeAllCalls;
    // What the grid shows: the current view's title.
    QLabel *lblViewTitle;
    QTableView *DBGrid1;
    trellant::GridFilterModel *GridProxy;
    QLabel *lblFilter;
    QLineEdit *edtFilter;
    QLabel *lblRows; // "N rows": the rows the filter leaves
    QMenu *GridMenu; // the grid's context menu
    QPushButton *btnDuplCpy;
    QPushButton *btnNotUsed;
    QPushButton *btnPrint;
    QLabel *Label16, *Label15, *Label17;
    QLabel *lblTotP, *lblCodeP, *lblCommentP, *lblBlankP;
    QLabel *lblTotC, *lblCodeC, *lblCommentC, *lblBlankC;
    QLabel *lblTotA, *lblCodeA, *lblCommentA, *lblBlankA;
    QPushButton *Button1;

    QLabel *Label18, *Label19, *Label20;
    QComboBox *ComboDepCpy; // impact of a copybook
    QComboBox *ComboDepPco; // call tree of a program
    QComboBox *ComboDepSub; // callers of a subprogram
    QLabel *lblDepStart, *lblDepJob, *lblDepUse;
    QComboBox *ComboDepStart; // what starts a program
    QComboBox *ComboDepJob; // the steps of a job
    QComboBox *ComboDepUse; // the users of a resource or data set
    QPushButton *btnEntryPoints, *btnUnreachable, *btnCrud;
    QPushButton *btnMissingCpy;
    QPushButton *btnMissingPgm;
    // The line rules' references (unchecked, as always) or every call and
    // include the statement-level reading found.
    QCheckBox *chkAllCalls;
    QPushButton *btnUnresolved;
    QLabel *lblIgnore;
    QLineEdit *edtIgnore;
    QPushButton *btnIgnoreDefaults;
    QTreeWidget *TreeDeps;
    QLabel *lblDepTitle;
    GraphView *GraphDeps;
    QPushButton *btnZoomOut, *btnZoomIn, *btnZoomFit;
    QPushButton *btnCopyDot;
    QPushButton *btnSaveDot;
    QPushButton *btnSaveMermaid;
    // The drawing's context menu: the picture as a PNG file, and printed.
    QAction *actSaveDrawingPng;
    QAction *actSaveDrawingSvg;
    QAction *actPrintDrawing;

    QMenu *FileMenu;
    QAction *MenuBackup;
    QAction *MenuItemFileExit;
    QMenu *MenuAction;
    QAction *menuSearch;
    QAction *menuRebuild;
    QAction *menuPatterns;
    QAction *menuConnect;
    QAction *menuDisconnect;
    QAction *menuDuplCpy;
    QAction *menuNotUsed;
    QAction *menuLineCounter;
    QAction *menuPrint;
    QAction *menuMissingCpy;
    QAction *menuMissingPgm;
    QAction *menuProblems;
    QAction *actCopy; // Ctrl+C in the grid: the selected rows as tab-separated text
    QAction *actExportCsv; // Ctrl+E
    QAction *actExportJson;
    QAction *actFilter; // Ctrl+F: to the filter box
    QAction *actShowPaths; // the Path column
    QAction *actPrintPreview;
    QMenu *Help1;
    QAction *menuUserGuide;
    QAction *About1;

    QList<QPixmap> ImageList1;

public slots:
    void btnFindClick();
    void menuSearchClick();
    void btnAnalyzeClick();
    void btnConnectClick();
    void btnDisconnectClick();
    void MenuBackupClick();
    void MenuItemFileExitClick();
    void About1Click();
    void cbxProtocolChange();
    void PageControl1Change();
    void TabSheet2Show();
    void ComboPcoChange();
    void ComboCpyChange();
    void ComboPSubChange();
    void ComboSubChange();
    void btnNotUsedClick();
    void btnDuplCpyClick();
    void btnPrintClick();
    void Button1Click();
    void TabSheet3Show();
    void ComboDepCpyChange();
    void ComboDepPcoChange();
    void ComboDepSubChange();
    void btnMissingCpyClick();
    void btnMissingPgmClick();
    void chkAllCallsClick();
    void chkAnalyzeAllCallsClick();
    void btnUnresolvedClick();
    void btnIgnoreDefaultsClick();
    void edtIgnoreExit();
    void GraphDepsNodeClick(int index);
    void TreeDepsActivate(QTreeWidgetItem *item);
    void btnCopyDotClick();
    void btnSaveDotClick();
    void btnSaveMermaidClick();
    void actSaveDrawingPngClick();
    void actSaveDrawingSvgClick();
    void actPrintDrawingClick();
    void btnCancelClick();
    void menuProblemsClick();
    void UserGuideClick();

    void edtFilterChange();
    void DBGrid1SortChange(int column, Qt::SortOrder order);
    void DBGrid1Activate(const QModelIndex &index);
    void actCopyClick();
    void actExportCsvClick();
    void actExportJsonClick();
    void actFilterClick();
    void actShowPathsClick();
    void actPrintPreviewClick();

signals:
    // While a rebuild runs: once as a phase starts and after each file.
    void rebuildProgress(int phase, qint64 done, qint64 total);

public:
    // Owner drawing of one protocol item: picture at (left + 2, top + 1),
    // text from left + item height + 2, vertically centred.
    void cbxProtocolDrawItem(QPainter &canvas, int Index, const QRect &ARect, bool selected, const QPalette &palette);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildUi();
    void buildSettingsPage();
    void buildAnalyzePage();
    void buildDependenciesPage();
    void buildMenu();
    void wireHandlers();
    void buildGrid();
    void buildPageKeys();

    void FormCreate();
    void FormShow();
    void FormDestroy();

    void LoadSettings();
    void LoadConnectionSettings();
    void SaveSettings();
    // The window's size and place and the grid's column widths, kept in
    // the settings file's [Window] section.
    void LoadWindowSettings();
    void SaveWindowSettings();
    // Runs `handler` as if its button on the Analyze (1) or Dependencies
    // (2) page was pressed: that page is shown first.
    void runOnPage(int page, QPushButton *button);

    // What the pages share (WindowServices).
    UserDialogs &dialogs() override { return *m_dialogs; }
    QWidget *dialogParent() override { return this; }
    void forgetDependencyGraph() override;
    bool forgetWhatAnotherRebuildReplaced() override;
    void readFromOneRebuild(const std::function<void()> &read) override;
    std::shared_ptr<const trellant::grid::SourceFiles> sourceFiles() override;
    std::shared_ptr<const trellant::grid::SourceFiles> heldSourceFiles() const override;
    int showInGrid(trellant::ResultSet rows, const QString &title) override;
    // Answers one of the three questions into the tree and the drawing; an
    // empty name clears both.
    void ShowDependencies(trellant::deps::Report report, const QString &name);
    void setStatus(const QString &text) override;
    void setScreenCursor(ScreenCursor c) override;
    // Shows a busy cursor for its lifetime and the default one afterwards,
    // also when the work in between fails.
    class CursorScope;
    void setCommandsEnabled(bool enabled) override;
    QString statusText() const override;
    void closeWindow() override;

    // Runs a handler body; an error ends it and is shown in a message box.
    template <class F>
    void guarded(F &&body);
    // The same for handlers written outside Unit1.cpp.
    void runGuarded(const std::function<void()> &body) override;

    UserDialogs *m_dialogs;
    std::unique_ptr<UserDialogs> m_ownDialogs;
    TAboutBox *AboutBox = nullptr;

    trellant::Database ZConnection1;
    trellant::ResultModel *DataSource1;
    std::unique_ptr<AnalyzePage> m_analyze;

    bool m_shownOnce = false;

    std::unique_ptr<DependenciesPage> m_dependencies;
    std::unique_ptr<SettingsPage> m_settings;
    // The rebuild the graph and the source files were read from.
    QString m_readStamp;
    // [Dependencies] Ignore as read at start; nullopt when the file had none.
    std::optional<QString> m_ignoreLoaded;
    ScreenCursor m_cursor = ScreenCursor::Default;

    QString m_geometryLoaded; // [Window] as read at start
    QString m_columnsLoaded;
    int m_statementTimeoutLoaded = 0; // as read from the file: saved only when changed
    QRect m_shownRect; // the window's geometry when it first showed
};
