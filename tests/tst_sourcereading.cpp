// The rebuild's read-ahead: every stream hands back its readings in list
// order and with the same content whatever the threads, the bounds and
// whether the copybook texts are shared; a program read once for its count
// and its scan gives what two readings give.
#include <QTemporaryDir>
#include <QtTest>

#include "TestFiles.h"
#include "inventory/SourcePatterns.h"
#include "rebuild/SourceKinds.h"
#include "rebuild/SourceReading.h"
#include "common/Error.h"
#include "inventory/MemberName.h"

using namespace trellant;
using namespace testsupport;

Q_DECLARE_METATYPE(ReadingLimits)

class TestSourceReading : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void streamsInListOrder_data();
    void streamsInListOrder();
    void countAndScanStayInStep();
    void smallFilesClaimedTogether();

private:
    static constexpr int kPrograms = 300;
    QTemporaryDir m_dir;
    QStringList m_programs;
    QStringList m_copybooks;
    QHash<QString, QString> m_catalogue;
    QString m_missing;
};

namespace {
// Every 50th program, from the 7th on, has a CALL name too long for its
// table before its last COPY: the scan ends there, the count does not.
bool stopsEarly(int i)
{
    return i % 50 == 7;
}
const SourceKind &kind(const QString &name)
{
    for (const SourceKind &k : SourceKinds()) {
        if (k.name == name)
            return k;
    }
    throw Error(QStringLiteral("no source kind ") + name);
}
} // namespace

void TestSourceReading::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString root = m_dir.path();
    // A copybook of the same name outside the catalogue comes first in the
    // list: its text must not stand in for the catalogue's.
    const QString stray = root + "/other/cpy3.cpy";
    QVERIFY(writeFile(stray, "       01 WS-PGM PIC X(8) VALUE 'WRONG3'.\n"));
    m_copybooks << stray;
    for (int k = 0; k < 7; ++k) {
        const QString path = root + QStringLiteral("/lib/CPY%1.cpy").arg(k);
        QVERIFY(writeFile(path, QStringLiteral("      * copybook %1\n"
                                               "       01 WS-PGM PIC X(8) VALUE 'TGT%1'.\n"
                                               "           CALL 'INCPY%1'.\n")
                                    .arg(k)
                                    .toUtf8()));
        m_copybooks << path;
    }
    for (const QString &path : m_copybooks)
        m_catalogue.insert(MemberName(path).toUpper(), path); // the last of a name wins, as in the rebuild
    QCOMPARE(m_catalogue.value("CPY3"), root + "/lib/CPY3.cpy");

    for (int i = 0; i < kPrograms; ++i) {
        const QString path = root + QStringLiteral("/src/P%1.CBL").arg(i, 3, 10, QLatin1Char('0'));
        QByteArray text = QStringLiteral("       COPY CPY%1.\n"
                                         "       CALL 'SUB%2' USING X.\n")
                              .arg(i % 7)
                              .arg(i)
                              .toUtf8();
        if (stopsEarly(i))
            text += "       CALL 'ABCDEFGHIJKLMNOPQRSTUVWXYZ'.\n";
        text += "       CALL WS-PGM.\n       COPY LAST.\n";
        QVERIFY(writeFile(path, text));
        m_programs << path;
        if (i == 100) {
            m_missing = root + "/src/GONE.CBL";
            m_programs << m_missing;
        }
    }
}

void TestSourceReading::streamsInListOrder_data()
{
    QTest::addColumn<ReadingLimits>("limits");
    QTest::addColumn<bool>("countPrograms");
    QTest::newRow("defaults") << ReadingLimits {} << true;
    QTest::newRow("one thread") << ReadingLimits {1} << true;
    // Nothing may wait ahead: every program is read apart for its count
    // and for its scan, and each thread waits for the taker.
    QTest::newRow("three threads, no room ahead") << ReadingLimits {3, 1, 1, 1} << true;
    QTest::newRow("copybook texts not shared") << ReadingLimits {2, 256, 1 << 20, 1 << 20, 0} << true;
    QTest::newRow("scan only") << ReadingLimits {2} << false;
    // Threads waiting for room are woken one at a time, once a part of a
    // bound is free, and wake each other: with many threads and bounds of a
    // few files each, every file still comes, in order.
    QTest::newRow("eight threads, little room ahead") << ReadingLimits {8, 32, 2048, 4096} << true;
    QTest::newRow("eight threads, scan only, little room") << ReadingLimits {8, 32, 2048, 4096} << false;
}

