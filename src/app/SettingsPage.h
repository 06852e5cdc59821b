#pragma once
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include "rebuild/Elapsed.h"
#include "reports/Problems.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QWidget;

class AnalyzePage;
class DirectoryEdit;
class ProtocolCombo;
class WindowServices;

namespace trellant {
class ResultModel;
}

// The Settings page: the search for sources, the connection and the
// rebuild with its progress, cancel and problems list. It owns what the
// search found, whether the window is connected, and the running rebuild.
class SettingsPage : public QObject {
    Q_OBJECT

public:
    // The page's controls, built by the window's layout.
    struct Controls {
        QTabWidget *PageControl1;
        QWidget *TabSheet1;
        QLabel *lblRebuildState;
        QProgressBar *ProgressBar1;
        QPushButton *btnCancel;
        DirectoryEdit *DirectoryEdit1;
        QPushButton *btnFind;
        QPushButton *btnAnalyze;
        QCheckBox *chkLines;
        QLabel *LblCount;
        QListWidget *ListBox1;
        QLabel *lblCopys;
        QListWidget *ListBox2;
        // The other kinds of source (jobs, procedures, ...): the combo picks
        // the kind ListBox3 shows, each item with its count.
        QLabel *lblKinds;
        QComboBox *cbxKinds;
        QListWidget *ListBox3;
        QPushButton *btnPatterns;
        ProtocolCombo *cbxProtocol;
        QLineEdit *edtHostName, *edtDatabase, *edtUserName, *edtPassword;
        QLabel *lblHostName, *lblDatabase, *lblUserName, *lblPassword;
        QSpinBox *spnStatementTimeout;
        QLabel *lblStatementTimeout;
        QLabel *lblSqliteFile;
    };

    // The rebuild empties the Analyze page's grid and lists and sets its
    // call choice afterwards; `model` is the grid's.
    SettingsPage(WindowServices &window, AnalyzePage &analyze, trellant::ResultModel &model, const Controls &controls,
                 QObject *parent = nullptr);

    bool isConnected() const { return IsConnected; }
    int programCount() const { return ProgramCount; }
    bool isBusy() const { return m_busy; }
    const trellant::ProblemList &rebuildProblems() const { return m_problems; }
    // What the window's close does during a rebuild: asks whether to cancel
    // it, and closes once it has stopped. False while a rebuild runs.
    bool closeRequested();
    void stopRebuildAndClose();

    void btnFindClick();
    void menuSearchClick();
    void btnAnalyzeClick();
    void btnConnectClick();
    void btnDisconnectClick();
    void MenuBackupClick();
    void btnCancelClick();
    void menuProblemsClick();
    // Edits the file-name patterns of each kind ([Sources] of the settings
    // file), and searches again with them when a folder was searched.
    void btnPatternsClick();
    // Shows the files of the kind the combo picks in ListBox3.
    void cbxKindsChange();

    void OpenDatabase();
    void DisconnectDatabase();
    // Host, database, user and password mean nothing to SQLite.
    void updateConnectionFields();
    // Reads the rebuild record of the connected database into
    // lblRebuildState; `announce` also tells the user in a message box.
    void ShowRebuildState(bool announce);
    void setRebuildStateIncomplete(const QString &detail);
    void setAnalyzeEnabled(bool enabled);

signals:
    // While a rebuild runs: once as a phase starts and after each file.
    void rebuildProgress(int phase, qint64 done, qint64 total);

private:
    void SearchSources();
    void ConnectDatabase();
    void ShowProblems();
    // Connects again after File > Copy SQLite closed the file.
    void reopenAfterCopy();
    // The search's lists must belong to the folder now in the field, and a
    // rebuild from nothing must not empty a filled database unasked.
    bool confirmRebuildLists();

    WindowServices &m_window;
    AnalyzePage &m_analyze;
    trellant::ResultModel &m_model;
    Controls m_ui;
    trellant::ElapsedClock m_clock;

    int ProgramCount = 0;
    QString m_searchedDir; // the folder the lists were found in
    // What the search found of the kinds other than programs and
    // copybooks, which ListBox1 and ListBox2 hold: kind -> paths as found.
    QHash<QString, QStringList> m_otherKinds;
    bool IsConnected = false;
    bool m_busy = false;
    trellant::ProblemList m_problems;
    bool m_cancelRequested = false;
    bool m_closeAfterRebuild = false;
};
