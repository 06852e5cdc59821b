#pragma once
#include <QDialog>

#include <functional>

#include "reports/GridText.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSyntaxHighlighter;

// A read-only window onto one source file, opened from a row of the
// Analyze page's grid: the line the row names highlighted, the sequence
// area (columns 1 to 6), the indicator (7) and the identification area (73
// to 80) shaded, COPY, CALL and EXEC statements marked. Find (Ctrl+F, Enter
// for the next hit) and Line (Ctrl+G) sit above the text. Where one name
// has several files the list at the top offers each of them.
//
// Any bytes show: a line that is not UTF-8 is read as Latin-1. A file
// larger than kMaxShownBytes or longer than kMaxShownLines shows its start,
// and says so, so that a huge file cannot hold the window up.
class SourceViewer : public QDialog {
    Q_OBJECT
public:
    static constexpr qint64 kMaxShownBytes = 16 * 1024 * 1024;
    static constexpr int kMaxShownLines = 200000;

    explicit SourceViewer(QWidget *parent = nullptr);

    // Shows the first of `files` (all named `name`) at `line` (1-based;
    // 0: the top, nothing highlighted).
    void showFiles(const QString &name, const QList<trellant::grid::SourceFile> &files, int line);
    // Opens the file at `index` of the list, at the line asked for.
    void chooseFile(int index);
    void goToLine(int line);
    // Finds the next hit of `text` after the cursor, case-insensitively,
    // from the top again after the last one; false when there is none.
    bool findNext(const QString &text);
    // Where the files of a copybook named in the source are found, for a
    // double click (or Enter) on its COPY statement; none: no such opening.
    using CopybookLookup = std::function<QList<trellant::grid::SourceFile>(const QString &name)>;
    void setCopybookLookup(CopybookLookup lookup) { m_copybooks = std::move(lookup); }
    // Opens the copybook the COPY statement on the cursor's line names;
    // false where the line names none.
    bool openCopybookAtCursor();

    // What the window shows: the file, the line the cursor is on (1-based),
    // the line highlighted (0: none), the paths offered.
    QString currentPath() const;
    int currentLine() const;
    int highlightedLine() const { return m_line; }
    QStringList choices() const;
    // The text as shown.
    QString text() const;

    QComboBox *cbxFile;
    QLineEdit *edtFind;
    QLineEdit *edtLine;
    QLabel *lblNote;
    QPlainTextEdit *memSource;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void load(const QString &path);
    void markLine(int line);

    QList<trellant::grid::SourceFile> m_files;
    QString m_name;
    int m_line = 0; // the line the row named
    QSyntaxHighlighter *m_highlighter = nullptr;
    CopybookLookup m_copybooks;
};