void TestSourceReading::streamsInListOrder()
{
    QFETCH(ReadingLimits, limits);
    QFETCH(bool, countPrograms);
    // The passes of a rebuild, each kind read by its own reader: the
    // copybooks whole, however far ahead; the programs' counts when
    // wanted; the programs whole.
    std::vector<KindFiles> kinds {{kind(kCopybookKind).reader, m_copybooks}, {kind(kProgramKind).reader, m_programs}};
    std::vector<ReadingPass> passes {{0, true}};
    const std::size_t copybookPass = 0, countPass = passes.size();
    if (countPrograms)
        passes.push_back({1, false, limits.countAhead, limits.countHeld});
    const std::size_t scanPass = passes.size();
    passes.push_back({1, true, 0, limits.scanHeld});
    SourceReading reading(kinds, passes, m_catalogue, limits);

    // The order the rebuild takes them in: the counts, the copybooks, the scan.
    if (countPrograms) {
        for (const QString &path : m_programs) {
            const FileReading r = reading.take(countPass);
            if (path == m_missing) {
                QCOMPARE(r.status, LineReader::Status::NotFound);
                continue;
            }
            QCOMPARE(r.status, LineReader::Status::Done);
            const int i = MemberName(path).mid(1).toInt();
            QCOMPARE(r.counts.total, stopsEarly(i) ? 5 : 4);
            QCOMPARE(r.counts.code, r.counts.total);
        }
    }
    QVERIFY(!reading.allTaken(copybookPass));
    for (const QString &path : m_copybooks) {
        const FileReading r = reading.take(copybookPass);
        QCOMPARE(r.status, LineReader::Status::Done);
        QVERIFY(r.regularFile);
        QCOMPARE(r.size, quint64(QFileInfo(path).size()));
        if (path.contains("/lib/")) {
            QCOMPARE(r.counts.total, 3);
            QCOMPARE(r.counts.comment, 1);
            QCOMPARE(r.refs.size(), std::size_t(1));
            QCOMPARE(r.refs[0].name, "INCPY" + MemberName(path).mid(3));
            QCOMPARE(r.refs[0].line, 3);
        }
    }
    QVERIFY(reading.allTaken(copybookPass));

    for (const QString &path : m_programs) {
        const FileReading r = reading.take(scanPass);
        if (path == m_missing) {
            QCOMPARE(r.status, LineReader::Status::NotFound);
            QVERIFY(r.refs.empty() && r.statements.calls.empty());
            continue;
        }
        const int i = MemberName(path).mid(1).toInt();
        QCOMPARE(r.status, LineReader::Status::Done);
        QCOMPARE(r.scanStopped, stopsEarly(i));
        QStringList refs;
        for (const FoundRef &ref : r.refs)
            refs << QStringLiteral("%1:%2:%3%4").arg(int(ref.kind)).arg(ref.name).arg(ref.line).arg(ref.tooLong ? "!" : "");
        QStringList expected {QStringLiteral("1:CPY%1:1").arg(i % 7), QStringLiteral("2:SUB%1:2").arg(i)};
        if (stopsEarly(i))
            expected << "2:ABCDEFGHIJKLMNOPQRSTUVWXYZ:3!";
        else
            expected << "2:WS-PGM:3" << "1:LAST:4";
        QCOMPARE(refs, expected);

        // The statement reading reads the program whole, with the
        // catalogue's copybook in place: the data name resolves to the
        // VALUE there, never to the stray copybook's.
        QStringList calls;
        for (const ProgramCall &call : r.statements.calls)
            calls << QStringLiteral("%1:%2:%3").arg(call.target, ResolvedByText(call.resolvedBy)).arg(call.place.codeline);
        QStringList expectedCalls {QStringLiteral("INCPY%1:literal:1").arg(i % 7), QStringLiteral("SUB%1:literal:2").arg(i)};
        if (stopsEarly(i))
            expectedCalls << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ:literal:3");
        expectedCalls << QStringLiteral("TGT%1:value:%2").arg(i % 7).arg(stopsEarly(i) ? 4 : 3);
        QCOMPARE(calls, expectedCalls);
        QCOMPARE(r.statements.includes.size(), std::size_t(2));
        QCOMPARE(r.statements.includes[1].copybook, QStringLiteral("LAST"));
        QCOMPARE(r.statements.problems, QStringList());
    }
    QVERIFY_THROWS_EXCEPTION(Error, reading.take(scanPass));
}

