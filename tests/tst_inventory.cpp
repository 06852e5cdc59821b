// The walk: order, masks, dot directories, links and unreadable folders;
// file names that are not UTF-8 and how names are shown.
#include <QtTest>

#include <QRandomGenerator>
#include <QScopeGuard>

#include "ByteNames.h"
#include "CliRunner.h"
#include "TestFiles.h"
#include "common/DisplayText.h"
#include "inventory/MemberName.h"
#include "inventory/PathCodec.h"
#include "inventory/SourceInventory.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace testsupport;
using namespace trellant;

namespace {

// An empty file, with the folders on its way.
void touch(const QString &path)
{
    if (!writeFile(path, {}))
        qFatal("cannot create %s", qPrintable(path));
}

QStringList relative(const QString &root, const QStringList &paths)
{
    QStringList out;
    for (const QString &p : paths) {
        if (!p.startsWith(root))
            return {QStringLiteral("not under root: ") + p};
        out << p.mid(root.size());
    }
    return out;
}

} // namespace

class TestInventory : public QObject {
    Q_OBJECT
private slots:
    void memberName_data();
    void memberName();
    void orderAndMasks();
    void kindsFromPatterns();
    void trailingSeparator();
    void patternMatches_data();
    void patternMatches();
    void firstKindTakesTheFile();
    void patternLists_data();
    void patternLists();
    void listsOverStandard();
    void linksAndUnreadableFolders();
    void linkLatticeIsWalkedOnce();
    void unreadableFoldersAreReported();
    void missingStartDirectory();
    void pathCodec_data();
    void pathCodec();
    void pathCodecRoundTrip();
    void undecodableNamesAreListedAndOpen();
};

void TestInventory::memberName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("only an extension") << "/src/.CBL"
                                       << ".CBL";
    QTest::newRow("slashes") << "/src/batch/a.b.cpy"
                             << "a.b";
    QTest::newRow("no extension") << "/src/README"
                                  << "README";
    QTest::newRow("no folder") << "PROG.CBL"
                               << "PROG";
#ifdef Q_OS_WIN
    QTest::newRow("backslashes") << "C:\\src\\batch\\Prog2.cbl"
                                 << "Prog2";
    QTest::newRow("two dots") << "C:\\SRC\\PAY.V2.CBL"
                              << "PAY.V2";
    QTest::newRow("colon") << "LIB:MEMBER.cob"
                           << "MEMBER";
    QTest::newRow("mixed separators") << "C:/src\\x/P.cbl"
                                      << "P";
#else
    // Only '/' separates on Unix: a colon or a backslash is part of the name.
    QTest::newRow("colon in the name") << "/src/a:b.CBL"
                                       << "a:b";
    QTest::newRow("backslash in the name") << "/src/pay\\v2.CBL"
                                           << "pay\\v2";
    QTest::newRow("drive-like prefix") << "LIB:MEMBER.cob"
                                       << "LIB:MEMBER";
    QTest::newRow("two dots, backslashes") << "/src/C:\\SRC\\PAY.V2.CBL"
                                           << "C:\\SRC\\PAY.V2";
    // Bytes that are not UTF-8 are stored read as Latin-1, as names from
    // source lines are; valid UTF-8 stays as it is.
    QTest::newRow("Latin-1 byte") << DecodePath("/src/caf\xE9.CBL") << QStringLiteral("caf\u00E9");
    QTest::newRow("UTF-8 name") << DecodePath("/src/caf\xC3\xA9.CBL") << QStringLiteral("caf\u00E9");
    QTest::newRow("mixed bytes read as Latin-1")
        << DecodePath("/src/\xC3\xA9\xFF.cpy") << QStringLiteral("\u00C3\u00A9\u00FF");
    QTest::newRow("bad bytes in the folder only") << DecodePath("/\xFF/P.cbl") << "P";
#endif
}

void TestInventory::memberName()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(MemberName(path), name);
}

