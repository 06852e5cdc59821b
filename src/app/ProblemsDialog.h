#pragma once
#include <QDialog>

#include "reports/Problems.h"

class QLabel;
class QPushButton;
class QTableWidget;
class UserDialogs;

// The files and names a rebuild passed over, as a table: program, file,
// line, message, name. Copy puts them on the clipboard tab-separated with
// their headings; Save... writes CSV, or aligned text for a name ending in
// .txt.
class ProblemsDialog : public QDialog {
    Q_OBJECT
public:
    ProblemsDialog(const trellant::ProblemList &problems, UserDialogs &dialogs, QWidget *parent = nullptr);

    QTableWidget *TableProblems;
    QLabel *lblProblems;
    QPushButton *btnCopy;
    QPushButton *btnSave;
    QPushButton *btnClose;

    void copyClick();
    void saveClick();

private:
    const trellant::ProblemList &m_problems;
    UserDialogs &m_dialogs;
};