void TestSourceReading::countAndScanStayInStep()
{
    // The counts may run only a few files ahead of their taker, the scan
    // far. While the taker is busy elsewhere (the rebuild writing the
    // copybooks' rows), the scan must not read on alone: the two passes
    // would fall out of step, and every later program would be read once
    // for its scan and again for its count.
    ReadingLimits limits;
    limits.threads = 4;
    limits.countAhead = 4;
    std::vector<KindFiles> kinds {{kind(kCopybookKind).reader, m_copybooks}, {kind(kProgramKind).reader, m_programs}};
    std::vector<ReadingPass> passes {{0, true}, {1, false, limits.countAhead, limits.countHeld}, {1, true, 0, limits.scanHeld}};
    SourceReading reading(kinds, passes, m_catalogue, limits);
    quint64 bytes = 0;
    for (const QString &path : m_copybooks + m_programs)
        bytes += quint64(QFileInfo(path).size());
    for (qsizetype i = 0; i < m_copybooks.size(); ++i)
        reading.take(0);
    QTest::qWait(200); // the threads' chance to run ahead
    // The rebuild's order: a count, then the scan readings that are there.
    for (qsizetype i = 0; i < m_programs.size(); ++i) {
        QCOMPARE(reading.take(1).status,
                 m_programs.at(i) == m_missing ? LineReader::Status::NotFound : LineReader::Status::Done);
        QCOMPARE(reading.take(2).status,
                 m_programs.at(i) == m_missing ? LineReader::Status::NotFound : LineReader::Status::Done);
    }
    QCOMPARE(reading.bytesRead(), bytes);
}

void TestSourceReading::smallFilesClaimedTogether()
{
    // A pass without bounds (the copybooks, with and without their counts)
    // hands each thread a few files at a time: with many more files than a
    // claim holds, many threads and the taker now and then behind, each
    // file's reading still comes once, to its own place, for both passes.
    const QString root = m_dir.filePath(QStringLiteral("many"));
    QStringList files;
    quint64 bytes = 0;
    for (int k = 0; k < 203; ++k) {
        const QString path = root + QStringLiteral("/C%1.cpy").arg(k, 3, 10, QLatin1Char('0'));
        QByteArray text;
        for (int line = 0; line <= k % 13; ++line)
            text += "       01 A PIC X.\n";
        text += QStringLiteral("           CALL 'SUB%1'.\n").arg(k).toUtf8();
        QVERIFY(writeFile(path, text));
        files << path;
        bytes += quint64(text.size());
    }
    files.insert(50, root + QStringLiteral("/GONE.cpy"));
    for (const bool counted : {false, true}) {
        ReadingLimits limits;
        limits.threads = 8;
        std::vector<KindFiles> kinds {{kind(kCopybookKind).reader, files}};
        std::vector<ReadingPass> passes {{0, true}};
        if (counted)
            passes.insert(passes.begin(), ReadingPass {0, false});
        SourceReading reading(kinds, passes, {}, limits);
        for (qsizetype i = 0; i < files.size(); ++i) {
            if (i % 40 == 0)
                QTest::qWait(20); // the threads run ahead while the taker is away
            const bool gone = i == 50;
            const int k = int(i < 50 ? i : i - 1);
            for (std::size_t pass = 0; pass < passes.size(); ++pass) {
                const FileReading r = reading.take(pass);
                QCOMPARE(r.status, gone ? LineReader::Status::NotFound : LineReader::Status::Done);
                if (gone)
                    continue;
                QCOMPARE(r.counts.total, k % 13 + 2);
                if (passes[pass].whole) {
                    QCOMPARE(r.refs.size(), std::size_t(1));
                    QCOMPARE(r.refs[0].name, QStringLiteral("SUB%1").arg(k));
                }
            }
        }
        QCOMPARE(reading.bytesRead(), bytes);
    }
}

QTEST_GUILESS_MAIN(TestSourceReading)
#include "tst_sourcereading.moc"