void TestInventory::orderAndMasks()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    touch(root + "/B.CBL");
    touch(root + "/sub/A.PCO");
    touch(root + "/sub/Y.CBL");
    touch(root + "/sub/deeper/Z.cob");
    touch(root + "/main.pco");
    touch(root + "/ORDERS.CPY");
    touch(root + "/sub/lower.cpy");
    touch(root + "/.hidden.cbl"); // dot files are listed
    touch(root + "/.git/INSIDE.CBL"); // dot directories are not entered
    touch(root + "/notes.txt");
    touch(root + "/sub/X.CBL.bak");

    const SourceLists lists = FindSourceFiles(root);
    const QStringList programs = relative(root, lists.programs());
    const QStringList copybooks = relative(root, lists.copybooks());

    // All PCO before all CBL before all COB; a directory's own files first.
    QCOMPARE(programs.size(), 6);
    QCOMPARE(QSet<QString>(programs.begin(), programs.begin() + 2), (QSet<QString> {"/main.pco", "/sub/A.PCO"}));
    QCOMPARE(programs.indexOf("/main.pco"), 0);
    QCOMPARE(QSet<QString>(programs.begin() + 2, programs.begin() + 4), (QSet<QString> {"/B.CBL", "/.hidden.cbl"}));
    QCOMPARE(programs.at(4), QStringLiteral("/sub/Y.CBL"));
    QCOMPARE(programs.at(5), QStringLiteral("/sub/deeper/Z.cob"));
    QCOMPARE(copybooks, (QStringList {"/ORDERS.CPY", "/sub/lower.cpy"}));

    // The single-mask walk gives the same group as the combined search.
    QStringList cbl;
    FindFilesInTree(cbl, root, QStringLiteral("*.CBL"));
    QCOMPARE(relative(root, cbl), programs.mid(2, 3));
}

void TestInventory::kindsFromPatterns()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    touch(root + "/A.JCL");
    touch(root + "/sub/b.jcl");
    touch(root + "/PROC1.txt");
    touch(root + "/sub/PROC22.txt"); // "?" is one character
    touch(root + "/B.CBL");
    touch(root + "/ORDERS.CPY");
    touch(root + "/PAY.prc");
    touch(root + "/sub/PAY2.PROC");
    touch(root + "/CARDS.ctl");
    touch(root + "/sub/MORE.cntl");
    touch(root + "/ONLINE.csd");
    const SourcePatterns patterns({{QStringLiteral("jcl"), {QStringLiteral("*.jcl"), QStringLiteral("PROC?.*")}},
                                   {kProgramKind, {QStringLiteral("*.cbl")}}});
    const SourceLists lists = FindSourceFiles(root, patterns);

    // Each kind holds its patterns' groups one after the other, whatever
    // the case of the names; a kind not asked for lists nothing.
    QCOMPARE(QSet<QString>(lists.byKind.keyBegin(), lists.byKind.keyEnd()), (QSet<QString> {"jcl", kProgramKind}));
    QCOMPARE(relative(root, lists.paths(QStringLiteral("jcl"))), (QStringList {"/A.JCL", "/sub/b.jcl", "/PROC1.txt"}));
    QCOMPARE(relative(root, lists.programs()), QStringList {"/B.CBL"});
    QVERIFY(lists.copybooks().isEmpty());
    // The standard patterns: programs, copybooks, jobs, procedures,
    // control cards and CICS definitions, nothing else.
    const SourceLists standard = FindSourceFiles(root);
    QCOMPARE(QSet<QString>(standard.byKind.keyBegin(), standard.byKind.keyEnd()),
             (QSet<QString> {kProgramKind, kCopybookKind, kJobKind, kProcedureKind, kControlCardKind,
                             kDefinitionKind}));
    QCOMPARE(relative(root, standard.copybooks()), QStringList {"/ORDERS.CPY"});
    QCOMPARE(relative(root, standard.paths(kJobKind)), (QStringList {"/A.JCL", "/sub/b.jcl"}));
    QCOMPARE(relative(root, standard.paths(kProcedureKind)), (QStringList {"/PAY.prc", "/sub/PAY2.PROC"}));
    QCOMPARE(relative(root, standard.paths(kControlCardKind)), (QStringList {"/CARDS.ctl", "/sub/MORE.cntl"}));
    QCOMPARE(relative(root, standard.paths(kDefinitionKind)), QStringList {"/ONLINE.csd"});
    QVERIFY(standard.paths(QStringLiteral("jcl")).isEmpty());
}

void TestInventory::trailingSeparator()
{
    QTemporaryDir dir;
    touch(dir.path() + "/batch/Prog2.cbl");
    const SourceLists plain = FindSourceFiles(dir.path());
    const SourceLists slashed = FindSourceFiles(dir.path() + QDir::separator());
    QCOMPARE(plain.programs(), slashed.programs());
    QCOMPARE(plain.programs(),
             (QStringList {dir.path() + QDir::separator() + "batch" + QDir::separator() + "Prog2.cbl"}));
}

