// The walk: order, masks, dot directories, links and unreadable folders.
#include <QtTest>

#include "inventory/MemberName.h"
#include "inventory/SourceInventory.h"

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace trellant;

namespace {

void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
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
    void trailingSeparator();
    void linksAndUnreadableFolders();
    void missingStartDirectory();
};

void TestInventory::memberName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("backslashes") << "C:\\src\\batch\\Prog2.cbl" << "Prog2";
    QTest::newRow("two dots") << "C:\\SRC\\PAY.V2.CBL" << "PAY.V2";
    QTest::newRow("only an extension") << "/src/.CBL" << ".CBL";
    QTest::newRow("slashes") << "/src/batch/a.b.cpy" << "a.b";
    QTest::newRow("colon") << "LIB:MEMBER.cob" << "MEMBER";
    QTest::newRow("no extension") << "/src/README" << "README";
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
    touch(root + "/.hidden.cbl");          // dot files are listed
    touch(root + "/.git/INSIDE.CBL");      // dot directories are not entered
    touch(root + "/notes.txt");
    touch(root + "/sub/X.CBL.bak");

    const SourceLists lists = SearchSources(root);
    const QStringList programs = relative(root, lists.programs);
    const QStringList copybooks = relative(root, lists.copybooks);

    // All PCO before all CBL before all COB; a directory's own files first.
    QCOMPARE(programs.size(), 6);
    QCOMPARE(QSet<QString>(programs.begin(), programs.begin() + 2),
             (QSet<QString>{"/main.pco", "/sub/A.PCO"}));
    QCOMPARE(programs.indexOf("/main.pco"), 0);
    QCOMPARE(QSet<QString>(programs.begin() + 2, programs.begin() + 4), (QSet<QString>{"/B.CBL", "/.hidden.cbl"}));
    QCOMPARE(programs.at(4), QStringLiteral("/sub/Y.CBL"));
    QCOMPARE(programs.at(5), QStringLiteral("/sub/deeper/Z.cob"));
    QCOMPARE(copybooks, (QStringList{"/ORDERS.CPY", "/sub/lower.cpy"}));

    // The single-mask walk gives the same group as the combined search.
    QStringList cbl;
    FindFilesInTree(cbl, root, QStringLiteral("*.CBL"));
    QCOMPARE(relative(root, cbl), programs.mid(2, 3));
}

void TestInventory::trailingSeparator()
{
    QTemporaryDir dir;
    touch(dir.path() + "/batch/Prog2.cbl");
    const SourceLists plain = SearchSources(dir.path());
    const SourceLists slashed = SearchSources(dir.path() + QDir::separator());
    QCOMPARE(plain.programs, slashed.programs);
    QCOMPARE(plain.programs, (QStringList{dir.path() + QDir::separator() + "batch" + QDir::separator() + "Prog2.cbl"}));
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
    QVERIFY(QFile::link(root, root + "/a/loop"));         // leads back to the top
    QVERIFY(QFile::link(root + "/b", root + "/a/tob"));   // a link elsewhere is followed
    QVERIFY(QFile::link(root + "/nowhere", root + "/a/dangling.cbl"));
    QDir().mkpath(root + "/closed");
    touch(root + "/closed/HIDDEN.CBL");
    QFile::setPermissions(root + "/closed", QFileDevice::Permissions());

    const QStringList programs = relative(root, SearchSources(root).programs);
    QFile::setPermissions(root + "/closed", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QVERIFY(programs.contains("/a/P1.CBL"));
    QVERIFY(programs.contains("/b/P2.CBL"));
    QVERIFY(programs.contains("/a/tob/P2.CBL"));
    QVERIFY(programs.contains("/a/dangling.cbl")); // listed; the rebuild reports it as not found
    for (const QString &p : programs)
        QVERIFY2(!p.contains("/loop/"), qPrintable(p));
    if (::geteuid() != 0)
        QVERIFY(!programs.contains("/closed/HIDDEN.CBL"));
#endif
}

void TestInventory::missingStartDirectory()
{
    const SourceLists lists = SearchSources(QStringLiteral("/no/such/start/dir"));
    QVERIFY(lists.programs.isEmpty());
    QVERIFY(lists.copybooks.isEmpty());
    QVERIFY(SearchSources(QString()).programs.isEmpty());
}

QTEST_GUILESS_MAIN(TestInventory)
#include "tst_inventory.moc"
