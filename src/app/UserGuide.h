#pragma once
#include <QDialog>

class QTextBrowser;

// Help > User guide: the guide shipped inside the program (a resource
// written in Markdown), so that it is there without a network or an
// installed documentation folder.
class UserGuide : public QDialog {
    Q_OBJECT
public:
    explicit UserGuide(QWidget *parent = nullptr);
    QTextBrowser *Browser;
    // The guide's Markdown as shipped; empty if the resource is missing.
    static QString markdown();
};
