/*
 * Builds a dialog that renders a Markdown guide from the program's resources in a text browser
 * above a Close button.
 */
#include "app/UserGuide.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

UserGuide::UserGuide(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("UserGuide"));
    setWindowTitle(QStringLiteral("Trellant user guide"));
    Browser = new QTextBrowser(this);
    Browser->setObjectName(QStringLiteral("Browser"));
    Browser->setOpenExternalLinks(false);
    // The guide's pictures are built in beside it.
    Browser->setSearchPaths({QStringLiteral(":/guide")});
    Browser->setMarkdown(markdown());
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role, so the button box reports it as rejected, not accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Browser, 1);
    layout->addWidget(buttons);
    resize(760, 600);
}

QString UserGuide::markdown()
{
    QFile file(QStringLiteral(":/guide/user-guide.md"));
    // On failure the browser gets an empty text and the dialog is still built, with a blank page.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}