// One file below the start directory, one pattern: whether the search
// lists it. The path is bytes, "/" between folders, created as it is.
void TestInventory::patternMatches_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("listed");
    QTest::newRow("case of the extension") << QByteArray("sub/prog.cbl") << "*.CBL" << true;
    QTest::newRow("case of a whole name") << QByteArray("Payroll") << "PAYROLL" << true;
    QTest::newRow("? is one character") << QByteArray("AB.cbl") << "?B.CBL" << true;
    QTest::newRow("? is not two") << QByteArray("AAB.cbl") << "?B.cbl" << false;
    QTest::newRow("? is not none") << QByteArray("B.cbl") << "?B.cbl" << false;
    QTest::newRow("? takes a character beyond 16 bits whole") << QByteArray("\xF0\x9F\x98\x80.cbl") << "?.cbl" << true;
    QTest::newRow("a * in the name is no wildcard") << QByteArray("*ab1.cbl") << "*b?.cbl" << true;
    QTest::newRow("a folder at any depth") << QByteArray("app/cobol/PAY01") << "cobol/*" << true;
    QTest::newRow("a folder under the start") << QByteArray("cobol/PAY01") << "cobol/*" << true;
    QTest::newRow("folder names any case") << QByteArray("App/COBOL/pay01") << "cobol/PAY??" << true;
    QTest::newRow("* does not cross a folder") << QByteArray("cobol/old/PAY01") << "cobol/*" << false;
    QTest::newRow("* is no folder of its own") << QByteArray("ab/cd/X") << "a*/X" << false;
    QTest::newRow("folder name matched whole") << QByteArray("xcobol/PAY01") << "cobol/*" << false;
    QTest::newRow("two folders") << QByteArray("app/cbl/old/X") << "cbl/*/X" << true;
    QTest::newRow("leading / anchors at the start") << QByteArray("app/cobol/PAY01") << "/cobol/*" << false;
    QTest::newRow("leading / under the start") << QByteArray("cobol/PAY01") << "/cobol/*" << true;
    QTest::newRow("a name pattern ignores folders") << QByteArray("a/b/c/X.cbl") << "X.*" << true;
    QTest::newRow("a path longer than the tree") << QByteArray("X.cbl") << "a/b/X.cbl" << false;
#ifdef Q_OS_UNIX
    QTest::newRow("a byte that is not UTF-8") << QByteArray("\xFF.cbl") << "?.CBL" << true;
    QTest::newRow("such a byte in a folder") << QByteArray("\xE9tat/P1") << "?tat/p?" << true;
    QTest::newRow("control bytes in the name") << QByteArray("a\x1B\x07.cbl") << "a??.cbl" << true;
#endif
}

void TestInventory::patternMatches()
{
    QFETCH(QByteArray, path);
    QFETCH(QString, pattern);
    QFETCH(bool, listed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray start = QFile::encodeName(dir.path()) + "/t";
    const auto cleanUp = qScopeGuard([&] { removeTree(start); });
    QByteArray at = start;
    const QList<QByteArray> parts = path.split('/');
    for (qsizetype i = -1; i + 1 < parts.size(); ++i) {
        if (i >= 0)
            at += '/' + parts.at(i);
#ifdef Q_OS_UNIX
        QVERIFY(::mkdir(at.constData(), 0700) == 0);
#else
        QVERIFY(QDir().mkdir(QString::fromUtf8(at)));
#endif
    }
    QVERIFY(writeBytes(start + '/' + path, "x"));
    const QString startDir = DecodePath(start);
    const SourceLists lists = FindSourceFiles(startDir, SourcePatterns({{kProgramKind, {pattern}}}));
    QCOMPARE(lists.programs(), listed ? QStringList {startDir + u'/' + DecodePath(path)} : QStringList {});
}

// A file that patterns of several kinds match is listed once, under the
// first kind; one that two patterns of a kind match, once, in the first
// pattern's group.
void TestInventory::firstKindTakesTheFile()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    touch(root + "/cobol/PAY01");
    touch(root + "/cobol/PAY02.cbl");
    touch(root + "/A.cbl");
    touch(root + "/DCLCUST.dcl");
    touch(root + "/jcl/RUN.jcl");
    QHash<QString, QStringList> given;
    given.insert(kJobKind, {"*.jcl", "cobol/*"});
    given.insert(kCopybookKind, {"*.cpy", "*.dcl", "*.cbl"});
    given.insert(kProgramKind, {"*.cbl", "cobol/*"});
    const SourceLists lists = FindSourceFiles(root, SourcePatterns::withLists(given));
    QCOMPARE(relative(root, lists.programs()), (QStringList {"/A.cbl", "/cobol/PAY02.cbl", "/cobol/PAY01"}));
    QCOMPARE(relative(root, lists.copybooks()), QStringList {"/DCLCUST.dcl"});
    QCOMPARE(relative(root, lists.paths(kJobKind)), QStringList {"/jcl/RUN.jcl"});
}

