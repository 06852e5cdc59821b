/*
 * Shows Qt's modal dialogs and turns the user's answers into plain values. Each method returns
 * only after its dialog has closed, and nothing is kept from one call to the next. Backing out of
 * a dialog that asks for something gives false or nullopt, so a caller never has to check for an
 * empty path.
 */
#include "app/UserDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

void QtUserDialogs::error(QWidget *parent, const QString &text)
{
    QMessageBox::critical(parent, QApplication::applicationDisplayName(), text);
}

void QtUserDialogs::errorWithDetails(QWidget *parent, const QString &text, const QString &details)
{
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), text, QMessageBox::Ok, parent);
    box.setDetailedText(details);
    box.exec();
}

void QtUserDialogs::information(QWidget *parent, const QString &text)
{
    QMessageBox::information(parent, QApplication::applicationDisplayName(), text);
}

void QtUserDialogs::message(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok, parent);
    box.exec();
}

void QtUserDialogs::errorBox(QWidget *parent, const QString &caption, const QString &text)
{
    QMessageBox::critical(parent, caption, text);
}

bool QtUserDialogs::question(QWidget *parent, const QString &text)
{
    // Escape or closing the box counts as No, the only button with a rejecting role, so nothing
    // but a chosen Yes gives true.
    return QMessageBox::warning(parent, QApplication::applicationDisplayName(), text,
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

std::optional<QString> QtUserDialogs::saveFileName(QWidget *parent, const QString &preset)
{
    // No filter, no default extension, no question before an existing file
    // is replaced: the copy is meant to land exactly where the user says.
    const QString name =
        QFileDialog::getSaveFileName(parent, QString(), preset, QString(), nullptr, QFileDialog::DontConfirmOverwrite);
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

std::optional<QString> QtUserDialogs::directory(QWidget *parent, const QString &start)
{
    const QString dir = QFileDialog::getExistingDirectory(parent, QString(), start);
    if (dir.isEmpty())
        return std::nullopt;
    // Qt hands back paths with forward slashes; on Windows C:/data becomes C:\data here, elsewhere
    // the path stays as it is.
    return QDir::toNativeSeparators(dir);
}

bool QtUserDialogs::choosePrinter(QWidget *parent, QPrinter &printer)
{
    // The dialog works on the caller's printer, which carries the user's settings once this
    // returns true.
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

void QtUserDialogs::runModal(QDialog &dialog)
{
    dialog.exec();
}

void QtUserDialogs::printPreview(QWidget *parent, QPrinter &printer, const std::function<void(QPrinter &)> &paint)
{
    QPrintPreviewDialog dialog(&printer, parent);
    // Capturing `paint` by reference holds because exec() blocks, and the dialog and its
    // connection are gone before this method returns.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&paint](QPrinter *p) { paint(*p); });
    dialog.exec();
}
