// Settings file: reading rules, what saving writes and leaves alone, and the
// protection of the stored Oracle password.

#include "TempHome.h"
#include "TestFiles.h"
#include "common/Installation.h"
#include "settings/IniFile.h"
#include "settings/PasswordProtector.h"
#include "settings/SettingsError.h"
#include "settings/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace trellant {
// Lets QCOMPARE show the fields when a comparison fails.
char *toString(const ConnectionParams &f)
{
    // QtTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
    // ConnectionParams. QTest::toString returns a heap array that QtTest frees. The five values go
    // into one arg call, so a "%1" inside a user name or password is shown as it is and not taken
    // for a placeholder. Their order matches the brace initialisers used in the tests below.
    return QTest::toString(QStringLiteral("{protocol=%1 db=%2 host=%3 user=%4 password=%5}")
                               .arg(ProtocolName(f.protocol), f.database, f.hostName, f.userName, f.password));
}
} // namespace trellant

using namespace testsupport;
using namespace trellant;

namespace {

// Line ends as written on this platform are folded to '\n' for comparison.
QByteArray readText(const QString &path)
{
    // Just the pair "\r\n" is folded; a lone '\r' stays visible. Tests that care about the exact
    // line ends compare readFile directly instead.
    return readFile(path).replace("\r\n", "\n");
}

// From "[name]" up to the next section header (or the end of the file).
QByteArray sectionText(const QByteArray &file, const QByteArray &name)
{
    // The closing bracket and line end belong to the search text, so looking for "Settings" does
    // not stop at "[SettingsLte]".
    const QByteArray header = '[' + name + "]\n";
    // A header counts only at the start of a line, so the name inside a value is passed over.
    // Example with "a\n[S]\nk=1\n[T]\n" and S: the search finds the '\n' at 1, start moves to 2,
    // the next "\n[" is at 9, and the result is the 8 bytes "[S]\nk=1\n".
    qsizetype start = file.startsWith(header) ? 0 : file.indexOf('\n' + header);
    if (start < 0)
        return QByteArray();
    if (start > 0)
        ++start;
    // The search begins behind the header found above. The line end before the next header still
    // belongs to this section, hence the end + 1 below; with no further header, the length -1
    // makes mid run to the end of the file.
    const qsizetype end = file.indexOf("\n[", start + header.size());
    return file.mid(start, end < 0 ? -1 : end + 1 - start);
}

#ifndef Q_OS_WIN
// Gives the permission bits of a file or folder, or -1 when stat fails. No real mode is -1, so a
// missing file fails a comparison instead of passing for some mode.
int modeOf(const QString &path)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // st_mode also carries the file type; the mask leaves the nine read, write and execute bits,
    // so the result compares directly with octal literals such as 0600.
    return int(st.st_mode & 0777);
}
#endif

// A literal with its NUL bytes.
template <size_t N>
QByteArray raw(const char (&text)[N])
{
    // N counts the NUL that ends the literal, so one is taken off: raw("a\0b") has N = 4 and gives
    // 3 bytes. Constructing a QByteArray from the pointer alone would stop at the first NUL and
    // lose the rest.
    return QByteArray(text, qsizetype(N - 1));
}

// Error messages and warnings show paths with the platform's separators, so tests must search for
// this form and not for the path with forward slashes.
QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

#ifndef Q_OS_WIN
// QVERIFY2 returns from this function, not from its caller. If chmod fails the test is marked as
// failed, but the calling test goes on to its next statement.
void setMode(const QString &path, int mode)
{
    QVERIFY2(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0, qPrintable(path));
}

// Sets the process's umask for its lifetime, so file modes do not depend on
// the shell the tests run from.
class UmaskScope {
public:
    // umask sets the new mask and returns the previous one in the same call, so there is no
    // separate step for remembering it.
    explicit UmaskScope(mode_t mask) : m_old(::umask(mask)) { }
    // The destructor also runs when a QVERIFY or QCOMPARE leaves the test early, so a failure does
    // not pass the changed mask on to later tests.
    ~UmaskScope() { ::umask(m_old); }

private:
    mode_t m_old;
};
#endif

// Encodes text as UTF-16 by hand, in either byte order and with or without a byte-order mark, to
// give the reader files in an encoding it refuses.
QByteArray utf16(const QString &text, bool bigEndian, bool bom)
{
    QByteArray out;
    if (bom)
        out += bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    // The loop runs over 16-bit code units. A character outside the basic plane is already two
    // surrogates in the QString, and they are written one after the other in their order.
    for (QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        // The length 1 is given explicitly because one half is often zero: 'A' is 00 41 in
        // big-endian order and 41 00 in little-endian order. Taken as a C string, the zero byte
        // would vanish.
        out += bigEndian ? QByteArray {&hi, 1} + QByteArray {&lo, 1} : QByteArray {&lo, 1} + QByteArray {&hi, 1};
    }
    return out;
}

// Pieces that make random bytes look enough like a settings file to reach
// every branch of the reader: headers, keys, quotes, comments, each kind of
// line end, UTF-8, Latin-1 and stray bytes (NUL among them).
const QByteArrayList kPieces {"[",
                              "]",
                              "=",
                              " ",
                              "\t",
                              "\r",
                              "\n",
                              "\r\n",
                              ";",
                              "#",
                              "\"",
                              "'",
                              "S",
                              "s",
                              "T",
                              "k",
                              "K",
                              "j",
                              "From",
                              "[S]\n",
                              "[T]\r\n",
                              "[]",
                              "\nk=",
                              "\nj = ",
                              "\n[ s ]",
                              "\xC3\xA9",
                              "\xE9",
                              "\xFF",
                              "\xEF\xBB\xBF",
                              "\x80",
                              "\xC2\xA0"};

// Builds one random file. The result depends on the state of rng alone, so the same seed and the
// same sequence of calls give the same files again. An empty file is possible, as the number of
// pieces runs from 0 to 79.
QByteArray randomSettingsBytes(QRandomGenerator &rng)
{
    QByteArray bytes;
    const int pieces = int(rng.bounded(80));
    for (int i = 0; i < pieces; ++i) {
        // The four numbers past the end of the list stand for one arbitrary byte. With 31 pieces,
        // 4 of 35 picks go that way; this is the path by which a NUL byte can get into the file.
        const int pick = int(rng.bounded(kPieces.size() + 4));
        if (pick < kPieces.size())
            bytes += kPieces.at(pick);
        else
            bytes += char(rng.bounded(256));
    }
    // One file in twenty starts with the UTF-16 little-endian mark and one in twenty with the
    // UTF-8 mark. The first kind keeps the reader's refusal path busy, since a NUL byte comes up
    // much less often.
    switch (rng.bounded(20)) {
    case 0: bytes.prepend("\xFF\xFE"); break;
    case 1: bytes.prepend("\xEF\xBB\xBF"); break;
    default: break;
    }
    return bytes;
}

// What unreadablePasswordKept does to the key or the stored value before loading. The values
// travel through the data table as int and are cast back for the switch. Three of them depend on
// file modes and have rows on POSIX systems alone.
enum KeyTrouble {
    KeyIntact,
    KeyMissing,
    KeyOfOtherUser,
    KeyDamaged,
    KeyReadableByGroup,
    KeyWritableByOthers,
    KeyFolderReadableByOthers,
    // The one case where the key stays in order and the text in the settings file is altered.
    StoredValueDamaged,
};

// What unprotectFailures breaks. The values up to FlippedByte alter the protected text and leave
// the key alone; those from OtherKeyFile on alter the key file and leave the text alone.
enum Damage {
    CorruptBase64,
    EmptyPayload,
    TooShortPayload,
    TruncatedCiphertext,
    FlippedByte,
    OtherKeyFile,
    ShortKeyFile,
    LongKeyFile,
    MissingKeyFile,
};

} // namespace

// QtTest runs the private slots in the order they are declared and feeds each test the rows of its
// "_data" partner. init and cleanup run around every row, so each row starts with a new temporary
// home, no settings file and no key. Tests share nothing but m_home, which means that they can be
// run singly or reordered.
class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readRules_data();
    void readRules();
    void writeReadsBack_data();
    void writeReadsBack();
    void writeRejectsLineBreaks();
    void editKeepsRestOfFile();
    void editInPlace_data();
    void editInPlace();
    void refusedFilesLeftAlone_data();
    void refusedFilesLeftAlone();
    void randomFilesKeptByteForByte();
    void settingsFileMode_data();
    void settingsFileMode();

    void missingFileGivesDefaults();
    void fileErrorsNameTheFile_data();
    void fileErrorsNameTheFile();
    void protocol_data();
    void protocol();
    void statementTimeout_data();
    void statementTimeout();
    void sourcesSection_data();
    void sourcesSection();
    void sourcesSaved();
    void roundTrip_data();
    void roundTrip();
    void freshFileText_data();
    void freshFileText();
    void unselectedSectionUntouched_data();
    void unselectedSectionUntouched();
    void oracleDefaults_data();
    void oracleDefaults();

    void protectRoundTrip();
    void unprotectFailures_data();
    void unprotectFailures();
    void protectRejectsDamagedKeyFile();
    void plainPasswordRewrittenProtected();
    void foreignPasswordReadsEmpty();
    void keyFilePlacement();
    void unreadablePasswordKept_data();
    void unreadablePasswordKept();
    void keyFileAccess_data();
    void keyFileAccess();

    void installationSettings();

