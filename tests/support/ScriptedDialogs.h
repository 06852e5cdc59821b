#pragma once
// Answers the window's questions from a script and records what it was
// shown, so that GUI tests, the window benchmark and the screenshot tool
// run without timers or real modal dialogs. Header only: the benchmark and
// the tool include it without linking the test support library.
#include <QDialog>
#include <QPrinter>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <optional>

#include "app/UserDialogs.h"

namespace testsupport {

class ScriptedDialogs : public UserDialogs {
public:
    // Everything shown, in order: "error:<text>", "info:<text>",
    // "message:<text>", "errorbox:<caption>:<text>", "question:<text>", "save:<preset>",
    // "directory:<start>", "print", "preview", "modal:<objectName>".
    QStringList shown;

    // The Details of each error box that had them, in order; the box itself
    // is in `shown` as "error:<text>".
    QStringList details;

    // Answers; an empty optional means the user cancelled.
    bool questionAnswer = false;
    std::optional<QString> saveAnswer;
    std::optional<QString> directoryAnswer;
    // Called with the printer when the print dialog would show; return
    // false to cancel. The default prints to `pdfPath` as a PDF file, or
    // cancels when it is empty.
    std::function<bool(QPrinter &)> printAnswer;
    QString pdfPath;
    // Where the print preview's pages go as a PDF file, drawn once as the
    // preview would draw them; empty: the preview draws nothing.
    QString previewPdfPath;
    // Called with the dialog instead of running it modally.
    std::function<void(QDialog &)> modalHook;
    // Called with every entry as it is added to `shown`: while the window is
    // busy (a rebuild) that is the one moment the caller gets control.
    std::function<void(const QString &)> onShown;
    // Also writes every entry to standard error, for programs run by hand.
    bool echoToStderr = false;

    void error(QWidget *, const QString &text) override { record(QStringLiteral("error:") + text); }
    void errorWithDetails(QWidget *, const QString &text, const QString &detail) override
    {
        details << detail;
        record(QStringLiteral("error:") + text);
    }
    void information(QWidget *, const QString &text) override { record(QStringLiteral("info:") + text); }
    void message(QWidget *, const QString &text) override { record(QStringLiteral("message:") + text); }
    void errorBox(QWidget *, const QString &caption, const QString &text) override
    {
        record(QStringLiteral("errorbox:%1:%2").arg(caption, text));
    }
    bool question(QWidget *, const QString &text) override
    {
        record(QStringLiteral("question:") + text);
        return questionAnswer;
    }
    std::optional<QString> saveFileName(QWidget *, const QString &preset) override
    {
        record(QStringLiteral("save:") + preset);
        return saveAnswer;
    }
    std::optional<QString> directory(QWidget *, const QString &start) override
    {
        record(QStringLiteral("directory:") + start);
        return directoryAnswer;
    }
    bool choosePrinter(QWidget *, QPrinter &printer) override
    {
        record(QStringLiteral("print"));
        if (printAnswer)
            return printAnswer(printer);
        if (pdfPath.isEmpty())
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfPath);
        return true;
    }
    void printPreview(QWidget *, QPrinter &printer, const std::function<void(QPrinter &)> &paint) override
    {
        record(QStringLiteral("preview"));
        if (previewPdfPath.isEmpty())
            return;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(previewPdfPath);
        paint(printer);
    }
    void runModal(QDialog &dialog) override
    {
        record(QStringLiteral("modal:") + dialog.objectName());
        if (modalHook)
            modalHook(dialog);
    }

    // What was shown since the last call.
    QStringList take()
    {
        QStringList s = shown;
        shown.clear();
        return s;
    }

private:
    void record(const QString &entry)
    {
        shown << entry;
        if (echoToStderr)
            std::fprintf(stderr, "%s\n", qPrintable(entry));
        if (onShown)
            onShown(entry);
    }
};

} // namespace testsupport
