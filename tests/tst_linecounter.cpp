// Line splitting and classification: the bytes of a file, not its text.
#include <QtTest>

#include "TestFiles.h"
#include "analysis/LineCounter.h"
#include "analysis/LineReader.h"

#include <limits>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace trellant;

class TestLineCounter : public QObject {
    Q_OBJECT
private slots:
    void counts_data();
    void counts();
    void chunkBoundaries();
    void missingAndSpecialFiles();
    void longLineWithoutEnd();
    void longLinesStayBounded();
    void countsAreSixtyFourBit();

private:
    QTemporaryDir m_dir;
    QString write(const QByteArray &bytes, const QString &name = QStringLiteral("f.cbl"))
    {
        const QString path = m_dir.filePath(name);
        if (!testsupport::writeFile(path, bytes))
            qFatal("cannot write fixture");
        return path;
    }
};

void TestLineCounter::counts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<qint64>>("expected"); // total, code, comment, blank

    QTest::newRow("empty file") << QByteArray() << QList<qint64> {0, 0, 0, 0};
    QTest::newRow("three bytes, no line end") << QByteArray("abc") << QList<qint64> {1, 0, 0, 1};
    QTest::newRow("comment, code, sequence number, CR LF")
        << QByteArray("      * remark\r\n000100 MOVE A TO B.\r\n000200\r\n") << QList<qint64> {3, 1, 1, 1};
    QTest::newRow("72 spaces is code") << QByteArray(72, ' ') + "\n" << QList<qint64> {1, 1, 0, 0};
    QTest::newRow("empty line and six spaces are blank") << QByteArray("\n      \n") << QList<qint64> {2, 0, 0, 2};
    QTest::newRow("tab counts as one byte") << QByteArray("\t*x\n") << QList<qint64> {1, 0, 0, 1};
    QTest::newRow("tab then five spaces then star") << QByteArray("\t     *rest\n") << QList<qint64> {1, 0, 1, 0};
    QTest::newRow("lone CR line ends") << QByteArray("      *a\r       b\r\r") << QList<qint64> {3, 1, 1, 1};
    QTest::newRow("LF CR is two line ends") << QByteArray("x\n\ry") << QList<qint64> {3, 0, 0, 3};
    QTest::newRow("Ctrl-Z after last line end adds nothing")
        << QByteArray("       a\n\x1A") << QList<qint64> {1, 1, 0, 0};
    QTest::newRow("bytes after Ctrl-Z are not read")
        << QByteArray("       a\n  \x1A       b\n       c\n") << QList<qint64> {2, 1, 0, 1};
    QTest::newRow("slash and D in column 7 are code")
        << QByteArray("      /x\n      Dx\n      *x\n") << QList<qint64> {3, 2, 1, 0};
    QTest::newRow("star elsewhere has no effect") << QByteArray("*      x\n       *\n") << QList<qint64> {2, 2, 0, 0};
    QTest::newRow("NUL bytes are ordinary") << QByteArray("\0\0\0\0\0\0*\0\n", 9) << QList<qint64> {1, 0, 1, 0};
}

void TestLineCounter::counts()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<qint64>, expected);
    LineReader reader;
    LineCounts c;
    QCOMPARE(CountFileLines(reader, write(bytes), c), LineReader::Status::Done);
    QCOMPARE((QList<qint64> {c.total, c.code, c.comment, c.blank}), expected);
    QCOMPARE(c.total, c.code + c.comment + c.blank);
}

void TestLineCounter::chunkBoundaries()
{
    // The same file read with every small chunk size must split into the same
    // lines: a CR LF or a line torn across two reads is still one line end.
    const QByteArray bytes("      *one\r\n       two\r\r\n     3\n\r       four\r");
    const QString path = write(bytes);
    QList<QByteArray> reference;
    {
        LineReader whole;
        whole.forEachLine(path, [&](std::string_view l) {
            reference << QByteArray(l.data(), qsizetype(l.size()));
            return true;
        });
    }
    QCOMPARE(reference, (QList<QByteArray> {"      *one", "       two", "", "     3", "", "       four"}));
    for (std::size_t chunk = 1; chunk <= 8; ++chunk) {
        LineReader r(chunk);
        QList<QByteArray> lines;
        r.forEachLine(path, [&](std::string_view l) {
            lines << QByteArray(l.data(), qsizetype(l.size()));
            return true;
        });
        QCOMPARE(lines, reference);
    }
}