private:
    // The settings file has a folder to itself below the temporary home. keyFilePlacement relies
    // on that when it lists the folder and expects a single entry.
    QString iniPath() const { return m_home->filePath(QStringLiteral("settings/trellant.ini")); }
    // Spelled out here on purpose instead of asking PasswordProtector, so that init can compare
    // the two.
    QString defaultKeyPath() const { return m_home->configHome() + QStringLiteral("/trellant/password.key"); }

    // Before anything looks for the key: tests never see the user's own key.
    std::unique_ptr<TempHome> m_home;
};

void TestSettings::init()
{
    // Assigning the new home comes first because the variables below are unset through it and both
    // path helpers read from it.
    m_home = std::make_unique<TempHome>();
    QVERIFY(m_home->isValid());
    // A value set in the shell that starts the tests would change the results of oracleDefaults
    // and installationSettings. It also clears what an earlier row set with qputenv.
    m_home->unsetEnv("TRELLANT_ORACLE_DEFAULT_PASSWORD");
    m_home->unsetEnv("TRELLANT_SUPPORT_ADDRESS");
    // This is a guard as well as a check. If the default key lay outside the temporary home, init
    // would fail here, and QtTest then skips the test body that would read or create that key.
    QCOMPARE(PasswordProtector::defaultKeyFilePath(), defaultKeyPath());
}

// QtTest calls this after a failed test too, so the temporary home is given up in either case and
// the next init starts from nothing.
void TestSettings::cleanup()
{
    m_home.reset();
}

// ---------------------------------------------------------------- IniFile

void TestSettings::readRules_data()
{
    // The line is placed in [S] between the header and a [T] section. An empty line therefore
    // means that k is absent from [S], not that it has an empty value.
    QTest::addColumn<QByteArray>("line"); // in section [S]; empty: key absent
    QTest::addColumn<QString>("text"); // readString with default "DEF"
    QTest::addColumn<bool>("flagFalse"); // readBool with default false
    QTest::addColumn<bool>("flagTrue"); // readBool with default true

    QTest::newRow("missing") << QByteArray() << "DEF" << false << true;
    // A key that is present but empty gives "" as text and not "DEF", while readBool treats the
    // same key like a missing one and returns its default. The two readers differ here, and both
    // sides are in use.
    QTest::newRow("empty is not the default") << QByteArray("k=") << "" << false << true;
    QTest::newRow("only blanks") << QByteArray("k=   ") << "" << false << true;
    QTest::newRow("blanks dropped") << QByteArray("k =  a b \t") << "a b" << false << false;
    QTest::newRow("double quotes") << QByteArray("k=\"x\"") << "x" << false << false;
    QTest::newRow("single quotes") << QByteArray("k='x'") << "x" << false << false;
    // The order of the steps shows here: blanks outside the quotes go first, then the pair of
    // quotes, and the blanks that were inside are not trimmed again.
    QTest::newRow("blanks inside quotes kept") << QByteArray("k= \" x \" ") << " x " << false << false;
    QTest::newRow("mismatched quotes kept") << QByteArray("k=\"x'") << "\"x'" << false << false;
    QTest::newRow("lone quote kept") << QByteArray("k=\"") << "\"" << false << false;
    // One layer is taken off and no more, so ""x"" becomes "x" with its quotes. Writing depends on
    // this: a value that is itself quoted can be wrapped in a second pair and read back whole.
    QTest::newRow("one pair removed") << QByteArray("k=\"\"x\"\"") << "\"x\"" << false << false;
    QTest::newRow("empty quotes") << QByteArray("k=''") << "" << false << true;
    QTest::newRow("1") << QByteArray("k=1") << "1" << true << true;
    // For a flag it is the leading 1 that counts, so "1x" is true. Words such as "yes" and "true"
    // are false, even when the default passed in is true.
    QTest::newRow("1x") << QByteArray("k=1x") << "1x" << true << true;
    QTest::newRow("quoted 1") << QByteArray("k='1'") << "1" << true << true;
    QTest::newRow("blank before 1") << QByteArray("k= 1") << "1" << true << true;
    QTest::newRow("0") << QByteArray("k=0") << "0" << false << false;
    QTest::newRow("yes") << QByteArray("k=yes") << "yes" << false << false;
    QTest::newRow("true") << QByteArray("k=true") << "true" << false << false;
    // In the file this is C:\src\n with a backslash and the letter n. Backslashes are not escapes,
    // otherwise Windows paths would change on reading.
    QTest::newRow("backslashes raw") << QByteArray("k=C:\\src\\n") << "C:\\src\\n" << false << false;
    QTest::newRow("utf-8") << QByteArray("k=M\xc3\xbcller \xe2\x82\xac") << "Müller €" << false << false;
    // Files saved by a Latin-1 editor: shown readably rather than as U+FFFD.
    QTest::newRow("latin-1") << QByteArray("k=M\xfcller") << "Müller" << false << false;
    // The choice of encoding is made for the value as a whole. C3 A9 alone would be a valid é, but
    // the later FF is not UTF-8, so the bytes are read as Latin-1 and give "Ã© ÿ".
    QTest::newRow("invalid utf-8 read as latin-1")
        << QByteArray("k=\xc3\xa9 \xff") << QString::fromLatin1("\xc3\xa9 \xff") << false << false;
}

void TestSettings::readRules()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, text);
    QFETCH(bool, flagFalse);
    QFETCH(bool, flagTrue);

    // The same key in another section must not be picked up.
    QVERIFY(writeFile(iniPath(), "[S]\n" + line + "\n[T]\nk=1 from T\n"));
    // For the row "missing" the file is "[S]\n\n[T]\nk=1 from T\n". A reader that ignored sections
    // would return "1 from T" and true, both of which differ from the expected defaults.
    IniFile ini(iniPath());
    ini.load();

    QCOMPARE(ini.readString("S", "k", "DEF"), text);
    // Asking with both defaults tells three outcomes apart: false then true means that the default
    // was used, while two equal answers mean that the stored value decided.
    QCOMPARE(ini.readBool("S", "k", false), flagFalse);
    QCOMPARE(ini.readBool("S", "k", true), flagTrue);
}

void TestSettings::writeReadsBack_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("line"); // as it must appear in the file

    QTest::newRow("backslashes raw") << "C:\\src" << QByteArray("k=C:\\src");
    QTest::newRow("empty") << "" << QByteArray("k=");
    QTest::newRow("inner blanks") << "a b" << QByteArray("k=a b");
    // The first '=' ends the key and later ones belong to the value. ';' and '#' start no comment
    // inside a value, so none of these characters needs quoting.
    QTest::newRow("separators") << "a=b;c#d" << QByteArray("k=a=b;c#d");
    // A single quote character is no pair, so reading leaves it alone and writing needs no
    // wrapping.
    QTest::newRow("lone quote") << "\"" << QByteArray("k=\"");
    QTest::newRow("utf-8") << "Müller €" << QByteArray("k=M\xc3\xbcller \xe2\x82\xac");
    // Values that would otherwise lose their blanks or their quotes on reading.
    QTest::newRow("leading blank") << " a" << QByteArray("k=\" a\"");
    QTest::newRow("trailing blank") << "a " << QByteArray("k=\"a \"");
    // Written bare, "a" would lose its quotes on reading. An extra pair goes around it, giving
    // ""a"" in the file, and reading removes exactly that pair.
    QTest::newRow("double quoted") << "\"a\"" << QByteArray("k=\"\"a\"\"");
    QTest::newRow("single quoted") << "'a'" << QByteArray("k=\"'a'\"");
}

void TestSettings::writeReadsBack()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, line);

    {
        IniFile ini(iniPath());
        // Loading a path that does not exist yet is allowed and leaves the object empty.
        // writeString then changes the values in memory, and the file appears with save.
        ini.load();
        ini.writeString("S", "k", value);
        ini.save();
    }
    QCOMPARE(readText(iniPath()), "[S]\n" + line + '\n');

    // A second object has to read the value from the file; asking the first one could return what
    // it still holds in memory.
    IniFile again(iniPath());
    again.load();
    QCOMPARE(again.readString("S", "k", "DEF"), value);
}

void TestSettings::writeRejectsLineBreaks()
{
    // A line break would end the value and turn the rest into keys of its own.
    IniFile ini(iniPath());
    // Written as it is, this value would add a [Settings] section with Protocol=0 to the file, and
    // the next load would select another database.
    QVERIFY_THROWS_EXCEPTION(SettingsError, ini.writeString("S", "k", "a\n[Settings]\nProtocol=0"));
    // A lone '\r' is refused too, because the reader accepts it as a line end of its own, as the
    // row "old mac line ends" shows.
    QVERIFY_THROWS_EXCEPTION(SettingsError, ini.writeString("S", "k", "a\rb"));
    // Nor a NUL byte: a file holding one is refused when it is read.
    QVERIFY_THROWS_EXCEPTION(SettingsError, ini.writeString("S", "k", QStringLiteral("a") + QChar(0) + u'b'));
}

