/*
 * Lets the user edit, kind by kind, which file names the source search lists. The constructor
 * turns the stored key texts into rows of a check box and a pattern line, kept in m_rows, which
 * accept() and settings() read back. accept() parses the ticked lines and keeps the dialog open at
 * the first bad one. settings() checks nothing itself, so read it once the dialog has been
 * accepted.
 */
#include "app/SourcePatternsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "inventory/SourcePatterns.h"

using namespace trellant;

namespace {

// The check boxes' captions, each with its own letter.
QString caption(const SettableSourceKind &kind)
{
    // The marked letters P, C, J, R, O and D differ from one another and from the A of the Add
    // button; a new caption needs a letter still free. A kind without an entry shows its own
    // title.
    static const QHash<QString, QString> captions {
        {kProgramKind, QStringLiteral("&Programs")},
        {kCopybookKind, QStringLiteral("&Copybooks")},
        {kJobKind, QStringLiteral("&Jobs")},
        {kProcedureKind, QStringLiteral("P&rocedures")},
        {kControlCardKind, QStringLiteral("C&ontrol cards")},
        {kDefinitionKind, QStringLiteral("&Definitions")},
    };
    return captions.value(kind.kind, kind.title);
}

// Where estates keep Db2 declarations (DCLGEN output) and includes.
const QStringList kMoreCopybookPatterns {QStringLiteral("*.dcl"), QStringLiteral("*.inc")};

} // namespace

SourcePatternsDialog::SourcePatternsDialog(const QHash<QString, QString> &texts, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SourcePatternsDialog"));
    setWindowTitle(QStringLiteral("Source file names"));
    auto *intro =
        new QLabel(QStringLiteral(
                       "Which files the search lists, kind by kind: patterns separated by \";\", \"*\" any run, "
                       "\"?\" one character, any case. A pattern with \"/\" matches the end of the path below the "
                       "start folder (cobol/* is every file in a folder named cobol). An empty line takes the "
                       "standard patterns shown in grey; a kind not ticked lists no files. A file two kinds match "
                       "goes to the upper one."),
                   this);
    intro->setWordWrap(true);

    auto *grid = new QGridLayout;
    int row = 0;
    for (const SettableSourceKind &kind : SettableSourceKinds()) {
        auto *check = new QCheckBox(caption(kind), this);
        check->setObjectName(QStringLiteral("chk") + kind.key);
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("edt") + kind.key);
        const QStringList *standard = SourcePatterns::standard().patternsOf(kind.kind);
        // More than a hint: the Add button splits this text at "; " to get the standard patterns
        // back, so both places must agree on the separator.
        edit->setPlaceholderText(standard ? JoinPatternList(*standard) : QStringLiteral("none by default"));
        // A missing key gives a ticked box and an empty line, a blank key a cleared box, and a key
        // such as "*.cbl" a ticked box with that text. settings() maps the same three states back.
        const auto it = texts.constFind(kind.kind);
        // An empty key means no files of the kind: the box is cleared.
        check->setChecked(it == texts.cend() || !it->trimmed().isEmpty());
        if (it != texts.cend())
            edit->setText(it->trimmed());
        // Set by hand because toggled is connected only below and reports changes, not the state
        // at the start.
        edit->setEnabled(check->isChecked());
        connect(check, &QCheckBox::toggled, edit, &QLineEdit::setEnabled);
        grid->addWidget(check, row, 0);
        grid->addWidget(edit, row, 1);
        m_rows.push_back({kind.kind, check, edit});
        if (kind.kind == kCopybookKind) {
            btnAddCopybookKinds = new QPushButton(QStringLiteral("&Add ") + kMoreCopybookPatterns.join(u", "), this);
            btnAddCopybookKinds->setObjectName(QStringLiteral("btnAddCopybookKinds"));
            btnAddCopybookKinds->setToolTip(QStringLiteral("Also read Db2 declarations and includes as copybooks"));
            grid->addWidget(btnAddCopybookKinds, row, 2);
            // A line that does not parse is kept whole as one entry, so nothing typed is lost and
            // accept() can still report it.
            connect(btnAddCopybookKinds, &QPushButton::clicked, this, [this, edit, check] {
                // From what the line stands for: its own patterns or the
                // standard ones it shows in grey.
                QStringList patterns =
                    edit->text().trimmed().isEmpty()
                        ? edit->placeholderText().split(QStringLiteral("; "), Qt::SkipEmptyParts)
                        : ParsePatternList(edit->text(), nullptr).value_or(QStringList {edit->text().trimmed()});
                // Compared without case, so "*.cpy; *.INC" gains only *.dcl, and a second click
                // adds nothing.
                for (const QString &more : kMoreCopybookPatterns) {
                    if (!patterns.contains(more, Qt::CaseInsensitive))
                        patterns << more;
                }
                // Ticking also enables the line through toggled; with the box cleared, settings()
                // would ignore the patterns added here.
                check->setChecked(true);
                edit->setText(JoinPatternList(patterns));
            });
        }
        ++row;
    }
    grid->setColumnStretch(1, 1);

    lblError = new QLabel(this);
    lblError->setObjectName(QStringLiteral("lblError"));
    lblError->setWordWrap(true);
    // Plain text, so that a "<" in a message is shown and not read as markup.
    lblError->setTextFormat(Qt::PlainText);
    lblError->setStyleSheet(QStringLiteral("color: #b00020"));
    lblError->hide();

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accept() is virtual, so OK reaches the override below and its checks.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(grid);
    layout->addWidget(lblError);
    layout->addWidget(buttons);
    resize(620, sizeHint().height());
}

QLineEdit *SourcePatternsDialog::edit(const QString &kind) const
{
    for (const Row &r : m_rows) {
        if (r.kind == kind)
            return r.edit;
    }
    return nullptr;
}

QCheckBox *SourcePatternsDialog::check(const QString &kind) const
{
    for (const Row &r : m_rows) {
        if (r.kind == kind)
            return r.check;
    }
    return nullptr;
}

QHash<QString, std::optional<QString>> SourcePatternsDialog::settings() const
{
    QHash<QString, std::optional<QString>> out;
    for (const Row &r : m_rows) {
        const QString text = r.edit->text().trimmed();
        // The box is tested before the text: a cleared row keeps what was typed in its line, but
        // yields an empty string, which differs from the nullopt of a ticked, empty row.
        if (!r.check->isChecked())
            out.insert(r.kind, QString()); // written empty: no files of the kind
        else if (text.isEmpty())
            out.insert(r.kind, std::nullopt);
        else
            out.insert(r.kind, text);
    }
    return out;
}

void SourcePatternsDialog::accept()
{
    for (const Row &r : m_rows) {
        QString why;
        // Cleared rows are skipped, since settings() drops their text. The message starts with the
        // caption without its marker, so "P&rocedures" reads "Procedures: ...".
        if (r.check->isChecked() && !ParsePatternList(r.edit->text(), &why)) {
            lblError->setText(QString(r.check->text()).remove(u'&') + QStringLiteral(": ") + why + u'.');
            lblError->show();
            r.edit->setFocus();
            return;
        }
    }
    QDialog::accept();
}
