// Line splitting and classification: the bytes of a file, not its text.
#include <QtTest>

#include "analysis/LineCounter.h"
#include "analysis/LineReader.h"
#include "common/Error.h"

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

private:
    QTemporaryDir m_dir;
    QString write(const QByteArray &bytes, const QString &name = QStringLiteral("f.cbl"))
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write fixture");
        return path;
    }
};

void TestLineCounter::counts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<int>>("expected"); // total, code, comment, blank

    QTest::newRow("empty file") << QByteArray() << QList<int>{0, 0, 0, 0};
    QTest::newRow("three bytes, no line end") << QByteArray("abc") << QList<int>{1, 0, 0, 1};
    QTest::newRow("comment, code, sequence number, CR LF")
        << QByteArray("      * remark\r\n000100 MOVE A TO B.\r\n000200\r\n") << QList<int>{3, 1, 1, 1};
    QTest::newRow("72 spaces is code") << QByteArray(72, ' ') + "\n" << QList<int>{1, 1, 0, 0};
    QTest::newRow("empty line and six spaces are blank") << QByteArray("\n      \n") << QList<int>{2, 0, 0, 2};
    QTest::newRow("tab counts as one byte") << QByteArray("\t*x\n") << QList<int>{1, 0, 0, 1};
    QTest::newRow("tab then five spaces then star") << QByteArray("\t     *rest\n") << QList<int>{1, 0, 1, 0};
    QTest::newRow("lone CR line ends") << QByteArray("      *a\r       b\r\r") << QList<int>{3, 1, 1, 1};
    QTest::newRow("LF CR is two line ends") << QByteArray("x\n\ry") << QList<int>{3, 0, 0, 3};
    QTest::newRow("Ctrl-Z after last line end adds nothing") << QByteArray("       a\n\x1A") << QList<int>{1, 1, 0, 0};
    QTest::newRow("bytes after Ctrl-Z are not read")
        << QByteArray("       a\n  \x1A       b\n       c\n") << QList<int>{2, 1, 0, 1};
    QTest::newRow("slash and D in column 7 are code")
        << QByteArray("      /x\n      Dx\n      *x\n") << QList<int>{3, 2, 1, 0};
    QTest::newRow("star elsewhere has no effect") << QByteArray("*      x\n       *\n") << QList<int>{2, 2, 0, 0};
    QTest::newRow("NUL bytes are ordinary") << QByteArray("\0\0\0\0\0\0*\0\n", 9) << QList<int>{1, 0, 1, 0};
}

void TestLineCounter::counts()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<int>, expected);
    LineReader reader;
    LineCounts c;
    QVERIFY(CountFileLines(reader, write(bytes), c));
    QCOMPARE((QList<int>{c.total, c.code, c.comment, c.blank}), expected);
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
    QCOMPARE(reference, (QList<QByteArray>{"      *one", "       two", "", "     3", "", "       four"}));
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
    QVERIFY(!CountFileLines(reader, m_dir.filePath(QStringLiteral("gone.cbl")), c));
    QDir(m_dir.path()).mkdir(QStringLiteral("dir.cbl"));
    QVERIFY(!CountFileLines(reader, m_dir.filePath(QStringLiteral("dir.cbl")), c));
#ifdef Q_OS_UNIX
    // A pipe must not block the count: it is not a source file.
    const QByteArray fifo = QFile::encodeName(m_dir.filePath(QStringLiteral("pipe.cbl")));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    QVERIFY(!CountFileLines(reader, QString::fromLocal8Bit(fifo), c));
    if (::geteuid() != 0) {
        const QString locked = write("       x\n", QStringLiteral("locked.cbl"));
        QFile::setPermissions(locked, QFileDevice::Permissions());
        QVERIFY_THROWS_EXCEPTION(trellant::Error, CountFileLines(reader, locked, c));
    }
#endif
}

void TestLineCounter::longLineWithoutEnd()
{
    const QByteArray big(50 * 1024 * 1024, 'x');
    LineReader reader;
    LineCounts c;
    QVERIFY(CountFileLines(reader, write(big, QStringLiteral("big.cbl")), c));
    QCOMPARE((QList<int>{c.total, c.code, c.comment, c.blank}), (QList<int>{1, 1, 0, 0}));
}

QTEST_GUILESS_MAIN(TestLineCounter)
#include "tst_linecounter.moc"
