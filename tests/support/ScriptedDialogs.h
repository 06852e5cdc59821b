#pragma once
// Answers the window's questions from a script and records what it was
// shown, so GUI tests run without timers or real modal dialogs.
#include <QDialog>
#include <QPrinter>
#include <QStringList>

#include <functional>
#include <optional>

#include "app/UserDialogs.h"

class ScriptedDialogs : public UserDialogs {
public:
    // Everything shown, in order: "error:<text>", "info:<text>",
    // "message:<text>", "errorbox:<caption>:<text>", "question:<text>", "save:<preset>",
    // "directory:<start>", "print", "modal:<objectName>".
    QStringList shown;

    // Answers; an empty optional means the user cancelled.
    bool questionAnswer = false;
    std::optional<QString> saveAnswer;
    std::optional<QString> directoryAnswer;
    // Called with the printer when the print dialog would show; return
    // false to cancel. The default prints to `pdfPath` as a PDF file.
    std::function<bool(QPrinter &)> printAnswer;
    QString pdfPath;
    // Called with the dialog instead of running it modally.
    std::function<void(QDialog &)> modalHook;

    void error(QWidget *, const QString &text) override { shown << QStringLiteral("error:") + text; }
    void information(QWidget *, const QString &text) override { shown << QStringLiteral("info:") + text; }
    void message(QWidget *, const QString &text) override { shown << QStringLiteral("message:") + text; }
    void errorBox(QWidget *, const QString &caption, const QString &text) override
    {
        shown << QStringLiteral("errorbox:%1:%2").arg(caption, text);
    }
    bool question(QWidget *, const QString &text) override
    {
        shown << QStringLiteral("question:") + text;
        return questionAnswer;
    }
    std::optional<QString> saveFileName(QWidget *, const QString &preset) override
    {
        shown << QStringLiteral("save:") + preset;
        return saveAnswer;
    }
    std::optional<QString> directory(QWidget *, const QString &start) override
    {
        shown << QStringLiteral("directory:") + start;
        return directoryAnswer;
    }
    bool choosePrinter(QWidget *, QPrinter &printer) override
    {
        shown << QStringLiteral("print");
        if (printAnswer)
            return printAnswer(printer);
        if (pdfPath.isEmpty())
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfPath);
        return true;
    }
    void runModal(QDialog &dialog) override
    {
        shown << QStringLiteral("modal:") + dialog.objectName();
        if (modalHook)
            modalHook(dialog);
    }

    QStringList take()
    {
        QStringList s = shown;
        shown.clear();
        return s;
    }
};