// The lists as the settings file and the command line write them.
void TestInventory::patternLists_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("patterns");
    QTest::addColumn<QString>("error"); // a part of it; empty: none
    QTest::newRow("empty: no files") << "" << QStringList {} << "";
    QTest::newRow("blanks: no files") << "   " << QStringList {} << "";
    QTest::newRow("blanks around, empty between")
        << " *.cbl ;cobol/* ;; X?.cob ;" << QStringList {"*.cbl", "cobol/*", "X?.cob"} << "";
    QTest::newRow("anchored") << "/cobol/*" << QStringList {"/cobol/*"} << "";
    QTest::newRow("a blank inside a pattern") << "MY PROG.cbl" << QStringList {"MY PROG.cbl"} << "";
    QTest::newRow("only a separator") << ";" << QStringList {} << "holds no pattern, only separators";
    QTest::newRow("only separators") << " ; ; " << QStringList {} << "holds no pattern, only separators";
    QTest::newRow("a tab") << "*.cbl;\t*.cob" << QStringList {} << "control character (U+0009)";
    QTest::newRow("an escape") << "*.cbl\x1b[2J" << QStringList {} << "control character (U+001B)";
    QTest::newRow("DEL") << "a\x7f" << QStringList {} << "control character (U+007F)";
    QTest::newRow("an empty folder") << "cobol//*" << QStringList {} << "\"cobol//*\" has an empty folder";
    QTest::newRow("no file name") << "*.cbl; cobol/" << QStringList {} << "\"cobol/\" has an empty folder";
    QTest::newRow("a slash alone") << "/" << QStringList {} << "\"/\" has an empty folder";
}

void TestInventory::patternLists()
{
    QFETCH(QString, text);
    QFETCH(QStringList, patterns);
    QFETCH(QString, error);
    QString why;
    const std::optional<QStringList> got = ParsePatternList(text, &why);
    if (error.isEmpty()) {
        QVERIFY2(got, qPrintable(why));
        QCOMPARE(*got, patterns);
        // Written back and read again, the same list.
        QCOMPARE(ParsePatternList(JoinPatternList(*got), nullptr), got);
    } else {
        QVERIFY(!got);
        QVERIFY2(why.contains(error), qPrintable(why));
    }
}

// Nothing given: the standard kinds and patterns. A list given replaces
// its kind's, a kind the standard lacks is added, and the kinds a user sets
// come in their fixed order.
void TestInventory::listsOverStandard()
{
    const auto kindsOf = [](const SourcePatterns &p) {
        QStringList out;
        for (const SourcePatterns::Kind &k : p.kinds())
            out << k.name + u'=' + k.patterns.join(u';');
        return out;
    };
    QCOMPARE(kindsOf(SourcePatterns::withLists({})), kindsOf(SourcePatterns::standard()));
    QHash<QString, QStringList> given;
    given.insert(kDefinitionKind, {"*.csd"});
    given.insert(kCopybookKind, {});
    given.insert(kJobKind, {"*.jcl"});
    const SourcePatterns p = SourcePatterns::withLists(given);
    QCOMPARE(*p.patternsOf(kProgramKind), *SourcePatterns::standard().patternsOf(kProgramKind));
    QCOMPARE(*p.patternsOf(kCopybookKind), QStringList {});
    QStringList order;
    for (const SourcePatterns::Kind &k : p.kinds())
        order << k.name;
    // Kinds of the standard list that no one gave keep their place too.
    QStringList expected;
    for (const SettableSourceKind &k : SettableSourceKinds()) {
        if (given.contains(k.kind) || SourcePatterns::standard().patternsOf(k.kind))
            expected << k.kind;
    }
    QCOMPARE(order, expected);
    QCOMPARE(order.indexOf(kProgramKind), 0);
    QVERIFY(order.indexOf(kJobKind) < order.indexOf(kDefinitionKind));
}

