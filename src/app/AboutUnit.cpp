/*
 * Builds the About dialog's fixed-size window once, in the constructor: a sunken panel holding the
 * icon and text labels, with an OK button below it. The labels are created empty here, so whoever
 * opens the dialog fills them through the public pointers. Qt's parent chain owns every widget.
 */
#include "app/AboutUnit.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(304, 213);
    setModal(true);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);

    // Parented to the panel, so each label is deleted with it; the object name matches the field's
    // name.
    auto make = [this](const char *name) {
        auto *l = new QLabel(Panel1);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    ProgramIcon = make("ProgramIcon");
    ProgramIcon->setFixedSize(65, 57);
    ProgramIcon->setScaledContents(true);
    ProductName = make("ProductName");
    QFont bold = ProductName->font();
    bold.setBold(true);
    // Relative to the inherited font: a 10 point default gives a 12 point title.
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    ProductName->setFont(bold);
    Version = make("Version");
    Copyright = make("Copyright");
    Copyright->setWordWrap(true);
    Comments = make("Comments");
    Comments->setWordWrap(true);
    Email = make("Email");
    Email->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *grid = new QGridLayout(Panel1);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(2);
    // The icon spans rows 0 to 2 while the texts use only 0 and 1; the stretch on row 2 takes the
    // spare height, keeping name and version together at the top.
    grid->addWidget(ProgramIcon, 0, 0, 3, 1, Qt::AlignTop);
    grid->addWidget(ProductName, 0, 1);
    grid->addWidget(Version, 1, 1);
    grid->addWidget(Copyright, 3, 0, 1, 2);
    grid->addWidget(Comments, 4, 0, 1, 2);
    grid->addWidget(Email, 5, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    OKButton->setAutoDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(Panel1, 1);
    layout->addWidget(OKButton, 0, Qt::AlignHCenter);
}
