#pragma once
#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

// The About dialog: product, notice and contact, filled anew each time it
// is opened.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);

    QFrame *Panel1;
    QLabel *ProgramIcon;
    QLabel *ProductName;
    QLabel *Version;
    QLabel *Copyright;
    QLabel *Comments;
    QLabel *Email;
    QPushButton *OKButton;
};