void TestInventory::linksAndUnreadableFolders()
{
#ifndef Q_OS_UNIX
    QSKIP("symbolic links to folders are a Unix fixture here");
#else
    QTemporaryDir dir;
    const QString root = dir.path();
    touch(root + "/a/P1.CBL");
    touch(root + "/b/P2.CBL");
    QVERIFY(QFile::link(root, root + "/a/loop")); // leads back to the top
    QVERIFY(QFile::link(root + "/b", root + "/a/tob")); // a link elsewhere is followed
    QVERIFY(QFile::link(root + "/nowhere", root + "/a/dangling.cbl"));
    QDir().mkpath(root + "/closed");
    touch(root + "/closed/HIDDEN.CBL");
    QFile::setPermissions(root + "/closed", QFileDevice::Permissions());

    const QStringList programs = relative(root, FindSourceFiles(root).programs());
    QFile::setPermissions(root + "/closed", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QVERIFY(programs.contains("/a/P1.CBL"));
    // b is walked once, by whichever path the walk comes to first.
    QCOMPARE(programs.count("/b/P2.CBL") + programs.count("/a/tob/P2.CBL"), 1);
    QVERIFY(programs.contains("/a/dangling.cbl")); // listed; the rebuild reports it as not found
    for (const QString &p : programs)
        QVERIFY2(!p.contains("/loop/"), qPrintable(p));
    if (::geteuid() != 0)
        QVERIFY(!programs.contains("/closed/HIDDEN.CBL"));
#endif
}

void TestInventory::unreadableFoldersAreReported()
{
#ifndef Q_OS_LINUX
    QSKIP("a folder too deep to open is a Linux fixture here");
#else
    // A folder whose full path is longer than the system takes cannot be
    // opened by anyone, root included: its files are missing from the
    // lists, and the search must say which folder it passed over.
    QTemporaryDir dir;
    const QString root = dir.path();
    touch(root + "/P1.CBL");
    const QString segment(200, QLatin1Char('d'));
    QProcess mk;
    mk.start(QStringLiteral("bash"),
             {QStringLiteral("-c"),
              QStringLiteral("cd \"$1\" && for i in $(seq 25); do mkdir \"$2\" && cd \"$2\"; done "
                             "&& : > DEEP.CBL"),
              QStringLiteral("bash"), root, segment});
    QVERIFY(mk.waitForFinished() && mk.exitCode() == 0);
    QStringList expectedSkipped;
    if (::geteuid() != 0) {
        QDir().mkpath(root + "/closed");
        touch(root + "/closed/HIDDEN.CBL");
        QFile::setPermissions(root + "/closed", QFileDevice::Permissions());
        expectedSkipped << root + "/closed/";
    }

    const SourceLists lists = FindSourceFiles(root);
    QFile::setPermissions(root + "/closed", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(lists.programs(), QStringList {root + "/P1.CBL"});
    QVERIFY2(lists.unreadableFolders.size() == expectedSkipped.size() + 1,
             qPrintable(lists.unreadableFolders.join('\n')));
    for (const QString &text : lists.unreadableFolders) {
        QVERIFY2(text.startsWith(QStringLiteral("Cannot read the folder ") + root + "/"), qPrintable(text));
    }
    for (const QString &folder : std::as_const(expectedSkipped))
        QVERIFY(lists.unreadableFolders.filter(folder).size() == 1);

    // The command line names it and counts it.
    const CliRun run = runCli({"rebuild", root, "--db", dir.filePath(QStringLiteral("x.db"))});
    QCOMPARE(run.code, 0);
    QVERIFY2(run.err.contains(QStringLiteral("warning: Cannot read the folder ")), qPrintable(run.err));
    QVERIFY2(run.out.contains(QStringLiteral("folders skipped: %1").arg(lists.unreadableFolders.size())),
             qPrintable(run.out));
    // QTemporaryDir cannot remove what it cannot reach by its full path.
    QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), root});
#endif
}

