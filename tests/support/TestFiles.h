#pragma once
// Files for fixtures. The writers report failure instead of stopping the
// run, so a test states them in QVERIFY and a failed write names its line.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace testsupport {

// Writes `bytes` to `path`, creating the folders on the way and replacing
// what was there.
[[nodiscard]] bool writeFile(const QString &path, const QByteArray &bytes);

// Writes each line followed by '\n', as Latin-1 (fixture sources are ASCII).
[[nodiscard]] bool writeLines(const QString &path, const QStringList &lines);

// A file of `size` bytes that takes no disk: all zeros, no line end.
[[nodiscard]] bool writeSparse(const QString &path, qint64 size);

// The whole file; empty when it cannot be read.
QByteArray readFile(const QString &path);

// The text of a PDF file laid out as printed (pdftotext -layout), pages
// ending in a form feed; "<pdftotext failed: reason>" when it cannot be read.
QString pdfText(const QString &pdf);

} // namespace testsupport