void TestSettings::editKeepsRestOfFile()
{
    // Written in the layout the program itself produces, so every byte that
    // was not edited must come back unchanged.
    QVERIFY(writeFile(iniPath(),
                      "\xEF\xBB\xBF; written by hand\n"
                      "\n\n"
                      "[Zeta]\n"
                      "\n; keep me\n"
                      "b=2\n"
                      "a=1\n"
                      "\n\n"
                      "[Alpha]\n"
                      "k1=C:\\x\n"
                      "k2=old\n"));

    IniFile ini(iniPath());
    ini.load();
    // The calls are deliberately not in file order. Existing keys change where they stand, k0 goes
    // behind the last key of [Alpha], and the unknown section [Delta] lands at the end of the file
    // after two blank lines, although it was written first.
    ini.writeString("Delta", "z", "3");
    ini.writeString("Alpha", "k2", "new");
    ini.writeString("Alpha", "k0", "added");
    ini.writeString("Zeta", "b", "20");
    ini.save();

    QCOMPARE(readText(iniPath()), QByteArray("\xEF\xBB\xBF; written by hand\n"
                                             "\n\n"
                                             "[Zeta]\n"
                                             "\n; keep me\n"
                                             "b=20\n"
                                             "a=1\n"
                                             "\n\n"
                                             "[Alpha]\n"
                                             "k1=C:\\x\n"
                                             "k2=new\n"
                                             "k0=added\n"
                                             "\n\n"
                                             "[Delta]\n"
                                             "z=3\n"));
}

void TestSettings::editInPlace_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("read"); // readString before the write, default "<none>"
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("blanks around = and line ends kept")
        << QByteArray("[S]\r\n  k =  old  \r\n; note\r\nz=1\r\n") << "S"
        << "k"
        << "old"
        << "new" << QByteArray("[S]\r\n  k =  new  \r\n; note\r\nz=1\r\n");
    // Writing the value that is already read is no change. The quotes and blanks stay, although a
    // fresh write of v would need neither.
    QTest::newRow("unchanged value not rewritten") << QByteArray("[S]\n k = 'v' \n") << "S"
                                                   << "k"
                                                   << "v"
                                                   << "v" << QByteArray("[S]\n k = 'v' \n");
    QTest::newRow("unchanged latin-1 value not rewritten") << QByteArray("[S]\nk=M\xfcller\n") << "S"
                                                           << "k"
                                                           << "Müller"
                                                           << "Müller" << QByteArray("[S]\nk=M\xfcller\n");
    // Only the edited value changes its encoding: ü goes from the single byte FC to C3 BC. The
    // next row shows that Latin-1 text in other lines stays as it was, even in a file that starts
    // with the UTF-8 mark.
    QTest::newRow("changed latin-1 value written as utf-8") << QByteArray("[S]\nk=M\xfcller\n") << "S"
                                                            << "k"
                                                            << "Müller"
                                                            << "Mü" << QByteArray("[S]\nk=M\xc3\xbc\n");
    QTest::newRow("latin-1 and unknown lines elsewhere kept")
        << QByteArray("\xEF\xBB\xBF[X]\n?? not a key\nname=M\xfcller\n[S]\nk=1") << "S"
        << "k"
        << "1"
        << "2" << QByteArray("\xEF\xBB\xBF[X]\n?? not a key\nname=M\xfcller\n[S]\nk=2");
    // The new line follows a=1 and not the end of the section's text, so the comment about T stays
    // next to [T]. Its line end is the CRLF used by the file.
    QTest::newRow("new key after the section's last key, crlf")
        << QByteArray("[S]\r\na=1\r\n\r\n; about T\r\n[T]\r\nb=2\r\n") << "S"
        << "n"
        << "<none>"
        << "3" << QByteArray("[S]\r\na=1\r\nn=3\r\n\r\n; about T\r\n[T]\r\nb=2\r\n");
    // With no key to follow, the new line goes directly below the header and ahead of the comment.
    QTest::newRow("new key in a section without keys") << QByteArray("[S]\n; nothing yet\n[T]\n") << "S"
                                                       << "n"
                                                       << "<none>"
                                                       << "3" << QByteArray("[S]\nn=3\n; nothing yet\n[T]\n");
    // The unfinished last line must get its line end first, or the file would read "a=1b=2". The
    // CRLF is taken from the header line.
    QTest::newRow("new key after a last line without line end") << QByteArray("[S]\r\na=1") << "S"
                                                                << "b"
                                                                << "<none>"
                                                                << "2" << QByteArray("[S]\r\na=1\r\nb=2\r\n");
    QTest::newRow("new section after a last line without line end")
        << QByteArray("[S]\r\na=1") << "T"
        << "b"
        << "<none>"
        << "2" << QByteArray("[S]\r\na=1\r\n\r\n\r\n[T]\r\nb=2\r\n");
    // Blank lines already present count towards the two that separate sections. The file ends with
    // one, so a single one is added before [T].
    QTest::newRow("new section after blank lines") << QByteArray("[S]\na=1\n\n") << "T"
                                                   << "b"
                                                   << "<none>"
                                                   << "2" << QByteArray("[S]\na=1\n\n\n[T]\nb=2\n");
    QTest::newRow("names compared without ascii case") << QByteArray("[settings]\nPROTOCOL = 5\n") << "Settings"
                                                       << "Protocol"
                                                       << "5"
                                                       << "1" << QByteArray("[settings]\nPROTOCOL = 1\n");
    QTest::newRow("section header with blanks") << QByteArray("[ S ]\nk=1\n") << "S"
                                                << "k"
                                                << "1"
                                                << "2" << QByteArray("[ S ]\nk=2\n");
    // Section S appears twice and its last k holds 2. Reading and writing must agree on that line:
    // changing the first k would leave the old value in force on the next load.
    QTest::newRow("the last of a repeated key is the one read and written")
        << QByteArray("[S]\nk=1\n[T]\nk=x\n[S]\nk=2\n") << "S"
        << "k"
        << "2"
        << "3" << QByteArray("[S]\nk=1\n[T]\nk=x\n[S]\nk=3\n");
    QTest::newRow("old mac line ends") << QByteArray("[S]\rk=1\rj=2\r") << "S"
                                       << "j"
                                       << "2"
                                       << "3" << QByteArray("[S]\rk=1\rj=3\r");
    // The empty section name stands for the keys ahead of the first header. The key of the same
    // name in [S] must stay as it is.
    QTest::newRow("keys before any section") << QByteArray("top=1\n[S]\ntop=x\n") << ""
                                             << "top"
                                             << "1"
                                             << "2" << QByteArray("top=2\n[S]\ntop=x\n");
    // The blank after '=' belongs to the layout and is kept; the blank in the new value is
    // protected by the quotes placed behind it.
    QTest::newRow("quotes added inside the old blanks") << QByteArray("[S]\nk = x\n") << "S"
                                                        << "k"
                                                        << "x"
                                                        << " a" << QByteArray("[S]\nk = \" a\"\n");
    // Both lengths are beyond 32767, so a signed 16-bit length or a fixed buffer of that size
    // would cut them. The new value is also 30000 bytes shorter than the old one, so the following
    // j=1 must close up without leftovers.
    const QByteArray longOld(100000, 'o');
    const QByteArray longNew(70000, 'n');
    QTest::newRow("values longer than 32767 characters")
        << QByteArray("[S]\nk=" + longOld + "\nj=1\n") << "S"
        << "k" << QString::fromLatin1(longOld) << QString::fromLatin1(longNew)
        << QByteArray("[S]\nk=" + longNew + "\nj=1\n");
}

void TestSettings::editInPlace()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, read);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);

    QVERIFY(writeFile(iniPath(), before));
    IniFile ini(iniPath());
    ini.load();
    // Makes sure that the file was accepted. Otherwise a refused file would show up below as a
    // confusing difference in the value read.
    QVERIFY(ini.unreadableReason().isEmpty());
    QCOMPARE(ini.readString(section, key, "<none>"), read);
    ini.writeString(section, key, value);
    ini.save();

    // The bytes are compared without folding line ends, because keeping CRLF, LF and lone CR is
    // part of what the rows check.
    QCOMPARE(readFile(iniPath()), after);
    IniFile again(iniPath());
    again.load();
    QCOMPARE(again.readString(section, key, "<none>"), value);
}

void TestSettings::refusedFilesLeftAlone_data()
{
    QTest::addColumn<QByteArray>("content");

    // Plain ASCII text, so in UTF-16 the high half of each unit is zero. That is why the row
    // without a byte-order mark can still be recognised: '[' becomes 5B 00, which holds a NUL
    // byte.
    const QString text = QStringLiteral("[Settings]\r\nProtocol=0\r\n[Path]\r\nFrom=/src\r\n");
    QTest::newRow("NUL byte") << raw("[Settings]\nProtocol=0\n\0[Path]\nFrom=/src\n");
    QTest::newRow("UTF-16LE with byte-order mark") << utf16(text, false, true);
    QTest::newRow("UTF-16BE with byte-order mark") << utf16(text, true, true);
    QTest::newRow("UTF-16LE without byte-order mark") << utf16(text, false, false);
    // The first two bytes are the same as the UTF-16LE mark. raw keeps the NUL bytes, without
    // which nothing but the mark would be left.
    QTest::newRow("UTF-32LE with byte-order mark") << raw("\xFF\xFE\0\0[\0\0\0");
    QTest::newRow("UTF-16 byte-order mark alone") << QByteArray("\xFF\xFE");
    // The file starts with a valid section and key and then goes past 16 MiB, so it is the size
    // alone that makes it unacceptable.
    QTest::newRow("larger than any settings file")
        << QByteArray("[Path]\nFrom=/src\n") + QByteArray(16 * 1024 * 1024, 'x');
}

