#pragma once
#include <QString>

#include <functional>
#include <optional>

class QDialog;
class QPrinter;
class QWidget;

// Every question the window asks the user goes through here, so that tests
// can answer without timers and the real program uses Qt's dialogs.
class UserDialogs {
public:
    virtual ~UserDialogs() = default;
    // A modal box with the error icon and an OK button.
    virtual void error(QWidget *parent, const QString &text) = 0;
    // An error box whose Details section holds `details` (a statement, a
    // driver's words), shown only when the user asks for it.
    virtual void errorWithDetails(QWidget *parent, const QString &text, const QString &details) = 0;
    // A modal box with the information icon and an OK button.
    virtual void information(QWidget *parent, const QString &text) = 0;
    // A plain modal message.
    virtual void message(QWidget *parent, const QString &text) = 0;
    // A modal box with a caption and the error icon.
    virtual void errorBox(QWidget *parent, const QString &caption, const QString &text) = 0;
    // A yes/no question with the warning icon, No preselected; true for Yes.
    virtual bool question(QWidget *parent, const QString &text) = 0;
    // The save dialog, preset to a file name; nullopt when cancelled.
    virtual std::optional<QString> saveFileName(QWidget *parent, const QString &preset) = 0;
    // A folder for the start directory; nullopt when cancelled.
    virtual std::optional<QString> directory(QWidget *parent, const QString &start) = 0;
    // The print dialog; true when the user confirms a printer.
    virtual bool choosePrinter(QWidget *parent, QPrinter &printer) = 0;
    // Shows a dialog modally until the user closes it.
    virtual void runModal(QDialog &dialog) = 0;
    // The print preview on `printer`: `paint` draws the pages on the printer
    // it is given, as often as the preview needs them.
    virtual void printPreview(QWidget *parent, QPrinter &printer, const std::function<void(QPrinter &)> &paint) = 0;
};

class QtUserDialogs : public UserDialogs {
public:
    void error(QWidget *parent, const QString &text) override;
    void errorWithDetails(QWidget *parent, const QString &text, const QString &details) override;
    void information(QWidget *parent, const QString &text) override;
    void message(QWidget *parent, const QString &text) override;
    void errorBox(QWidget *parent, const QString &caption, const QString &text) override;
    bool question(QWidget *parent, const QString &text) override;
    std::optional<QString> saveFileName(QWidget *parent, const QString &preset) override;
    std::optional<QString> directory(QWidget *parent, const QString &start) override;
    bool choosePrinter(QWidget *parent, QPrinter &printer) override;
    void runModal(QDialog &dialog) override;
    void printPreview(QWidget *parent, QPrinter &printer, const std::function<void(QPrinter &)> &paint) override;
};
