/*
 * Shows source files as read-only text with line numbers and fixed-format colouring. showFiles()
 * keeps the list of files and the line asked for, then hands over to chooseFile(), which loads one
 * file and only then marks the line, because loading replaces the text and its cursor. Picking
 * another file in the list takes the same path with the same line. A double click or Enter on a
 * COPY statement asks the lookup for that copybook's files and feeds them back into showFiles(),
 * so the window moves on to the copybook.
 */
#include "app/SourceViewer.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QVBoxLayout>

#include "analysis/LineReader.h"
#include "common/DisplayText.h"

using trellant::LineReader;

namespace {

// A line's text: UTF-8 where the bytes are, Latin-1 otherwise, as names
// read from source lines are.
QString decodeLine(std::string_view bytes)
{
    bool ascii = true;
    for (char c : bytes) {
        // The cast matters where char is signed: byte 0xE9 would be negative there and pass for
        // ASCII.
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    const QByteArrayView view(bytes.data(), qsizetype(bytes.size()));
    if (ascii)
        return QString::fromLatin1(view);
    // Stateless makes a sequence cut off at the end of the line an error instead of being held for
    // a next call. Bytes C3 A9 decode to one accented letter; a lone E9 before a blank is an
    // error, and the whole line is then read as Latin-1. Each line is decided by itself, so one
    // file may mix both.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(view);
    return utf8.hasError() ? QString::fromLatin1(view) : text;
}

// The fixed-format areas shaded, the statements that reach other members
// marked; comment lines (an asterisk or a slash in column 7) only shaded.
class FixedFormatHighlighter : public QSyntaxHighlighter {
public:
    explicit FixedFormatHighlighter(QTextDocument *doc) : QSyntaxHighlighter(doc)
    {
        m_sequence.setBackground(QColor(0xE4, 0xE4, 0xE4));
        m_sequence.setForeground(QColor(0x77, 0x77, 0x77));
        m_indicator.setBackground(QColor(0xCF, 0xDA, 0xEE));
        m_comment.setForeground(QColor(0x3A, 0x7A, 0x3A));
        m_statement.setForeground(QColor(0x00, 0x33, 0x99));
        m_statement.setFontWeight(QFont::Bold);
        m_statement.setBackground(QColor(0xFF, 0xF4, 0xD6));
    }

protected:
    void highlightBlock(const QString &text) override
    {
        // The longer EXEC form stands before the bare one, so that "EXEC SQL INCLUDE SQLCA" is
        // marked whole. The tail takes one more word up to a blank or period: "COPY CUSTREC." is
        // marked without its period.
        static const QRegularExpression statement(
            QStringLiteral("\\b(COPY|CALL|EXEC\\s+(SQL|CICS|DLI)(\\s+INCLUDE)?|EXEC)\\b\\s*[^\\s.]*"),
            QRegularExpression::CaseInsensitiveOption);
        const int n = int(text.size());
        const bool comment = n > 6 && (text.at(6) == u'*' || text.at(6) == u'/');
        // Positions count from 0: 0 to 5 are the sequence area, 6 the indicator, 7 to 71 the code
        // and 72 to 79 the identification area. The ranges formatted below do not overlap, so
        // their order does not matter.
        const int codeEnd = qMin(n, 72);
        if (comment && codeEnd > 7)
            setFormat(7, codeEnd - 7, m_comment);
        if (!comment && codeEnd > 7) {
            // Searching from offset 7 of the cut line, not in a substring, keeps the match
            // positions usable for setFormat() as they are. The cut at 72 keeps words in the
            // identification area from being marked.
            auto it = statement.globalMatch(text.left(codeEnd), 7);
            while (it.hasNext()) {
                const QRegularExpressionMatch m = it.next();
                setFormat(int(m.capturedStart()), int(m.capturedLength()), m_statement);
            }
        }
        if (n > 0)
            setFormat(0, qMin(n, 6), m_sequence);
        if (n > 6)
            setFormat(6, 1, m_indicator);
        // A line of 75 characters gets 3 shaded here, one of 90 gets 8; from column 81 on the text
        // stays plain.
        if (n > 72)
            setFormat(72, qMin(n, 80) - 72, m_sequence);
    }

private:
    QTextCharFormat m_sequence, m_indicator, m_comment, m_statement;
};

// The source with its line numbers in a margin on the left, as any
// editor shows them; the numbers are the file's own lines.
class NumberedText : public QPlainTextEdit {
public:
    explicit NumberedText(QWidget *parent) : QPlainTextEdit(parent), m_margin(new Margin(this))
    {
        connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { setViewportMargins(marginWidth(), 0, 0, 0); });
        // On a scroll, dy moves the pixels already painted by the same distance; otherwise only
        // the rows the text repaints are painted again.
        connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect &rect, int dy) {
            if (dy)
                m_margin->scroll(0, dy);
            else
                m_margin->update(0, rect.y(), m_margin->width(), rect.height());
        });
    }

    // Room for at least three digits, so short files share one width. With 1200 lines it is four
    // digits plus 8 pixels, 4 of which paintMargin() leaves free between the numbers and the text.
    int marginWidth() const
    {
        const int digits = QString::number(qMax(1, blockCount())).size();
        return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * qMax(3, digits);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QPlainTextEdit::resizeEvent(event);
        const QRect r = contentsRect();
        m_margin->setGeometry(QRect(r.left(), r.top(), marginWidth(), r.height()));
    }