void TestSettings::refusedFilesLeftAlone()
{
    QFETCH(QByteArray, content);
    QVERIFY(writeFile(iniPath(), content));
    const QString shown = shownPath(iniPath());

    IniFile ini(iniPath());
    ini.load();
    QVERIFY2(ini.unreadableReason().contains(shown), qPrintable(ini.unreadableReason()));
    // A refused file counts as empty, even where its first lines could be read, as in the NUL and
    // size rows. Half a file taken as settings would be written back without its other half.
    QVERIFY(!ini.contains("Path", "From"));
    // Setting a value on a refused file is accepted in memory; it is save that must stop. The
    // exception has to name the file so that the user knows which one is meant.
    ini.writeString("Path", "From", "/elsewhere");
    try {
        ini.save();
        QFAIL("a refused file was saved");
    } catch (const SettingsError &e) {
        QVERIFY2(e.message().contains(shown), e.what());
    }
    QVERIFY(readFile(iniPath()) == content);

    // The window runs on defaults, is told why, and its exit leaves the file.
    SettingsStore store(iniPath());
    // The store turns the refusal into a warning next to usable defaults, and its saveAll reports
    // false, where IniFile::save throws. Callers that need to know whether anything was written
    // must look at that result.
    const LoadedSettings s = store.loadAll();
    QVERIFY2(s.warning.contains(shown), qPrintable(s.warning));
    QCOMPARE(s.startDir, QStringLiteral("select folder"));
    QCOMPARE(s.protocol, Protocol::Sqlite);
    QCOMPARE(store.saveAll({true, "/elsewhere", Protocol::Oracle, {Protocol::Oracle, "orcl", "h", "u", "pw"}, false}),
             false);
    QVERIFY(readFile(iniPath()) == content);
}

void TestSettings::randomFilesKeptByteForByte()
{
    // A fixed seed keeps a failure reproducible; TRELLANT_FUZZ_SEED tries others.
    const quint32 seed = qEnvironmentVariableIsSet("TRELLANT_FUZZ_SEED")
                             ? quint32(qEnvironmentVariableIntValue("TRELLANT_FUZZ_SEED"))
                             : 20240611u;
    QRandomGenerator rng(seed);
    // The empty name reaches keys ahead of the first header, and "S" and "s" name the same
    // section, so lookups that ignore case are exercised together with random content.
    const QStringList sections {"", "S", "s", "T"};
    const QStringList keys {"k", "K", "j", "From"};
    // These cover the forms that need care in writing: empty, blanks at either end, both kinds of
    // quotes, separators, non-ASCII text and a value longer than 32767 characters.
    const QStringList values {"",    "v",       " lead",    "trail ", "\"q\"",
                              "'q'", "a=b;c#d", "Müller €", "\"",     QString(40000, u'x')};
    const QString shown = shownPath(iniPath());
    int refused = 0;
    int edited = 0;

    for (int round = 0; round < 3000; ++round) {
        const QByteArray before = randomSettingsBytes(rng);
        QVERIFY(writeFile(iniPath(), before));
        // Percent encoding turns control and non-ASCII bytes into printable text, so a failure
        // message holds the seed, the round and the complete file on one line.
        const QByteArray where = "seed " + QByteArray::number(seed) + " round " + QByteArray::number(round) + ": " +
                                 before.toPercentEncoding();

        IniFile ini(iniPath());
        ini.load();
        // For a refused file the round checks that the reason names the file, that save throws,
        // and that the bytes are untouched. There is nothing to edit afterwards, so the round ends
        // here.
        if (!ini.unreadableReason().isEmpty()) {
            ++refused;
            QVERIFY2(ini.unreadableReason().contains(shown), where.constData());
            QVERIFY_THROWS_EXCEPTION(SettingsError, ini.save());
            QVERIFY2(readFile(iniPath()) == before, where.constData());
            continue;
        }

        // Every value written back as it reads: the file comes back unchanged.
        QMap<QPair<QString, QString>, QString> seen;
        for (const QString &section : sections) {
            for (const QString &key : keys) {
                if (!ini.contains(section, key))
                    continue;
                const QString value = ini.readString(section, key);
                // A value holding a line break would mean that the reader ran past the end of a
                // line, and writeString would then refuse it.
                QVERIFY2(!value.contains(u'\n') && !value.contains(u'\r'), where.constData());
                // Names are compared without regard to ASCII case, so "S"/"k" and "s"/"K" are the
                // same entry. Lower-casing the pair stores it once and lets the loop below
                // recognise the edited key in whatever case it was drawn.
                seen.insert({section.toLower(), key.toLower()}, value);
                ini.writeString(section, key, value);
            }
        }
        ini.save();
        QVERIFY2(readFile(iniPath()) == before, where.constData());

        // One value changed: it reads back, and every other value stays.
        const QString section = sections.at(int(rng.bounded(sections.size())));
        const QString key = keys.at(int(rng.bounded(keys.size())));
        const QString value = values.at(int(rng.bounded(values.size())));
        // The same object goes on after its first save, so this also checks that saving leaves its
        // positions in the text usable for another edit.
        ini.writeString(section, key, value);
        ini.save();
        IniFile again(iniPath());
        again.load();
        QVERIFY2(again.unreadableReason().isEmpty(), where.constData());
        QVERIFY2(again.readString(section, key, "<none>") == value, where.constData());
        // An edit that shifted a line, split a value or created a duplicate would show up in one
        // of the values noted before it. The edited key is left out, since its old value is meant
        // to be gone.
        for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
            if (it.key() == qMakePair(section.toLower(), key.toLower()))
                continue;
            QVERIFY2(again.readString(it.key().first, it.key().second, "<none>") == it.value(), where.constData());
        }
        ++edited;
    }
    // Both kinds of file came up, or the generator has gone wrong.
    QVERIFY2(refused > 50 && edited > 1000,
             qPrintable(QStringLiteral("%1 refused, %2 edited").arg(refused).arg(edited)));
}

void TestSettings::settingsFileMode_data()
{
    QTest::addColumn<int>("existingMode"); // -1: no file yet
    QTest::addColumn<int>("expected");

    // -1 cannot be a file mode, so it serves as the sign that the test must not create a file
    // beforehand.
    QTest::newRow("created for the owner only") << -1 << 0600;
    QTest::newRow("existing 0644 keeps its mode") << 0644 << 0644;
    QTest::newRow("existing 0660 keeps its mode") << 0660 << 0660;
}

void TestSettings::settingsFileMode()
{
#ifdef Q_OS_WIN
    QSKIP("file modes are POSIX");
#else
    QFETCH(int, existingMode);
    QFETCH(int, expected);
    // With mask 022 a file created in the usual way with 0666 would come out as 0644, so 0600 has
    // to be asked for. In the same way a replacement file with 0660 would lose the group's write
    // bit and become 0640 unless the old mode is restored.
    const UmaskScope umask(022);
    if (existingMode >= 0) {
        QVERIFY(writeFile(iniPath(), "[Settings]\nLineCounter=0\n"));
        setMode(iniPath(), existingMode);
    }

    SettingsStore(iniPath()).saveAll({true, "/src", Protocol::Sqlite, {}, false});

    // The existing file holds LineCounter=0. Finding 1 proves that it was written, so the mode
    // checked next is that of a saved file and not of one left alone.
    QVERIFY(readText(iniPath()).contains("LineCounter=1\n"));
    QCOMPARE(modeOf(iniPath()), expected);
#endif
}

// ---------------------------------------------------------- SettingsStore

void TestSettings::missingFileGivesDefaults()
{
    SettingsStore store(iniPath());
    const LoadedSettings s = store.loadAll();

    QCOMPARE(s.lineCounter, false);
    QCOMPARE(s.startDir, QStringLiteral("select folder"));
    QCOMPARE(s.protocol, Protocol::Sqlite);
    // SQLite without any stored details still gives a field set with empty members; has_value
    // would be false for Protocol::None. It must be checked before *s.fields is read.
    QVERIFY(s.fields.has_value());
    // The extra parentheses keep the preprocessor from splitting the brace list at its commas into
    // several macro arguments.
    QCOMPARE(*s.fields, (ConnectionParams {Protocol::Sqlite, {}, {}, {}, {}}));
    QCOMPARE(s.autoConnect, false);
    QVERIFY2(!QFileInfo::exists(iniPath()), "loading must not create the file");
    QVERIFY2(!QFileInfo::exists(defaultKeyPath()), "loading must not create a key");
}

void TestSettings::fileErrorsNameTheFile_data()
{
    QTest::addColumn<bool>("pathIsFolder"); // else: its folder is a plain file
    QTest::addColumn<bool>("loadFails");

    QTest::newRow("settings path is a folder") << true << true;
    // Loading succeeds here because a file below a plain file simply does not exist, which counts
    // as missing and gives defaults. Saving must fail, as the folder cannot be created.
    QTest::newRow("settings folder is a file") << false << false;
}