void TestInventory::linkLatticeIsWalkedOnce()
{
#ifndef Q_OS_UNIX
    QSKIP("symbolic links to folders are a Unix fixture here");
#else
    // start -> L1 by two links, each level -> the next by two links, the
    // file in L20: 2^20 paths to one file. The levels live in a dot folder,
    // which the walk does not enter, so links are the only way in.
    QTemporaryDir dir;
    const QString root = dir.path();
    const int levels = 20;
    for (int i = 1; i <= levels; ++i)
        QVERIFY(QDir().mkpath(root + QStringLiteral("/.levels/L%1").arg(i)));
    QVERIFY(QDir().mkpath(root + "/start"));
    touch(root + QStringLiteral("/.levels/L%1/DEEP.CBL").arg(levels));
    for (int i = 0; i < levels; ++i) {
        const QString from = i == 0 ? root + "/start" : root + QStringLiteral("/.levels/L%1").arg(i);
        const QString to = root + QStringLiteral("/.levels/L%1").arg(i + 1);
        QVERIFY(QFile::link(to, from + "/x"));
        QVERIFY(QFile::link(to, from + "/y"));
    }

    QElapsedTimer timer;
    timer.start();
    const QStringList programs = relative(root, FindSourceFiles(root).programs());
    qInfo("walked %d levels in %lld ms", levels, timer.elapsed());
    QCOMPARE(programs.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^/start(/[xy]){20}/DEEP\\.CBL$")).match(programs.first()).hasMatch(),
             qPrintable(programs.first()));
#endif
}

void TestInventory::missingStartDirectory()
{
    const SourceLists lists = FindSourceFiles(QStringLiteral("/no/such/start/dir"));
    QVERIFY(lists.programs().isEmpty());
    QVERIFY(lists.copybooks().isEmpty());
    QVERIFY(FindSourceFiles(QString()).programs().isEmpty());
}

// Bytes of a file name, what a terminal shows (DisplayText) and what JSON
// gets (ReadableText).
void TestInventory::pathCodec_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("readable");
    QTest::newRow("ASCII") << QByteArray("/src/PROG.CBL") << "/src/PROG.CBL"
                           << "/src/PROG.CBL";
    QTest::newRow("UTF-8") << QByteArray("caf\xC3\xA9") << QStringLiteral("caf\u00E9") << QStringLiteral("caf\u00E9");
    QTest::newRow("four-byte UTF-8") << QByteArray("\xF0\x9F\x98\x80") << QStringLiteral("\U0001F600")
                                     << QStringLiteral("\U0001F600");
    // U+10080 is the pair D800 DC80: its low half looks like an escaped
    // byte and must not be taken for one.
    QTest::newRow("pair, then a bad byte")
        << QByteArray("\xF0\x90\x82\x80\xFF") << QStringLiteral("\U00010080\\xFF") << QStringLiteral("\U00010080\\xFF");
    QTest::newRow("Latin-1 byte") << QByteArray("\xE9.CBL") << "\\xE9.CBL"
                                  << "\\xE9.CBL";
    QTest::newRow("cut sequence") << QByteArray("a\xC3") << "a\\xC3"
                                  << "a\\xC3";
    QTest::newRow("cut before ASCII") << QByteArray("\xE2\x82(") << "\\xE2\\x82("
                                      << "\\xE2\\x82(";
    QTest::newRow("lone continuations") << QByteArray("\x80\xBF") << "\\x80\\xBF"
                                        << "\\x80\\xBF";
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << "\\xC0\\xAF"
                                    << "\\xC0\\xAF";
    QTest::newRow("overlong three bytes") << QByteArray("\xE0\x80\xAF") << "\\xE0\\x80\\xAF"
                                          << "\\xE0\\x80\\xAF";
    QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << "\\xED\\xA0\\x80"
                                       << "\\xED\\xA0\\x80";
    QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << "\\xF4\\x90\\x80\\x80"
                                   << "\\xF4\\x90\\x80\\x80";
    QTest::newRow("five-byte form") << QByteArray("\xF8\x88\x80\x80\x80") << "\\xF8\\x88\\x80\\x80\\x80"
                                    << "\\xF8\\x88\\x80\\x80\\x80";
    QTest::newRow("C0 controls and DEL") << QByteArray("a\nb\tc\rd\x1B[31m\x07\x7F")
                                         << "a\\nb\\tc\\rd\\x1B[31m\\x07\\x7F"
                                         << "a\nb\tc\rd\x1B[31m\x07\x7F";
    QTest::newRow("C1 control") << QByteArray("x\xC2\x9By") << "x\\u009By" << QStringLiteral("x\u009By");
    QTest::newRow("backslash kept") << QByteArray("a\\xE9") << "a\\xE9"
                                    << "a\\xE9";
}