private:
    class Margin : public QWidget {
    public:
        explicit Margin(NumberedText *text) : QWidget(text), m_text(text) { }
        QSize sizeHint() const override { return {m_text->marginWidth(), 0}; }

    protected:
        void paintEvent(QPaintEvent *event) override { m_text->paintMargin(this, event->rect()); }

    private:
        NumberedText *m_text;
    };

    void paintMargin(QWidget *margin, const QRect &area)
    {
        QPainter p(margin);
        p.fillRect(area, QColor(0xf0, 0xf0, 0xf0));
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.setFont(font());
        // Walks from the first visible line down to the bottom of the area and stops there, so the
        // cost depends on the window's height and not on the file's length.
        QTextBlock block = firstVisibleBlock();
        int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
        while (block.isValid() && top <= area.bottom()) {
            const int height = qRound(blockBoundingRect(block).height());
            if (block.isVisible() && top + height >= area.top())
                p.drawText(0, top, margin->width() - 4, fontMetrics().height(), Qt::AlignRight,
                           QString::number(block.blockNumber() + 1));
            block = block.next();
            top += height;
        }
    }

    Margin *m_margin;
};

// "COPY NAME" on a line of fixed-format source, between the indicator and
// the identification area; the name, or empty.
QString copybookNamedOn(const QString &line)
{
    // Takes the first COPY on the line, with or without a quote before the name, and ends the name
    // at the first character outside the set: COPY 'custrec'. gives CUSTREC.
    static const QRegularExpression copy(QStringLiteral(R"(\bCOPY\s+['"]?([A-Za-z0-9$#@_-]+))"),
                                         QRegularExpression::CaseInsensitiveOption);
    // 65 characters from position 7 are columns 8 to 72. A shorter line gives what it has, or an
    // empty string that matches nothing.
    const QString code = line.mid(7, 65);
    if (line.size() > 6 && (line.at(6) == QLatin1Char('*') || line.at(6) == QLatin1Char('/')))
        return {};
    const QRegularExpressionMatch m = copy.match(code);
    return m.hasMatch() ? m.captured(1).toUpper() : QString();
}

} // namespace

SourceViewer::SourceViewer(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SourceViewer"));
    setWindowFlag(Qt::Window);
    setModal(false);
    setSizeGripEnabled(true);
    resize(820, 600);

    cbxFile = new QComboBox(this);
    cbxFile->setObjectName(QStringLiteral("cbxFile"));
    // The width comes from the 40 characters set below and not from the longest path, which could
    // otherwise force the window wide.
    cbxFile->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbxFile->setMinimumContentsLength(40);
    auto *lblFind = new QLabel(QStringLiteral("&Find:"), this);
    edtFind = new QLineEdit(this);
    edtFind->setObjectName(QStringLiteral("edtFind"));
    edtFind->setClearButtonEnabled(true);
    lblFind->setBuddy(edtFind);
    auto *lblLine = new QLabel(QStringLiteral("&Line:"), this);
    edtLine = new QLineEdit(this);
    edtLine->setObjectName(QStringLiteral("edtLine"));
    edtLine->setValidator(new QIntValidator(1, INT_MAX, edtLine));
    edtLine->setMaximumWidth(edtLine->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 16);
    lblLine->setBuddy(edtLine);
    lblNote = new QLabel(this);
    lblNote->setObjectName(QStringLiteral("lblNote"));
    lblNote->setWordWrap(true);
    lblNote->hide();

    memSource = new NumberedText(this);
    memSource->setObjectName(QStringLiteral("memSource"));
    memSource->setReadOnly(true);
    // Set after setReadOnly(), which replaces these flags. Keyboard selection lets the arrow keys
    // move the cursor, which Enter on a COPY line depends on.
    memSource->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    memSource->setLineWrapMode(QPlainTextEdit::NoWrap);
    memSource->setUndoRedoEnabled(false);
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setStyleHint(QFont::Monospace);
    mono.setFixedPitch(true);
    memSource->setFont(mono);
    // The document owns the highlighter and has it format each text that load() sets later.
    m_highlighter = new FixedFormatHighlighter(memSource->document());

    auto *bar = new QHBoxLayout;
    bar->addWidget(cbxFile, 1);
    bar->addSpacing(12);
    bar->addWidget(lblFind);
    bar->addWidget(edtFind);
    bar->addWidget(lblLine);
    bar->addWidget(edtLine);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(lblNote);
    layout->addWidget(memSource, 1);

    auto *find = new QAction(this);
    find->setShortcut(QKeySequence::Find);
    connect(find, &QAction::triggered, this, [this] {
        edtFind->setFocus();
        edtFind->selectAll();
    });
    auto *line = new QAction(this);
    line->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    connect(line, &QAction::triggered, this, [this] {
        edtLine->setFocus();
        edtLine->selectAll();
    });
    addActions({find, line});
    connect(edtFind, &QLineEdit::returnPressed, this, [this] { findNext(edtFind->text()); });
    // Line says where the cursor is, also after a Find or a click.
    connect(memSource, &QPlainTextEdit::cursorPositionChanged, this,
            [this] { edtLine->setText(QString::number(memSource->textCursor().blockNumber() + 1)); });
    // Mouse events arrive at the viewport but key events at the editor itself, so eventFilter()
    // has to watch both.
    memSource->viewport()->installEventFilter(this);
    memSource->installEventFilter(this);
    // With the validator set, Enter is reported only for an acceptable number, so an empty field
    // or 0 does not get here.
    connect(edtLine, &QLineEdit::returnPressed, this, [this] {
        goToLine(edtLine->text().toInt());
        memSource->setFocus();
    });
    // activated comes only from a user's choice, so setting the index in code does not call
    // chooseFile() again.
    connect(cbxFile, &QComboBox::activated, this, &SourceViewer::chooseFile);
}

void SourceViewer::showFiles(const QString &name, const QList<trellant::grid::SourceFile> &files, int line)
{
    m_name = name;
    m_files = files;
    m_line = line;
    {
        // Clearing and refilling changes the current index by itself; blocked, no listener sees a
        // half-filled list. Each item shows the display form of its path and keeps the real path
        // as its data.
        const QSignalBlocker block(cbxFile);
        cbxFile->clear();
        for (const auto &f : files)
            cbxFile->addItem(trellant::DisplayText(f.path), f.path);
        cbxFile->setEnabled(files.size() > 1);
        cbxFile->setToolTip(
            files.size() > 1
                ? QStringLiteral("%1 files are named %2: choose one").arg(files.size()).arg(trellant::DisplayText(name))
                : QString());
    }
    chooseFile(0);
}

void SourceViewer::chooseFile(int index)
{
    if (index < 0 || index >= m_files.size())
        return;
    // Needed when the call comes from code, so that the list and currentPath() agree with the text
    // shown.
    if (cbxFile->currentIndex() != index) {
        const QSignalBlocker block(cbxFile);
        cbxFile->setCurrentIndex(index);
    }
    const QString &path = m_files.at(index).path;
    // Both values go into one arg() call: with two chained calls, a name containing "%2" would
    // itself be replaced by the path.
    setWindowTitle(QStringLiteral("%1 - %2").arg(trellant::DisplayText(m_name), trellant::DisplayText(path)));
    load(path);
    markLine(m_line);
}

void SourceViewer::load(const QString &path)
{
    QStringList lines;
    qint64 shownBytes = 0;
    bool cut = false;
    LineReader reader(1 << 18, 64 * 1024);
    const LineReader::Status status = reader.forEachLine(path, [&](std::string_view line) {
        if (lines.size() >= kMaxShownLines || shownBytes + qint64(line.size()) > kMaxShownBytes) {
            cut = true;
            return false;
        }
        // The extra byte stands for the line break, so that many empty lines count towards the
        // limit too.
        shownBytes += qint64(line.size()) + 1;
        lines << decodeLine(line);
        return true;
    });
    // Also puts the cursor at the start. markLine() and goToLine() count on line N of the file
    // being block N - 1 of this text.
    memSource->setPlainText(lines.join(QLatin1Char('\n')));
    // A failed read is reported before a cut. With no note the label is hidden, which also removes
    // a message left by the previous file or by a copybook that was not found.
    QString note;
    if (status == LineReader::Status::NotFound)
        note =
            QStringLiteral("The file %1 is not there any more: rebuild the database.").arg(trellant::DisplayText(path));
    else if (status == LineReader::Status::Unreadable)
        note = reader.error();
    else if (cut)
        note = QStringLiteral("Only the first %L1 lines of %2 are shown: the file is too large to show whole.")
                   .arg(lines.size())
                   .arg(trellant::DisplayText(path));
    lblNote->setText(note);
    lblNote->setVisible(!note.isEmpty());
}

void SourceViewer::markLine(int line)
{
    QList<QTextEdit::ExtraSelection> marks;
    const QTextBlock block = memSource->document()->findBlockByNumber(line - 1);
    if (line > 0 && block.isValid()) {
        QTextEdit::ExtraSelection mark;
        mark.format.setBackground(QColor(0xFF, 0xE0, 0x66));
        // Full width needs a cursor without a selection, as here; the colour then runs across the
        // window and not just behind the characters.
        mark.format.setProperty(QTextFormat::FullWidthSelection, true);
        mark.cursor = QTextCursor(block);
        marks << mark;
    }
    memSource->setExtraSelections(marks);
    goToLine(qMax(1, line));
}

// 0 and negative numbers go to the first line; a line past the end leaves the cursor where it is.
void SourceViewer::goToLine(int line)
{
    const QTextBlock block = memSource->document()->findBlockByNumber(qMax(0, line - 1));
    if (!block.isValid())
        return;
    memSource->setTextCursor(QTextCursor(block));
    memSource->centerCursor();
    // cursorPositionChanged does not come when the cursor already stood there, so the field is set
    // here as well.
    edtLine->setText(QString::number(block.blockNumber() + 1));
}

bool SourceViewer::eventFilter(QObject *watched, QEvent *event)
{
    // A double click or Enter on a COPY statement opens that copybook.
    const bool click = watched == memSource->viewport() && event->type() == QEvent::MouseButtonDblClick;
    const bool enter = watched == memSource && event->type() == QEvent::KeyPress &&
                       (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Return ||
                        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Enter);
    // The first press of a double click has already put the cursor on the clicked line. Returning
    // true keeps the editor from selecting the word as well; where the line names no copybook, the
    // event goes on as usual.
    if ((click || enter) && openCopybookAtCursor())
        return true;
    return QDialog::eventFilter(watched, event);
}

bool SourceViewer::openCopybookAtCursor()
{
    if (!m_copybooks)
        return false;
    const QString name = copybookNamedOn(memSource->textCursor().block().text());
    if (name.isEmpty())
        return false;
    const QList<trellant::grid::SourceFile> files = m_copybooks(name);
    // Counts as handled although nothing opens: the current file stays in view and the note says
    // why.
    if (files.isEmpty()) {
        lblNote->setText(tr("No file of copybook %1 was read by the last rebuild.").arg(name));
        lblNote->show();
        return true;
    }
    showFiles(name, files, 0);
    return true;
}

// A hit is left selected, so the next call continues behind it. When the text occurs just once,
// the second pass from the top finds the same hit again and the result is still true.
bool SourceViewer::findNext(const QString &text)
{
    if (text.isEmpty())
        return false;
    if (memSource->find(text))
        return true;
    // From the top again.
    const QTextCursor keep = memSource->textCursor();
    memSource->moveCursor(QTextCursor::Start);
    if (memSource->find(text))
        return true;
    // Without a hit, the cursor and selection return to where they were before the jump to the
    // top.
    memSource->setTextCursor(keep);
    return false;
}

void SourceViewer::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centring needs the text's height, which it has only once shown.
    memSource->centerCursor();
}

// Empty before the first showFiles(), when the list has no current item.
QString SourceViewer::currentPath() const
{
    const int i = cbxFile->currentIndex();
    return i >= 0 && i < m_files.size() ? m_files.at(i).path : QString();
}

// Follows the cursor, unlike highlightedLine(), which keeps the line asked for.
int SourceViewer::currentLine() const
{
    return memSource->textCursor().blockNumber() + 1;
}

// In the order given to showFiles(), so a position here is a valid index for chooseFile().
QStringList SourceViewer::choices() const
{
    QStringList out;
    for (const auto &f : m_files)
        out << f.path;
    return out;
}

// For a file that was cut this is only the part shown; the note is not included.
QString SourceViewer::text() const
{
    return memSource->toPlainText();
}