void TestSettings::fileErrorsNameTheFile()
{
    QFETCH(bool, pathIsFolder);
    QFETCH(bool, loadFails);

    // Both cases hold even for an administrator, unlike missing permissions.
    QString path;
    if (pathIsFolder) {
        path = iniPath();
        QVERIFY(QDir().mkpath(path));
    } else {
        QVERIFY(writeFile(m_home->filePath("blocker"), "not a folder"));
        path = m_home->filePath("blocker/trellant.ini");
    }

    SettingsStore store(path);
    const SettingsToSave s {false, "x", Protocol::Sqlite, {}, false};
    const QString shown = QDir::toNativeSeparators(path);

    // QFAIL and the check macros return from the lambda and not from the test. The test must
    // therefore look at currentTestFailed after the first call and stop by itself.
    auto expectError = [&](auto &&call, const char *what) {
        try {
            call();
            QFAIL(qPrintable(QStringLiteral("%1 did not throw").arg(what)));
        } catch (const SettingsError &e) {
            // The message shows the path with native separators, while filePath returns it as it
            // was passed to the store; on Windows the two differ.
            QVERIFY2(e.message().contains(shown), e.what());
            QCOMPARE(e.filePath(), path);
        }
    };
    expectError([&] { store.saveAll(s); }, "saveAll");
    if (QTest::currentTestFailed())
        return;
    if (loadFails)
        expectError([&] { store.loadAll(); }, "loadAll");
    else
        QCOMPARE(store.loadAll().startDir, QStringLiteral("select folder"));
}

void TestSettings::statementTimeout_data()
{
    QTest::addColumn<QByteArray>("line"); // in [Settings]; empty: key absent
    QTest::addColumn<int>("expected");
    QTest::newRow("missing") << QByteArray() << kDefaultStatementTimeout;
    QTest::newRow("120") << QByteArray("StatementTimeout=120") << 120;
    // Zero is a setting of its own and must not be confused with a missing or unusable value. The
    // blanks around the number are dropped before it is read.
    QTest::newRow("0: no limit") << QByteArray("StatementTimeout= 0 ") << 0;
    QTest::newRow("negative") << QByteArray("StatementTimeout=-5") << kDefaultStatementTimeout;
    QTest::newRow("not a number") << QByteArray("StatementTimeout=soon") << kDefaultStatementTimeout;
    // A number outside the accepted range falls back to the default as a whole; it is not cut down
    // to the largest permitted value.
    QTest::newRow("beyond the server's range") << QByteArray("StatementTimeout=99999999") << kDefaultStatementTimeout;
}

void TestSettings::statementTimeout()
{
    QFETCH(QByteArray, line);
    QFETCH(int, expected);
    QVERIFY(writeFile(iniPath(), "[Settings]\nProtocol=2\n" + line + "\n"));
    QCOMPARE(SettingsStore(iniPath()).loadAll().statementTimeout, expected);
}

// [Sources]: the patterns a search uses, kind by kind, as
// SourcePatterns::withLists takes them; "kind=a;b" for each kind given.
void TestSettings::sourcesSection_data()
{
    QTest::addColumn<QByteArray>("section"); // the lines after [Sources]
    QTest::addColumn<QStringList>("lists"); // kind=patterns, sorted
    QTest::addColumn<QString>("error"); // empty: none
    QTest::newRow("no keys: the standard lists") << QByteArray() << QStringList {} << QString();
    QTest::newRow("every key") << QByteArray(
                                      "Programs=*.cbl; cobol/*\nCopybooks=*.cpy;*.dcl;*.inc\nJobs=*.jcl\n"
                                      "Procedures=*.prc\nControlCards=*.ctl\nDefinitions=*.csd\n")
                               << QStringList {"controlcard=*.ctl", "copybook=*.cpy;*.dcl;*.inc",
                                               "definition=*.csd",  "job=*.jcl",
                                               "procedure=*.prc",   "program=*.cbl;cobol/*"}
                               << QString();
    // An empty value is a list with no patterns and stays in the result as "copybook=", whereas a
    // missing key leaves the kind out. The pattern *.JCL keeps its capitals although the key is
    // matched in any case.
    QTest::newRow("an empty value: no files")
        << QByteArray("Copybooks=\njobs = *.JCL \n") << QStringList {"copybook=", "job=*.JCL"} << QString();
    QTest::newRow("quoted, as the file writes blanks")
        << QByteArray("Programs=\" *.cbl \"\n") << QStringList {"program=*.cbl"} << QString();
    QTest::newRow("a key of another section") << QByteArray("[Other]\nJobs=*.jcl\n") << QStringList {} << QString();
    // One unusable key rejects the whole section; the valid Programs line before it does not give
    // a partial result.
    QTest::newRow("only separators") << QByteArray("Programs=*.cbl\nJobs= ; \n") << QStringList {}
                                     << QStringLiteral("[Sources] Jobs: \";\" holds no pattern");
    QTest::newRow("a control character") << QByteArray("ControlCards=*.ctl\x1b\n") << QStringList {}
                                         << QStringLiteral(
                                                "[Sources] ControlCards: the patterns hold a control "
                                                "character (U+001B)");
}

void TestSettings::sourcesSection()
{
    QFETCH(QByteArray, section);
    QFETCH(QStringList, lists);
    QFETCH(QString, error);
    QVERIFY(writeFile(iniPath(), "[Settings]\nProtocol=1\n\n[Sources]\n" + section));
    SettingsStore store(iniPath());
    const QHash<QString, QString> texts = store.loadAll().sources;
    // loadSources reads just this section and must agree with the full load. Both return the raw
    // text of the values, still unsplit.
    QCOMPARE(store.loadSources(), texts);
    try {
        // Splitting and checking happen here and not while loading, so a bad pattern does not keep
        // the rest of the settings from being read.
        const QHash<QString, QStringList> got = SourceListsFromSettings(texts, iniPath());
        // Reaching this line means that nothing was thrown, so a row that expects an error has
        // failed. The catch block checks the opposite case.
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QStringList shown;
        // QHash gives its entries in no particular order, which is why the list is sorted before
        // it is compared.
        for (auto it = got.cbegin(); it != got.cend(); ++it)
            shown << it.key() + u'=' + it.value().join(u';');
        shown.sort();
        QCOMPARE(shown, lists);
    } catch (const SettingsError &e) {
        QVERIFY2(!error.isEmpty(), qPrintable(e.message()));
        // Names the file and the key, so that the user finds the line.
        QVERIFY2(e.message().contains(shownPath(iniPath())), qPrintable(e.message()));
        QVERIFY2(e.message().contains(error), qPrintable(e.message()));
    }
}

// The editor's save: a value written, an empty one kept empty, a key
// dropped so that the standard list applies again, the rest left as it is.
void TestSettings::sourcesSaved()
{
    // Jobs appears twice. Dropping the key has to remove both lines, because removing the last one
    // alone would bring "*.old" back into force.
    const QByteArray before =
        "; kept\n[Settings]\nProtocol=1\n\n[Sources]\nJobs=*.old\nJobs=*.older\n"
        "Definitions=*.csd ; a comment is part of the value\n";
    QVERIFY(writeFile(iniPath(), before));
    SettingsStore store(iniPath());
    // Three states are needed: nullopt removes the key, an empty string writes "Procedures=" and
    // so stands for no files, and other text is stored as given. Kinds not in the hash are left
    // alone, like Definitions here.
    QHash<QString, std::optional<QString>> changes;
    changes.insert(kJobKind, std::nullopt);
    changes.insert(kCopybookKind, QStringLiteral("*.cpy; *.dcl"));
    changes.insert(kProcedureKind, QString());
    QVERIFY(store.saveSources(changes));
    // The new lines follow the last remaining key. Copybooks stands before Procedures although
    // QHash promises no order, so the order of writing must not be taken from the hash.
    QCOMPARE(readText(iniPath()),
             QByteArray("; kept\n[Settings]\nProtocol=1\n\n[Sources]\n"
                        "Definitions=*.csd ; a comment is part of the value\nCopybooks=*.cpy; *.dcl\nProcedures=\n"));
    QHash<QString, QString> texts;
    texts.insert(kCopybookKind, QStringLiteral("*.cpy; *.dcl"));
    texts.insert(kProcedureKind, QString());
    texts.insert(kDefinitionKind, QStringLiteral("*.csd ; a comment is part of the value"));
    QCOMPARE(store.loadSources(), texts);

    // A file that cannot be kept as it is is not written.
    QVERIFY(writeFile(iniPath(), raw("[Sources]\nJobs=*.jcl\n\0")));
    // The NUL byte makes the file one that is refused on reading. saveSources reports this by
    // returning false instead of throwing, and the changes are not stored.
    QVERIFY(!store.saveSources(changes));
    QCOMPARE(readFile(iniPath()), raw("[Sources]\nJobs=*.jcl\n\0"));
}

void TestSettings::protocol_data()
{
    QTest::addColumn<QByteArray>("line"); // in [Settings]; empty: key absent
    QTest::addColumn<Protocol>("expected");

    QTest::newRow("0") << QByteArray("Protocol=0") << Protocol::Oracle;
    QTest::newRow("1") << QByteArray("Protocol=1") << Protocol::Sqlite;
    QTest::newRow("blanks around 0") << QByteArray("Protocol= 0 ") << Protocol::Oracle;
    QTest::newRow("leading zero") << QByteArray("Protocol=00") << Protocol::Oracle;
    QTest::newRow("missing") << QByteArray() << Protocol::Sqlite;
    QTest::newRow("empty") << QByteArray("Protocol=") << Protocol::Sqlite;
    // Text that is not a plain whole number falls back to SQLite, as if the key were missing.
    // "1.5", "0x0" and "+5" belong here as well.
    QTest::newRow("abc") << QByteArray("Protocol=abc") << Protocol::Sqlite;
    QTest::newRow("1.5") << QByteArray("Protocol=1.5") << Protocol::Sqlite;
    QTest::newRow("0x0") << QByteArray("Protocol=0x0") << Protocol::Sqlite;
    QTest::newRow("plus sign") << QByteArray("Protocol=+5") << Protocol::Sqlite;
    // A proper number that belongs to no known protocol gives None and not the SQLite default.
    // Even 99999999999, which does not fit an int, counts as such a number.
    QTest::newRow("5") << QByteArray("Protocol=5") << Protocol::None;
    QTest::newRow("-1") << QByteArray("Protocol=-1") << Protocol::None;
    QTest::newRow("beyond int") << QByteArray("Protocol=99999999999") << Protocol::None;
}

