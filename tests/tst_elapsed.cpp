/*
 * Checks how a number of seconds is put into words and how a stopwatch arrives at that number. The
 * stopwatch reads its time through a lambda over a local QTime, so a test moves the clock by
 * assigning to that variable and never has to wait. MarkStartTime() comes first in each run;
 * pause() and resume() then take stretches out of what is measured.
 */
#include <QtTest>

#include "rebuild/Elapsed.h"

using namespace trellant;

class TestElapsed : public QObject {
    Q_OBJECT
private slots:
    void formatDuration_data();
    void formatDuration();
    void clock_data();
    void clock();
    void secondCallMeasuresFromSameMark();
    void pausesAreLeftOut();
};

void TestElapsed::formatDuration_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    // The unit words stay plural even for 1, and the space at the end is part of the exact match.
    QTest::newRow("zero") << 0 << "0 hours 0 minutes 0 seconds ";
    QTest::newRow("75") << 75 << "0 hours 1 minutes 15 seconds ";
    QTest::newRow("3600") << 3600 << "1 hours 0 minutes 0 seconds ";
    QTest::newRow("3661") << 3661 << "1 hours 1 minutes 1 seconds ";
    QTest::newRow("7199") << 7199 << "1 hours 59 minutes 59 seconds ";
}

void TestElapsed::formatDuration()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(FormatDuration(seconds), text);
}

void TestElapsed::clock_data()
{
    QTest::addColumn<QTime>("start");
    QTest::addColumn<QTime>("end");
    QTest::addColumn<QString>("text");
    QTest::newRow("borrow across the hour")
        << QTime(10, 59, 50) << QTime(11, 0, 10) << "Loading complete after 0 hours 0 minutes 20 seconds ";
    // Whole seconds are subtracted: 2 - 0 gives 2, although only 1010 ms have passed.
    QTest::newRow("milliseconds dropped")
        << QTime(8, 0, 0, 990) << QTime(8, 0, 2, 0) << "Loading complete after 0 hours 0 minutes 2 seconds ";
    // The end is the smaller time of day: 60 - 86370 is negative, and adding a day of 86400
    // seconds gives 90.
    QTest::newRow("across midnight") << QTime(23, 59, 30) << QTime(0, 1, 0)
                                     << "Loading complete after 0 hours 1 minutes 30 seconds ";
    QTest::newRow("same second") << QTime(12, 0, 0) << QTime(12, 0, 0)
                                 << "Loading complete after 0 hours 0 minutes 0 seconds ";
}

void TestElapsed::clock()
{
    QFETCH(QTime, start);
    QFETCH(QTime, end);
    QFETCH(QString, text);
    QTime now = start;
    // The lambda holds now by reference; now is declared first and so outlives the clock.
    ElapsedClock c([&now] { return now; });
    c.MarkStartTime();
    now = end;
    QCOMPARE(c.elapsedText(), text);
    QVERIFY(c.elapsedSeconds() >= 0);
}

void TestElapsed::secondCallMeasuresFromSameMark()
{
    QTime now(9, 0, 0);
    ElapsedClock c([&now] { return now; });
    c.MarkStartTime();
    now = QTime(9, 0, 5);
    QCOMPARE(c.elapsedSeconds(), 5);
    now = QTime(9, 1, 5);
    QCOMPARE(c.elapsedSeconds(), 65);
}

void TestElapsed::pausesAreLeftOut()
{
    QTime now(9, 0, 0);
    ElapsedClock c([&now] { return now; });
    c.MarkStartTime();
    now = QTime(9, 0, 10);
    c.pause();
    now = QTime(9, 5, 10); // five minutes in a dialog
    QCOMPARE(c.elapsedSeconds(), 10); // not counted while it lasts either
    c.pause(); // nested: one pause
    now = QTime(9, 6, 10);
    c.resume();
    QCOMPARE(c.elapsedSeconds(), 10);
    c.resume();
    now = QTime(9, 6, 15);
    // 375 seconds since the mark, less the 360 paused from 9:00:10 to 9:06:10.
    QCOMPARE(c.elapsedSeconds(), 15);
    c.resume(); // one too many changes nothing
    QCOMPARE(c.elapsedText(), QStringLiteral("Loading complete after 0 hours 0 minutes 15 seconds "));
    // A new mark forgets the pauses of the run before.
    c.MarkStartTime();
    now = QTime(9, 6, 20);
    QCOMPARE(c.elapsedSeconds(), 5);
}

QTEST_GUILESS_MAIN(TestElapsed)
#include "tst_elapsed.moc"