void TestInventory::pathCodec()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, display);
    QFETCH(QString, readable);
    const QString decoded = DecodePath(bytes);
    QCOMPARE(EncodePath(decoded), bytes);
    QCOMPARE(DisplayText(decoded), display);
    QCOMPARE(ReadableText(decoded), readable);
    if (!HasUndecodableBytes(decoded))
        QCOMPARE(decoded, QString::fromUtf8(bytes)); // what Qt itself gives for UTF-8
}

// Decoding then encoding gives any byte string back exactly: every pair
// of bytes, and random strings that mix ASCII, UTF-8 and stray bytes.
void TestInventory::pathCodecRoundTrip()
{
    for (int a = 1; a < 256; ++a) {
        for (int b = 1; b < 256; ++b) {
            const QByteArray bytes {char(a), char(b)};
            QCOMPARE(EncodePath(DecodePath(bytes)), bytes);
        }
    }
    QRandomGenerator rng(4711);
    const QByteArray pieces[] = {"A", "/", ".", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xF0\x90\x82\x80"};
    for (int i = 0; i < 20000; ++i) {
        QByteArray bytes;
        const int n = int(rng.bounded(1, 12));
        for (int k = 0; k < n; ++k) {
            if (rng.bounded(2))
                bytes += pieces[rng.bounded(int(std::size(pieces)))];
            else
                bytes += char(rng.bounded(1, 256));
        }
        const QString decoded = DecodePath(bytes);
        QVERIFY2(EncodePath(decoded) == bytes, bytes.toHex().constData());
        // A name shown for a terminal holds no control character and no lone surrogate.
        const QString shown = DisplayText(decoded);
        for (qsizetype k = 0; k < shown.size(); ++k) {
            const char16_t c = shown.at(k).unicode();
            QVERIFY2(c >= 0x20 && c != 0x7F && !(c >= 0x80 && c <= 0x9F), bytes.toHex().constData());
            if (shown.at(k).isHighSurrogate()) {
                QVERIFY(k + 1 < shown.size() && shown.at(k + 1).isLowSurrogate());
                ++k;
            } else {
                QVERIFY2(!shown.at(k).isSurrogate(), bytes.toHex().constData());
            }
        }
    }
}

// Files whose names are not UTF-8 are listed under names that encode back
// to their bytes, so the rebuild opens the very file.
void TestInventory::undecodableNamesAreListedAndOpen()
{
#ifndef Q_OS_UNIX
    QSKIP("file names are bytes on Unix only");
#else
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    const auto cleanUp = qScopeGuard([&] { removeTree(root); });
    const QList<QByteArray> names {"\xE9.CBL", "bad\xC3(.CBL", "\xED\xA0\x80x.cob", "OK\xC3\xA9.cpy", "\xFF\xFE.cpy"};
    QVERIFY(::mkdir((root + "/sub\xE9").constData(), 0700) == 0);
    for (const QByteArray &name : names) {
        for (const QByteArray &folder : {root, root + "/sub\xE9"})
            QVERIFY(writeBytes(folder + "/" + name, name));
    }

    const SourceLists lists = FindSourceFiles(dir.path());
    QCOMPARE(lists.programs().size(), 6);
    QCOMPARE(lists.copybooks().size(), 4);
    QSet<QByteArray> found;
    for (const QString &path : lists.programs() + lists.copybooks()) {
        const QByteArray bytes = EncodePath(path);
        found << bytes;
        // The file opened by the listed name is the one of that name.
        QFile f;
        const int fd = ::open(bytes.constData(), O_RDONLY);
        QVERIFY2(fd >= 0, qPrintable(DisplayText(path)));
        QVERIFY(f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
        QCOMPARE("/" + f.readAll(), bytes.mid(bytes.lastIndexOf('/')));
    }
    QCOMPARE(found.size(), 10);
    QVERIFY(lists.programs().contains(dir.path() + "/" + DecodePath("\xE9.CBL")));
    QVERIFY(lists.copybooks().contains(dir.path() + "/" + DecodePath("sub\xE9/\xFF\xFE.cpy")));
    QVERIFY(PathIsDirectory(dir.path() + "/" + DecodePath("sub\xE9")));
    QVERIFY(!PathIsDirectory(dir.path() + "/" + DecodePath("\xE9.CBL")));
#endif
}

QTEST_GUILESS_MAIN(TestInventory)
#include "tst_inventory.moc"
