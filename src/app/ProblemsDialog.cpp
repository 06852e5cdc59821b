/*
 * Shows a list of problems as a read-only table under its summary, and hands it on through the
 * clipboard or a file. The constructor fills the table once from ProblemList::toResultSet().
 * Copying and saving go back to the list itself, so they do not pick up the escaped text of the
 * cells. The dialog keeps references to the list and to UserDialogs, so both have to outlive it.
 */
#include "app/ProblemsDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/UserDialogs.h"
#include "common/DisplayText.h"
#include "common/Error.h"

using namespace trellant;

ProblemsDialog::ProblemsDialog(const ProblemList &problems, UserDialogs &dialogs, QWidget *parent)
    : QDialog(parent), m_problems(problems), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("ProblemsDialog"));
    setWindowTitle(QStringLiteral("Problems of the rebuild"));
    lblProblems = new QLabel(this);
    lblProblems->setObjectName(QStringLiteral("lblProblems"));
    lblProblems->setWordWrap(true);
    lblProblems->setText(problems.summary());

    const ResultSet rs = problems.toResultSet();
    TableProblems = new QTableWidget(rs.rowCount(), int(rs.columns.size()), this);
    TableProblems->setObjectName(QStringLiteral("TableProblems"));
    TableProblems->setHorizontalHeaderLabels(rs.columns);
    TableProblems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TableProblems->setSelectionBehavior(QAbstractItemView::SelectRows);
    TableProblems->setAlternatingRowColors(true);
    TableProblems->verticalHeader()->hide();
    TableProblems->setWordWrap(false);
    for (int r = 0; r < rs.rowCount(); ++r) {
        for (int c = 0; c < rs.columns.size(); ++c) {
            // Names and paths come from the sources: shown escaped, so that
            // a control character cannot break the table.
            const QString shown = DisplayText(rs.rows[r].value(c).toString());
            auto *item = new QTableWidgetItem(shown);
            item->setToolTip(shown);
            // Column 2 holds the line number: right-aligned, so that 7 and 1200 line up by their
            // last digits.
            if (c == 2)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            TableProblems->setItem(r, c, item);
        }
    }
    TableProblems->resizeColumnsToContents();
    // Long paths and messages are cut in the middle so that the name found
    // stays in view; the whole of each is in its tooltip.
    TableProblems->setTextElideMode(Qt::ElideMiddle);
    // Has to follow resizeColumnsToContents(), which sets the widths compared here. Only the file
    // and message columns are capped: a file column of 520 pixels comes down to 340, one of 200
    // stays as it is.
    for (const auto &[column, widest] : {std::pair {1, 340}, std::pair {3, 300}})
        if (TableProblems->columnWidth(column) > widest)
            TableProblems->setColumnWidth(column, widest);
    TableProblems->horizontalHeader()->setStretchLastSection(true);

    btnCopy = new QPushButton(QStringLiteral("&Copy"), this);
    btnCopy->setObjectName(QStringLiteral("btnCopy"));
    btnCopy->setToolTip(QStringLiteral("Copy the list as tab-separated text, with its headings"));
    btnSave = new QPushButton(QStringLiteral("&Save..."), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setToolTip(QStringLiteral("Save the list as CSV, or as text for a name ending in .txt"));
    btnClose = new QPushButton(QStringLiteral("C&lose"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    connect(btnCopy, &QPushButton::clicked, this, &ProblemsDialog::copyClick);
    connect(btnSave, &QPushButton::clicked, this, &ProblemsDialog::saveClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnCopy);
    buttons->addWidget(btnSave);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblProblems);
    layout->addWidget(TableProblems, 1);
    layout->addLayout(buttons);
    resize(1000, 420);
}

void ProblemsDialog::copyClick()
{
    QGuiApplication::clipboard()->setText(m_problems.toTsv());
}

void ProblemsDialog::saveClick()
{
    const auto target = m_dialogs.saveFileName(this, QStringLiteral("problems.csv"));
    if (!target)
        return;
    // The ending alone picks the format, in capitals or not: "list.TXT" is written as text,
    // "problems.csv" and a name without an ending as CSV.
    const bool text = target->endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive);
    const QByteArray bytes = (text ? m_problems.toText() : m_problems.toCsv()).toUtf8();
    // QSaveFile writes to a temporary file and puts it in the target's place at commit(), so a
    // failed save leaves an existing file as it was. A short write counts as a failure too, and
    // commit() is then not reached.
    QSaveFile file(*target);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        m_dialogs.error(this, QStringLiteral("Cannot write the problems to %1: %2")
                                  .arg(QDir::toNativeSeparators(*target), file.errorString()));
    }
}