void TestSettings::protocol()
{
    QFETCH(QByteArray, line);
    QFETCH(Protocol, expected);

    // Auto=1 is stored, but only SQLite may connect by itself.
    QVERIFY(writeFile(iniPath(), "[Settings]\n" + line +
                                     "\n"
                                     "[SettingsLte]\ndb=lite.db\nAuto=1\n"
                                     "[SettingsOra]\ndb=orcl\nHostName=orahost\nUser=scott\nPassword=plain\n"));
    SettingsStore store(iniPath());
    const LoadedSettings s = store.loadAll();

    QCOMPARE(s.protocol, expected);
    // The file stores Auto=1 in each row, so a true result under another protocol would mean that
    // the flag was applied without looking at the protocol.
    QCOMPARE(s.autoConnect, expected == Protocol::Sqlite);
    QCOMPARE(s.fields.has_value(), expected != Protocol::None);
    if (expected == Protocol::Sqlite)
        QCOMPARE(*s.fields, (ConnectionParams {Protocol::Sqlite, "lite.db", "", "", ""}));
    if (expected == Protocol::Oracle)
        QCOMPARE(*s.fields, (ConnectionParams {Protocol::Oracle, "orcl", "orahost", "scott", "plain"}));
    // loadConnection must find fields for the same protocols as the full load: both come back
    // empty when the number gave None.
    QCOMPARE(store.loadConnection(expected).has_value(), s.fields.has_value());
    QVERIFY(!store.loadConnection(Protocol::None).has_value());
}

void TestSettings::roundTrip_data()
{
    QTest::addColumn<Protocol>("protocol");
    QTest::newRow("sqlite") << Protocol::Sqlite;
    QTest::newRow("oracle") << Protocol::Oracle;
    QTest::newRow("postgresql") << Protocol::Postgres;
}

void TestSettings::roundTrip()
{
    QFETCH(Protocol, protocol);

    // The last member, automatic connection, is true for each protocol. It comes back as true for
    // SQLite alone, so the other rows check that it is dropped.
    const SettingsToSave saved {
        true, "/data/cobol src", protocol, {protocol, "prod", "dbhost", "scott", "t\u00efger pw"}, true};
    SettingsStore(iniPath()).saveAll(saved);

    // A new store has to read the file, so nothing can be carried over in memory from the one that
    // saved.
    SettingsStore store(iniPath());
    const LoadedSettings loaded = store.loadAll();
    QCOMPARE(loaded.lineCounter, true);
    QCOMPARE(loaded.startDir, saved.startDir);
    QCOMPARE(loaded.protocol, protocol);
    QVERIFY(loaded.fields.has_value());
    if (protocol == Protocol::Sqlite) {
        QCOMPARE(*loaded.fields, (ConnectionParams {Protocol::Sqlite, {}, {}, {}, {}})); // never kept for SQLite
        QCOMPARE(loaded.autoConnect, true);
    } else {
        QCOMPARE(*loaded.fields, saved.fields);
        QCOMPARE(loaded.autoConnect, false);
    }
    QCOMPARE(store.loadConnection(protocol), loaded.fields);
    // Searches for the start of the password in UTF-8, the encoding used for writing. It must not
    // appear in the file for any protocol, whether it is protected or not stored at all.
    QVERIFY(!readText(iniPath()).contains("t\xc3\xafger"));
    // Each server keeps its own section; the password only protected.
    if (protocol == Protocol::Postgres) {
        QVERIFY(readText(iniPath()).contains("[SettingsPg]"));
        QVERIFY(readText(iniPath()).contains("Password=enc1:"));
        QVERIFY(!readText(iniPath()).contains("[SettingsOra]"));
    }
}

void TestSettings::freshFileText_data()
{
    QTest::addColumn<Protocol>("protocol");
    QTest::addColumn<bool>("lineCounter");
    QTest::addColumn<QString>("startDir");
    QTest::addColumn<QByteArray>("expected"); // "<protected>" stands for the password

    // The test passes complete server fields for this row too, yet the lines stay empty: SQLite
    // stores the keys without the values. The two line ends after each section are the blank lines
    // that the program puts between sections.
    QTest::newRow("sqlite") << Protocol::Sqlite << true << "C:\\src"
                            << QByteArray(
                                   "[Settings]\nLineCounter=1\nProtocol=1\n\n\n"
                                   "[Path]\nFrom=C:\\src\n\n\n"
                                   "[SettingsLte]\ndb=\nHostName=\nUser=\nPassword=\nAuto=1\n");
    QTest::newRow("oracle") << Protocol::Oracle << false << "/home/u/cobol"
                            << QByteArray(
                                   "[Settings]\nLineCounter=0\nProtocol=0\n\n\n"
                                   "[Path]\nFrom=/home/u/cobol\n\n\n"
                                   "[SettingsOra]\ndb=orcl\nHostName=dbhost\nUser=scott\n"
                                   "Password=<protected>\n");
    // Index 5 is no known protocol and becomes None, which is stored as -1. No server section is
    // written, so the fields passed in by the test leave no trace.
    QTest::newRow("none") << ProtocolFromIndex(5) << true << "x"
                          << QByteArray(
                                 "[Settings]\nLineCounter=1\nProtocol=-1\n\n\n"
                                 "[Path]\nFrom=x\n");
}