void TestLineCounter::missingAndSpecialFiles()
{
    LineReader reader;
    LineCounts c;
    using S = LineReader::Status;
    QCOMPARE(CountFileLines(reader, m_dir.filePath(QStringLiteral("gone.cbl")), c), S::NotFound);
    QDir(m_dir.path()).mkdir(QStringLiteral("dir.cbl"));
    QCOMPARE(CountFileLines(reader, m_dir.filePath(QStringLiteral("dir.cbl")), c), S::NotFound);
#ifdef Q_OS_UNIX
    // A pipe must not block the count: it is not a source file.
    const QByteArray fifo = QFile::encodeName(m_dir.filePath(QStringLiteral("pipe.cbl")));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    QCOMPARE(CountFileLines(reader, QString::fromLocal8Bit(fifo), c), S::NotFound);
    // A file that is there but cannot be read is reported, not thrown: the
    // rebuild skips it and goes on. Permissions stop anyone but root;
    // /proc/self/mem is a regular file whose first bytes nobody can read.
    QStringList unreadable;
    if (::geteuid() != 0) {
        const QString locked = write("       x\n", QStringLiteral("locked.cbl"));
        QFile::setPermissions(locked, QFileDevice::Permissions());
        unreadable << locked;
    }
#ifdef Q_OS_LINUX
    const QString mem = m_dir.filePath(QStringLiteral("mem.cbl"));
    QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), mem));
    unreadable << mem;
#endif
    for (const QString &path : std::as_const(unreadable)) {
        QCOMPARE(CountFileLines(reader, path, c), S::Unreadable);
        QVERIFY2(reader.error().contains(path), qPrintable(reader.error()));
    }
#endif
}

void TestLineCounter::longLineWithoutEnd()
{
    const QByteArray big(50 * 1024 * 1024, 'x');
    LineReader reader;
    LineCounts c;
    QCOMPARE(CountFileLines(reader, write(big, QStringLiteral("big.cbl")), c), LineReader::Status::Done);
    QCOMPARE((QList<qint64> {c.total, c.code, c.comment, c.blank}), (QList<qint64> {1, 1, 0, 0}));
}

void TestLineCounter::longLinesStayBounded()
{
    // A line longer than the limit is handed on cut to the limit and still
    // counts as one line; the buffer never grows past the limit, whatever
    // the line's length (a file of one endless line would otherwise cost
    // its size in memory, or fail to allocate).
    const std::size_t limit = 1000;
    const QByteArray bytes =
        "       COPY A.\n" + QByteArray(3 * 1024 * 1024, 'x') + "\n       b\n" + QByteArray(5000, 'y');
    const QString path = write(bytes, QStringLiteral("long.cbl"));
    for (std::size_t chunk : {std::size_t(7), std::size_t(4096), std::size_t(1) << 18}) {
        LineReader reader(chunk, limit);
        QList<qsizetype> sizes;
        std::size_t mostCapacity = 0;
        QCOMPARE(reader.forEachLine(path,
                                    [&](std::string_view l) {
                                        sizes << qsizetype(l.size());
                                        mostCapacity = std::max(mostCapacity, reader.carryCapacity());
                                        return true;
                                    }),
                 LineReader::Status::Done);
        QCOMPARE(sizes, (QList<qsizetype> {14, qsizetype(limit), 8, qsizetype(limit)}));
        // The string may round a reservation up to twice its old size.
        QVERIFY2(mostCapacity <= 2 * limit, qPrintable(QString::number(mostCapacity)));
    }
}

void TestLineCounter::countsAreSixtyFourBit()
{
    // Past 2^31 lines a 32-bit count wraps to a negative number.
    LineCounts c;
    c.total = c.code = std::numeric_limits<qint32>::max();
    c.add("       MOVE A TO B.");
    QCOMPARE(c.total, qint64(1) << 31);
    QCOMPARE(c.code, qint64(1) << 31);
}

QTEST_GUILESS_MAIN(TestLineCounter)
#include "tst_linecounter.moc"