void TestSettings::freshFileText()
{
    QFETCH(Protocol, protocol);
    QFETCH(bool, lineCounter);
    QFETCH(QString, startDir);
    QFETCH(QByteArray, expected);

    SettingsStore store(iniPath());
    store.saveAll({lineCounter, startDir, protocol, {protocol, "orcl", "dbhost", "scott", "tiger"}, true});

    QString text = QString::fromUtf8(readText(iniPath()));
    // MultilineOption lets ^ and $ match at line ends, so the pattern covers one complete Password
    // line in the middle of the file. An empty or unprotected value does not match.
    const QRegularExpression password(QStringLiteral("^Password=(enc1:[A-Za-z0-9+/]+=*)$"),
                                      QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = password.match(text);
    // The protected text changes with each run because of its fresh nonce, so it is decrypted to
    // check it and then replaced by the marker. Were the password stored in plain form, nothing
    // would be replaced and the comparison below would show "tiger".
    if (m.hasMatch()) {
        QCOMPARE(PasswordProtector().unprotect(m.captured(1)), QStringLiteral("tiger"));
        text.replace(m.capturedStart(1), m.capturedLength(1), QStringLiteral("<protected>"));
    }
    QCOMPARE(text, QString::fromUtf8(expected));
    QCOMPARE(store.loadAll().startDir, startDir);
}

void TestSettings::unselectedSectionUntouched_data()
{
    QTest::addColumn<Protocol>("protocol");
    QTest::addColumn<QByteArrayList>("untouched");

    QTest::newRow("oracle keeps SettingsLte") << Protocol::Oracle << QByteArrayList {"SettingsLte"};
    QTest::newRow("sqlite keeps SettingsOra") << Protocol::Sqlite << QByteArrayList {"SettingsOra"};
    QTest::newRow("none keeps both") << Protocol::None << QByteArrayList {"SettingsLte", "SettingsOra"};
}

void TestSettings::unselectedSectionUntouched()
{
    QFETCH(Protocol, protocol);
    QFETCH(QByteArrayList, untouched);

    // Both server sections contain things that a rewrite would lose: a comment, an unknown key and
    // a protected password that was not made with this key. The comparison takes in the complete
    // text of the section.
    const QByteArray before =
        "[Settings]\nLineCounter=0\nProtocol=1\n\n\n"
        "[Path]\nFrom=/src\n\n\n"
        "[SettingsLte]\n\n; local database\ndb=lite.db\nHostName=h\nUser=u\n"
        "Password=p\nAuto=1\nExtra=kept\n\n\n"
        "[SettingsOra]\ndb=orcl\nHostName=orahost\nUser=scott\n"
        "Password=enc1:AAAA\nExtra=kept\n";
    QVERIFY(writeFile(iniPath(), before));

    SettingsStore(iniPath()).saveAll({true, "/elsewhere", protocol, {protocol, "prod", "h2", "u2", "pw2"}, false});

    const QByteArray after = readText(iniPath());
    QVERIFY(after.contains("From=/elsewhere\n")); // the file was rewritten
    for (const QByteArray &name : untouched) {
        // sectionText returns an empty result for a name it does not find. Without this check, a
        // misspelt name would compare empty with empty and pass.
        QVERIFY(!sectionText(before, name).isEmpty());
        QCOMPARE(sectionText(after, name), sectionText(before, name));
    }
}

void TestSettings::oracleDefaults_data()
{
    QTest::addColumn<QByteArray>("oracleSection");
    QTest::addColumn<QByteArray>("envPassword"); // null: unset
    QTest::addColumn<QString>("password");

    QTest::newRow("no section, site default") << QByteArray() << QByteArray("site-default") << "site-default";
    QTest::newRow("no section, no site default") << QByteArray() << QByteArray() << "";
    // The key is present, so its empty value wins over the site default. The other fields are
    // missing from this section and still get their own defaults, as the shared expectation in the
    // test shows.
    QTest::newRow("stored empty password stays empty")
        << QByteArray("[SettingsOra]\nPassword=\n") << QByteArray("site-default") << "";
}

void TestSettings::oracleDefaults()
{
    QFETCH(QByteArray, oracleSection);
    QFETCH(QByteArray, envPassword);
    QFETCH(QString, password);

    // A null array means that the variable stays unset, as init left it; an empty one would set it
    // to an empty value.
    if (!envPassword.isNull())
        qputenv("TRELLANT_ORACLE_DEFAULT_PASSWORD", envPassword);
    QVERIFY(writeFile(iniPath(), "[Settings]\nProtocol=0\n" + oracleSection));

    SettingsStore store(iniPath());
    // Without stored values the fields are "xe", this computer's name and "system". Just the
    // password depends on the row and on the environment.
    const ConnectionParams expected {Protocol::Oracle, "xe", QSysInfo::machineHostName(), "system", password};
    const LoadedSettings s = store.loadAll();
    QVERIFY(s.fields.has_value());
    QCOMPARE(*s.fields, expected);
    QCOMPARE(store.loadConnection(Protocol::Oracle), std::optional<ConnectionParams>(expected));
}

// ------------------------------------------------------------- passwords

void TestSettings::protectRoundTrip()
{
    PasswordProtector p;
    // The text mixes blanks, letters outside ASCII and a character that takes two UTF-16 units, so
    // a conversion through Latin-1 or by single units would damage it.
    const QString plain = QStringLiteral("p\u00e4ss w\u00f6rd \U0001F642");

    const QString a = p.protect(plain);
    const QString b = p.protect(plain);
    QVERIFY(PasswordProtector::isProtected(a));
    QVERIFY(a.startsWith(PasswordProtector::prefix()));
    QVERIFY(!a.contains(QStringLiteral("ss w")));
    // Equal results would reveal that two stored passwords are the same, and reusing a nonce under
    // one key weakens authenticated encryption.
    QVERIFY2(a != b, "each protection must use a fresh nonce");
    QCOMPARE(p.unprotect(a), plain);
    QCOMPARE(p.unprotect(b), plain);

    // An empty password can be protected and comes back empty. As unprotect also returns an empty
    // string on failure, a caller that must tell the two apart needs tryUnprotect.
    QCOMPARE(p.unprotect(p.protect(QString())), QString());
    // Text without the prefix passes through unchanged. That is what lets a password typed into
    // the file by hand be used until the next save protects it.
    QCOMPARE(p.unprotect(QStringLiteral("plain text")), QStringLiteral("plain text"));
    QVERIFY(!PasswordProtector::isProtected(QStringLiteral("plain text")));
}

void TestSettings::unprotectFailures_data()
{
    QTest::addColumn<int>("damage");
    QTest::newRow("corrupt base64") << int(CorruptBase64);
    QTest::newRow("empty payload") << int(EmptyPayload);
    QTest::newRow("shorter than nonce and tag") << int(TooShortPayload);
    QTest::newRow("truncated ciphertext") << int(TruncatedCiphertext);
    QTest::newRow("flipped byte") << int(FlippedByte);
    QTest::newRow("other key") << int(OtherKeyFile);
    QTest::newRow("key file too short") << int(ShortKeyFile);
    QTest::newRow("key file too long") << int(LongKeyFile);
    QTest::newRow("key file missing") << int(MissingKeyFile);
}

void TestSettings::unprotectFailures()
{
    QFETCH(int, damage);

    const QString keyPath = m_home->filePath("keys/test.key");
    PasswordProtector p(keyPath);
    QString stored = p.protect(QStringLiteral("secret"));
    // Shows that key and text work before the damage is done, so the empty result at the end comes
    // from the damage and not from a setup that failed from the start.
    QCOMPARE(p.unprotect(stored), QStringLiteral("secret"));
    const QString prefix = PasswordProtector::prefix();
    // The prefix is not part of the base64 text and must be cut off before decoding; the altered
    // payloads get it back below, so they still count as protected.
    QByteArray payload = QByteArray::fromBase64(stored.mid(prefix.size()).toLatin1());

    switch (Damage(damage)) {
    case CorruptBase64: stored = prefix + QStringLiteral("@@not base64@@"); break;
    case EmptyPayload: stored = prefix; break;
    case TooShortPayload: stored = prefix + QString::fromLatin1(payload.left(20).toBase64()); break;
    case TruncatedCiphertext: stored = prefix + QString::fromLatin1(payload.chopped(3).toBase64()); break;
    case FlippedByte:
        // Flips the lowest bit of the last byte. Length and base64 form remain valid, so it takes
        // the authentication check to notice the change.
        payload[payload.size() - 1] = char(payload.at(payload.size() - 1) ^ 0x01);
        stored = prefix + QString::fromLatin1(payload.toBase64());
        break;
    case OtherKeyFile:
        // The old file must go first: protect uses an existing key and creates one when there is
        // none. The new key has the right size but different bytes.
        QVERIFY(QFile::remove(keyPath));
        PasswordProtector(keyPath).protect(QStringLiteral("creates a new key"));
        break;
    // The right key with a byte missing or added: the size alone must reject it.
    case ShortKeyFile: QVERIFY(writeFile(keyPath, readFile(keyPath).chopped(1))); break;
    case LongKeyFile: QVERIFY(writeFile(keyPath, readFile(keyPath) + 'k')); break;
    case MissingKeyFile: QVERIFY(QFile::remove(keyPath)); break;
    }

    // The object p has already used the good key. For the key rows to give an empty result, it
    // must look at the file again and not rely on a copy from the earlier calls.
    QCOMPARE(p.unprotect(stored), QString());
    if (damage == MissingKeyFile)
        QVERIFY2(!QFileInfo::exists(keyPath), "reading must not create a key");
}

void TestSettings::protectRejectsDamagedKeyFile()
{
    // A key has 32 bytes, as keyFilePlacement checks, so 16 are too few. The wrong size must not
    // be taken as a reason to create a new key.
    QVERIFY(writeFile(defaultKeyPath(), QByteArray(16, 'k')));
    const QString shown = QDir::toNativeSeparators(defaultKeyPath());

    try {
        PasswordProtector().protect(QStringLiteral("secret"));
        QFAIL("protect accepted a 16-byte key");
    } catch (const SettingsError &e) {
        QVERIFY2(e.message().contains(shown), e.what());
    }

    // Saving stops before anything is written, rather than storing a
    // password nobody can read back.
    SettingsStore store(iniPath());
    // Protecting the password has to come before the file is opened for writing. With the order
    // reversed, a failure would leave a settings file without its password or with part of its
    // contents.
    QVERIFY_THROWS_EXCEPTION(
        SettingsError,
        store.saveAll({false, "x", Protocol::Oracle, {Protocol::Oracle, "orcl", "h", "u", "secret"}, false}));
    QVERIFY(!QFileInfo::exists(iniPath()));
    QCOMPARE(QFileInfo(defaultKeyPath()).size(), qint64(16)); // the user's key is not replaced
}

void TestSettings::plainPasswordRewrittenProtected()
{
    QVERIFY(writeFile(iniPath(),
                      "[Settings]\nProtocol=0\n[SettingsOra]\ndb=orcl\nHostName=h\nUser=scott\n"
                      "Password=tiger\n"));
    SettingsStore store(iniPath());
    const LoadedSettings loaded = store.loadAll();
    QCOMPARE(loaded.fields->password, QStringLiteral("tiger"));

    // The password is passed back just as it was loaded, but its stored form is plain, so it has
    // to be rewritten. A stored value that is already protected is kept instead, as
    // unreadablePasswordKept checks.
    store.saveAll({loaded.lineCounter, loaded.startDir, loaded.protocol, *loaded.fields, loaded.autoConnect});

    const QByteArray text = readText(iniPath());
    QVERIFY2(!text.contains("tiger"), text.constData());
    QVERIFY(text.contains("\nPassword=enc1:"));
    QCOMPARE(store.loadAll().fields->password, QStringLiteral("tiger"));
}

void TestSettings::foreignPasswordReadsEmpty()
{
    // Creates the default key first. Without it the password would be unreadable because the key
    // is missing, which is a different case from a key that does not fit.
    PasswordProtector().protect(QStringLiteral("makes this user's key"));
    QVERIFY(QFileInfo::exists(defaultKeyPath()));
    const QString foreign = PasswordProtector(m_home->filePath("other.key")).protect(QStringLiteral("secret"));

    QVERIFY(writeFile(iniPath(),
                      "[Settings]\nLineCounter=1\nProtocol=0\n[Path]\nFrom=/src\n"
                      "[SettingsOra]\ndb=orcl\nHostName=h\nUser=scott\nPassword=" +
                          foreign.toLatin1() + '\n'));
    const LoadedSettings s = SettingsStore(iniPath()).loadAll();

    // The unreadable password costs nothing but itself: the remaining fields of the section, the
    // line counter and the start folder load normally.
    QCOMPARE(*s.fields, (ConnectionParams {Protocol::Oracle, "orcl", "h", "scott", ""}));
    QCOMPARE(s.lineCounter, true);
    QCOMPARE(s.startDir, QStringLiteral("/src"));
}

void TestSettings::keyFilePlacement()
{
    SettingsStore(iniPath()).saveAll(
        {false, "x", Protocol::Oracle, {Protocol::Oracle, "orcl", "h", "u", "secret"}, false});

    QCOMPARE(QFileInfo(defaultKeyPath()).size(), qint64(32));
    // Hidden entries are listed too, so a temporary file left over from saving, or a key placed
    // beside the settings, would make this fail.
    QCOMPARE(
        QDir(QFileInfo(iniPath()).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList {"trellant.ini"});
#ifndef Q_OS_WIN
    QCOMPARE(modeOf(defaultKeyPath()), 0600);
    QCOMPARE(modeOf(QFileInfo(defaultKeyPath()).absolutePath()), 0700);
#endif
    // An existing key is used, not replaced.
    const QByteArray key = readFile(defaultKeyPath());
    // A new object has no earlier state, so it must find the key on disk. Replacing the key would
    // make the passwords stored so far unreadable.
    PasswordProtector().protect(QStringLiteral("again"));
    QCOMPARE(readFile(defaultKeyPath()), key);
}

void TestSettings::unreadablePasswordKept_data()
{
    QTest::addColumn<int>("trouble");
    QTest::addColumn<QString>("reason"); // in the warning; empty: the password reads

    QTest::newRow("key intact") << int(KeyIntact) << QString();
    QTest::newRow("key file missing") << int(KeyMissing) << "does not exist";
    QTest::newRow("key of another user") << int(KeyOfOtherUser) << "another key";
    // The key loses one of its 32 bytes, and the warning states the size found.
    QTest::newRow("key file damaged") << int(KeyDamaged) << "31 bytes";
#ifndef Q_OS_WIN
    QTest::newRow("key file readable by the group") << int(KeyReadableByGroup) << "chmod 600";
    QTest::newRow("key file writable by others") << int(KeyWritableByOthers) << "chmod 600";
    QTest::newRow("key folder readable by others") << int(KeyFolderReadableByOthers) << "chmod 700";
#endif
    QTest::newRow("stored value damaged") << int(StoredValueDamaged) << "damaged";
}

void TestSettings::unreadablePasswordKept()
{
    QFETCH(int, trouble);
    QFETCH(QString, reason);

    QString stored = PasswordProtector().protect(QStringLiteral("secret"));
    const QString keyPath = defaultKeyPath();
    switch (KeyTrouble(trouble)) {
    case KeyIntact: break;
    case KeyMissing: QVERIFY(QFile::remove(keyPath)); break;
    // 32 bytes is the right size, so the check of the length passes and it is decryption that
    // reveals the wrong key.
    case KeyOfOtherUser: QVERIFY(writeFile(keyPath, QByteArray(32, 'o'))); break;
    case KeyDamaged: QVERIFY(writeFile(keyPath, readFile(keyPath).chopped(1))); break;
#ifndef Q_OS_WIN
    case KeyReadableByGroup: setMode(keyPath, 0640); break;
    // 0602 gives others the right to write but not to read. A key that others can replace is
    // refused just like one that they can read.
    case KeyWritableByOthers: setMode(keyPath, 0602); break;
    case KeyFolderReadableByOthers: setMode(QFileInfo(keyPath).absolutePath(), 0755); break;
#endif
    case StoredValueDamaged:
        // '#' and '!' are outside the base64 alphabet, so the value is recognised as damaged while
        // the prefix still marks it as protected.
        stored.chop(6);
        stored += QStringLiteral("#!"); // no longer base64
        break;
    }
    // Hand-written layout, so any rewrite of the password line shows.
    const QByteArray before =
        "[Settings]\r\nLineCounter=1\r\nProtocol=0\r\n[Path]\r\nFrom=/src\r\n"
        "[SettingsOra]\r\ndb=orcl\r\nHostName=h\r\nUser=scott\r\nPassword = " +
        stored.toLatin1() + "\r\n";
    QVERIFY(writeFile(iniPath(), before));

    SettingsStore store(iniPath());
    const LoadedSettings s = store.loadAll();
    QVERIFY(s.fields.has_value());
    QCOMPARE(store.loadConnection(Protocol::Oracle), s.fields);
    if (reason.isEmpty()) {
        QCOMPARE(s.fields->password, QStringLiteral("secret"));
        QVERIFY2(s.warning.isEmpty(), qPrintable(s.warning));
    } else {
        // The warning has to name the settings file, the key file and the cause, because the empty
        // password alone would not tell the user what to look at.
        QCOMPARE(s.fields->password, QString());
        for (const QString &part : {shownPath(iniPath()), shownPath(keyPath), reason})
            QVERIFY2(s.warning.contains(part), qPrintable(QStringLiteral("no \"%1\" in: %2").arg(part, s.warning)));
    }

    // Saved as loaded: the stored bytes stay, readable or not; an unchanged
    // password is not protected anew either.
    QVERIFY(store.saveAll({s.lineCounter, s.startDir, s.protocol, *s.fields, s.autoConnect}));
    // In the trouble rows the password handed to saveAll is empty, since it could not be read.
    // Writing that would destroy a value that becomes readable again once the key is back, so an
    // unchanged password must leave its line alone, down to the blanks around '='.
    QCOMPARE(readFile(iniPath()), before);
}

void TestSettings::keyFileAccess_data()
{
    QTest::addColumn<bool>("folder"); // else the key file
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("advice"); // empty: accepted

    QTest::newRow("file 0600") << false << 0600 << QString();
    // Read permission for the owner is enough, because an existing key is read and not written.
    QTest::newRow("file 0400") << false << 0400 << QString();
    QTest::newRow("file 0640") << false << 0640 << "chmod 600";
    QTest::newRow("file 0604") << false << 0604 << "chmod 600";
    QTest::newRow("file 0620") << false << 0620 << "chmod 600";
    QTest::newRow("folder 0700") << true << 0700 << QString();
    // For the folder the read and write bits of group and others decide. 0711 lets others pass
    // through but neither list nor change it and is accepted; 0750 allows listing and 0703 allows
    // writing, so both are refused.
    QTest::newRow("folder 0711") << true << 0711 << QString();
    QTest::newRow("folder 0750") << true << 0750 << "chmod 700";
    QTest::newRow("folder 0703") << true << 0703 << "chmod 700";
}

void TestSettings::keyFileAccess()
{
#ifdef Q_OS_WIN
    QSKIP("Windows protects the password without a key file");
#else
    QFETCH(bool, folder);
    QFETCH(int, mode);
    QFETCH(QString, advice);

    const QString keyPath = m_home->filePath("keys/test.key");
    PasswordProtector p(keyPath);
    // The key and its folder are created here with their normal modes. The mode under test is set
    // afterwards, which is the situation of a user who has changed an existing key.
    const QString stored = p.protect(QStringLiteral("secret"));
    const QString target = folder ? QFileInfo(keyPath).absolutePath() : keyPath;
    setMode(target, mode);

    QString plain;
    QString reason;
    const bool readable = p.tryUnprotect(stored, &plain, &reason);
    if (advice.isEmpty()) {
        QVERIFY2(readable, qPrintable(reason));
        QCOMPARE(plain, QStringLiteral("secret"));
        // Protecting must work as well under an accepted mode, including 0400, where the key file
        // cannot be written.
        QCOMPARE(p.unprotect(p.protect(QStringLiteral("again"))), QStringLiteral("again"));
    } else {
        // The advice names what has to be changed: "chmod 600" followed by the key file, or "chmod
        // 700" followed by its folder.
        const QString fix = advice + u' ' + shownPath(target);
        QVERIFY(!readable);
        QCOMPARE(p.unprotect(stored), QString());
        QVERIFY2(reason.contains(fix), qPrintable(reason));
        try {
            p.protect(QStringLiteral("new"));
            QFAIL("protect used a key others can reach");
        } catch (const SettingsError &e) {
            QVERIFY2(e.message().contains(fix), e.what());
            // The exception refers to the key file even when the mode of its folder is the cause;
            // the folder then appears in the message alone.
            QCOMPARE(e.filePath(), keyPath);
        }
    }
    QCOMPARE(modeOf(target), mode); // the user's files are not changed behind their back
#endif
}

// ------------------------------------------------------------ installation

void TestSettings::installationSettings()
{
    QCOMPARE(supportAddress(), QStringLiteral("your support team"));
    qputenv("TRELLANT_SUPPORT_ADDRESS", "");
    // A variable that is set but empty counts as not set, so the standard text appears and not a
    // blank.
    QCOMPARE(supportAddress(), QStringLiteral("your support team"));
    qputenv("TRELLANT_SUPPORT_ADDRESS", "help@example.org");
    QCOMPARE(supportAddress(), QStringLiteral("help@example.org"));

    // The same lookup with a name that is not set shows that the fallback comes from the caller.
    QCOMPARE(installationSetting("TRELLANT_TEST_UNSET_SETTING", "fallback"), QStringLiteral("fallback"));
}

// Creates a main function with a QCoreApplication, so the tests run without a display. The moc
// output is included below because the class with Q_OBJECT is defined in this source file and not
// in a header.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
