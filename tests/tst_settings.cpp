// Settings file: reading rules, what saving writes and leaves alone, and the
// protection of the stored Oracle password.

#include "settings/IniFile.h"
#include "settings/PasswordProtector.h"
#include "settings/SettingsError.h"
#include "settings/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#ifndef Q_OS_WIN
#  include <sys/stat.h>
#endif

namespace trellant {
// Lets QCOMPARE show the fields when a comparison fails.
char *toString(const ConnectionFields &f)
{
    return QTest::toString(QStringLiteral("{db=%1 host=%2 user=%3 password=%4}")
                               .arg(f.database, f.hostName, f.userName, f.password));
}
} // namespace trellant

using namespace trellant;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(f.errorString()));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Line ends as written on this platform are folded to '\n' for comparison.
QByteArray readFile(const QString &path)
{
    return readBytes(path).replace("\r\n", "\n");
}

// From "[name]" up to the next section header (or the end of the file).
QByteArray sectionText(const QByteArray &file, const QByteArray &name)
{
    const QByteArray header = '[' + name + "]\n";
    qsizetype start = file.startsWith(header) ? 0 : file.indexOf('\n' + header);
    if (start < 0)
        return QByteArray();
    if (start > 0)
        ++start;
    const qsizetype end = file.indexOf("\n[", start + header.size());
    return file.mid(start, end < 0 ? -1 : end + 1 - start);
}

#ifndef Q_OS_WIN
int modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}
#endif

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

class tst_Settings : public QObject
{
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

    void missingFileGivesDefaults();
    void fileErrorsNameTheFile_data();
    void fileErrorsNameTheFile();
    void protocol_data();
    void protocol();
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

    void installationSettings();

private:
    QString iniPath() const { return m_dir->filePath(QStringLiteral("settings/trellant.ini")); }
    QString configHome() const { return m_dir->filePath(QStringLiteral("config")); }
    QString defaultKeyPath() const { return configHome() + QStringLiteral("/trellant/password.key"); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_Settings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Before anything looks for the key: tests never see the user's own key.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
    qunsetenv("TRELLANT_ORACLE_DEFAULT_PASSWORD");
    qunsetenv("TRELLANT_SUPPORT_ADDRESS");
    QCOMPARE(PasswordProtector::defaultKeyFilePath(), defaultKeyPath());
}

void tst_Settings::cleanup()
{
    m_dir.reset();
}

// ---------------------------------------------------------------- IniFile

void tst_Settings::readRules_data()
{
    QTest::addColumn<QByteArray>("line"); // in section [S]; empty: key absent
    QTest::addColumn<QString>("text");    // readString with default "DEF"
    QTest::addColumn<bool>("flagFalse");  // readBool with default false
    QTest::addColumn<bool>("flagTrue");   // readBool with default true

    QTest::newRow("missing") << QByteArray() << "DEF" << false << true;
    QTest::newRow("empty is not the default") << QByteArray("k=") << "" << false << true;
    QTest::newRow("only blanks") << QByteArray("k=   ") << "" << false << true;
    QTest::newRow("blanks dropped") << QByteArray("k =  a b \t") << "a b" << false << false;
    QTest::newRow("double quotes") << QByteArray("k=\"x\"") << "x" << false << false;
    QTest::newRow("single quotes") << QByteArray("k='x'") << "x" << false << false;
    QTest::newRow("blanks inside quotes kept") << QByteArray("k= \" x \" ") << " x " << false << false;
    QTest::newRow("mismatched quotes kept") << QByteArray("k=\"x'") << "\"x'" << false << false;
    QTest::newRow("lone quote kept") << QByteArray("k=\"") << "\"" << false << false;
    QTest::newRow("one pair removed") << QByteArray("k=\"\"x\"\"") << "\"x\"" << false << false;
    QTest::newRow("empty quotes") << QByteArray("k=''") << "" << false << true;
    QTest::newRow("1") << QByteArray("k=1") << "1" << true << true;
    QTest::newRow("1x") << QByteArray("k=1x") << "1x" << true << true;
    QTest::newRow("quoted 1") << QByteArray("k='1'") << "1" << true << true;
    QTest::newRow("blank before 1") << QByteArray("k= 1") << "1" << true << true;
    QTest::newRow("0") << QByteArray("k=0") << "0" << false << false;
    QTest::newRow("yes") << QByteArray("k=yes") << "yes" << false << false;
    QTest::newRow("true") << QByteArray("k=true") << "true" << false << false;
    QTest::newRow("backslashes raw") << QByteArray("k=C:\\src\\n") << "C:\\src\\n" << false << false;
    QTest::newRow("utf-8") << QByteArray("k=M\xc3\xbcller \xe2\x82\xac") << "Müller €" << false << false;
}

void tst_Settings::readRules()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, text);
    QFETCH(bool, flagFalse);
    QFETCH(bool, flagTrue);

    // The same key in another section must not be picked up.
    writeFile(iniPath(), "[S]\n" + line + "\n[T]\nk=1 from T\n");
    IniFile ini(iniPath());
    ini.load();

    QCOMPARE(ini.readString("S", "k", "DEF"), text);
    QCOMPARE(ini.readBool("S", "k", false), flagFalse);
    QCOMPARE(ini.readBool("S", "k", true), flagTrue);
}

void tst_Settings::writeReadsBack_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("line"); // as it must appear in the file

    QTest::newRow("backslashes raw") << "C:\\src" << QByteArray("k=C:\\src");
    QTest::newRow("empty") << "" << QByteArray("k=");
    QTest::newRow("inner blanks") << "a b" << QByteArray("k=a b");
    QTest::newRow("separators") << "a=b;c#d" << QByteArray("k=a=b;c#d");
    QTest::newRow("lone quote") << "\"" << QByteArray("k=\"");
    QTest::newRow("utf-8") << "Müller €" << QByteArray("k=M\xc3\xbcller \xe2\x82\xac");
    // Values that would otherwise lose their blanks or their quotes on reading.
    QTest::newRow("leading blank") << " a" << QByteArray("k=\" a\"");
    QTest::newRow("trailing blank") << "a " << QByteArray("k=\"a \"");
    QTest::newRow("double quoted") << "\"a\"" << QByteArray("k=\"\"a\"\"");
    QTest::newRow("single quoted") << "'a'" << QByteArray("k=\"'a'\"");
}

void tst_Settings::writeReadsBack()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, line);

    {
        IniFile ini(iniPath());
        ini.load();
        ini.writeString("S", "k", value);
        ini.save();
    }
    QCOMPARE(readFile(iniPath()), "[S]\n" + line + '\n');

    IniFile again(iniPath());
    again.load();
    QCOMPARE(again.readString("S", "k", "DEF"), value);
}

void tst_Settings::writeRejectsLineBreaks()
{
    // A line break would end the value and turn the rest into keys of its own.
    IniFile ini(iniPath());
    QVERIFY_THROWS_EXCEPTION(SettingsError, ini.writeString("S", "k", "a\n[Settings]\nProtocol=0"));
    QVERIFY_THROWS_EXCEPTION(SettingsError, ini.writeString("S", "k", "a\rb"));
}

void tst_Settings::editKeepsRestOfFile()
{
    // Written in the layout the program itself produces, so every byte that
    // was not edited must come back unchanged.
    writeFile(iniPath(),
              "\xEF\xBB\xBF; written by hand\n"
              "\n\n"
              "[Zeta]\n"
              "\n; keep me\n"
              "b=2\n"
              "a=1\n"
              "\n\n"
              "[Alpha]\n"
              "k1=C:\\x\n"
              "k2=old\n");

    IniFile ini(iniPath());
    ini.load();
    ini.writeString("Delta", "z", "3");
    ini.writeString("Alpha", "k2", "new");
    ini.writeString("Alpha", "k0", "added");
    ini.writeString("Zeta", "b", "20");
    ini.save();

    QCOMPARE(readFile(iniPath()),
             QByteArray("\xEF\xBB\xBF; written by hand\n"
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

// ---------------------------------------------------------- SettingsStore

void tst_Settings::missingFileGivesDefaults()
{
    SettingsStore store(iniPath());
    const LoadedSettings s = store.loadAll();

    QCOMPARE(s.lineCounter, false);
    QCOMPARE(s.startDir, QStringLiteral("select folder"));
    QCOMPARE(s.protocol, ProtocolSqlite);
    QVERIFY(s.fields.has_value());
    QCOMPARE(*s.fields, ConnectionFields{});
    QCOMPARE(s.autoConnect, false);
    QVERIFY2(!QFileInfo::exists(iniPath()), "loading must not create the file");
    QVERIFY2(!QFileInfo::exists(defaultKeyPath()), "loading must not create a key");
}

void tst_Settings::fileErrorsNameTheFile_data()
{
    QTest::addColumn<bool>("pathIsFolder"); // else: its folder is a plain file
    QTest::addColumn<bool>("loadFails");

    QTest::newRow("settings path is a folder") << true << true;
    QTest::newRow("settings folder is a file") << false << false;
}

void tst_Settings::fileErrorsNameTheFile()
{
    QFETCH(bool, pathIsFolder);
    QFETCH(bool, loadFails);

    // Both cases hold even for an administrator, unlike missing permissions.
    QString path;
    if (pathIsFolder) {
        path = iniPath();
        QVERIFY(QDir().mkpath(path));
    } else {
        writeFile(m_dir->filePath("blocker"), "not a folder");
        path = m_dir->filePath("blocker/trellant.ini");
    }

    SettingsStore store(path);
    const SettingsToSave s{false, "x", ProtocolSqlite, {}, false};
    const QString shown = QDir::toNativeSeparators(path);

    auto expectError = [&](auto &&call, const char *what) {
        try {
            call();
            QFAIL(qPrintable(QStringLiteral("%1 did not throw").arg(what)));
        } catch (const SettingsError &e) {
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

void tst_Settings::protocol_data()
{
    QTest::addColumn<QByteArray>("line"); // in [Settings]; empty: key absent
    QTest::addColumn<int>("expected");

    QTest::newRow("0") << QByteArray("Protocol=0") << 0;
    QTest::newRow("1") << QByteArray("Protocol=1") << 1;
    QTest::newRow("blanks around 0") << QByteArray("Protocol= 0 ") << 0;
    QTest::newRow("leading zero") << QByteArray("Protocol=00") << 0;
    QTest::newRow("missing") << QByteArray() << 1;
    QTest::newRow("empty") << QByteArray("Protocol=") << 1;
    QTest::newRow("abc") << QByteArray("Protocol=abc") << 1;
    QTest::newRow("1.5") << QByteArray("Protocol=1.5") << 1;
    QTest::newRow("0x0") << QByteArray("Protocol=0x0") << 1;
    QTest::newRow("plus sign") << QByteArray("Protocol=+5") << 1;
    QTest::newRow("5") << QByteArray("Protocol=5") << -1;
    QTest::newRow("-1") << QByteArray("Protocol=-1") << -1;
    QTest::newRow("beyond int") << QByteArray("Protocol=99999999999") << -1;
}

void tst_Settings::protocol()
{
    QFETCH(QByteArray, line);
    QFETCH(int, expected);

    // Auto=1 is stored, but only SQLite may connect by itself.
    writeFile(iniPath(),
              "[Settings]\n" + line + "\n"
              "[SettingsLte]\ndb=lite.db\nAuto=1\n"
              "[SettingsOra]\ndb=orcl\nHostName=orahost\nUser=scott\nPassword=plain\n");
    SettingsStore store(iniPath());
    const LoadedSettings s = store.loadAll();

    QCOMPARE(s.protocol, expected);
    QCOMPARE(s.autoConnect, expected == ProtocolSqlite);
    QCOMPARE(s.fields.has_value(), expected != ProtocolNone);
    if (expected == ProtocolSqlite)
        QCOMPARE(*s.fields, (ConnectionFields{"lite.db", "", "", ""}));
    if (expected == ProtocolOracle)
        QCOMPARE(*s.fields, (ConnectionFields{"orcl", "orahost", "scott", "plain"}));
    QCOMPARE(store.loadConnection(expected).has_value(), s.fields.has_value());
    QVERIFY(!store.loadConnection(2).has_value());
}

void tst_Settings::roundTrip_data()
{
    QTest::addColumn<int>("protocol");
    QTest::newRow("sqlite") << ProtocolSqlite;
    QTest::newRow("oracle") << ProtocolOracle;
}

void tst_Settings::roundTrip()
{
    QFETCH(int, protocol);

    const SettingsToSave saved{true, "/data/cobol src", protocol,
                               {"prod", "dbhost", "scott", "t\u00efger pw"}, true};
    SettingsStore(iniPath()).saveAll(saved);

    SettingsStore store(iniPath());
    const LoadedSettings loaded = store.loadAll();
    QCOMPARE(loaded.lineCounter, true);
    QCOMPARE(loaded.startDir, saved.startDir);
    QCOMPARE(loaded.protocol, protocol);
    QVERIFY(loaded.fields.has_value());
    if (protocol == ProtocolSqlite) {
        QCOMPARE(*loaded.fields, ConnectionFields{}); // never kept for SQLite
        QCOMPARE(loaded.autoConnect, true);
    } else {
        QCOMPARE(*loaded.fields, saved.fields);
        QCOMPARE(loaded.autoConnect, false);
    }
    QCOMPARE(store.loadConnection(protocol), loaded.fields);
    QVERIFY(!readFile(iniPath()).contains("t\xc3\xafger"));
}

void tst_Settings::freshFileText_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<bool>("lineCounter");
    QTest::addColumn<QString>("startDir");
    QTest::addColumn<QByteArray>("expected"); // "<protected>" stands for the password

    QTest::newRow("sqlite") << ProtocolSqlite << true << "C:\\src"
                            << QByteArray("[Settings]\nLineCounter=1\nProtocol=1\n\n\n"
                                          "[Path]\nFrom=C:\\src\n\n\n"
                                          "[SettingsLte]\ndb=\nHostName=\nUser=\nPassword=\nAuto=1\n");
    QTest::newRow("oracle") << ProtocolOracle << false << "/home/u/cobol"
                            << QByteArray("[Settings]\nLineCounter=0\nProtocol=0\n\n\n"
                                          "[Path]\nFrom=/home/u/cobol\n\n\n"
                                          "[SettingsOra]\ndb=orcl\nHostName=dbhost\nUser=scott\n"
                                          "Password=<protected>\n");
    QTest::newRow("none") << 5 << true << "x"
                          << QByteArray("[Settings]\nLineCounter=1\nProtocol=-1\n\n\n"
                                        "[Path]\nFrom=x\n");
}

void tst_Settings::freshFileText()
{
    QFETCH(int, protocol);
    QFETCH(bool, lineCounter);
    QFETCH(QString, startDir);
    QFETCH(QByteArray, expected);

    SettingsStore store(iniPath());
    store.saveAll({lineCounter, startDir, protocol, {"orcl", "dbhost", "scott", "tiger"}, true});

    QString text = QString::fromUtf8(readFile(iniPath()));
    const QRegularExpression password(QStringLiteral("^Password=(enc1:[A-Za-z0-9+/]+=*)$"),
                                      QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = password.match(text);
    if (m.hasMatch()) {
        QCOMPARE(PasswordProtector().unprotect(m.captured(1)), QStringLiteral("tiger"));
        text.replace(m.capturedStart(1), m.capturedLength(1), QStringLiteral("<protected>"));
    }
    QCOMPARE(text, QString::fromUtf8(expected));
    QCOMPARE(store.loadAll().startDir, startDir);
}

void tst_Settings::unselectedSectionUntouched_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QByteArrayList>("untouched");

    QTest::newRow("oracle keeps SettingsLte") << ProtocolOracle << QByteArrayList{"SettingsLte"};
    QTest::newRow("sqlite keeps SettingsOra") << ProtocolSqlite << QByteArrayList{"SettingsOra"};
    QTest::newRow("none keeps both") << ProtocolNone << QByteArrayList{"SettingsLte", "SettingsOra"};
}

void tst_Settings::unselectedSectionUntouched()
{
    QFETCH(int, protocol);
    QFETCH(QByteArrayList, untouched);

    const QByteArray before = "[Settings]\nLineCounter=0\nProtocol=1\n\n\n"
                              "[Path]\nFrom=/src\n\n\n"
                              "[SettingsLte]\n\n; local database\ndb=lite.db\nHostName=h\nUser=u\n"
                              "Password=p\nAuto=1\nExtra=kept\n\n\n"
                              "[SettingsOra]\ndb=orcl\nHostName=orahost\nUser=scott\n"
                              "Password=enc1:AAAA\nExtra=kept\n";
    writeFile(iniPath(), before);

    SettingsStore(iniPath()).saveAll({true, "/elsewhere", protocol, {"prod", "h2", "u2", "pw2"}, false});

    const QByteArray after = readFile(iniPath());
    QVERIFY(after.contains("From=/elsewhere\n")); // the file was rewritten
    for (const QByteArray &name : untouched) {
        QVERIFY(!sectionText(before, name).isEmpty());
        QCOMPARE(sectionText(after, name), sectionText(before, name));
    }
}

void tst_Settings::oracleDefaults_data()
{
    QTest::addColumn<QByteArray>("oracleSection");
    QTest::addColumn<QByteArray>("envPassword"); // null: unset
    QTest::addColumn<QString>("password");

    QTest::newRow("no section, site default") << QByteArray() << QByteArray("site-default") << "site-default";
    QTest::newRow("no section, no site default") << QByteArray() << QByteArray() << "";
    QTest::newRow("stored empty password stays empty")
        << QByteArray("[SettingsOra]\nPassword=\n") << QByteArray("site-default") << "";
}

void tst_Settings::oracleDefaults()
{
    QFETCH(QByteArray, oracleSection);
    QFETCH(QByteArray, envPassword);
    QFETCH(QString, password);

    if (!envPassword.isNull())
        qputenv("TRELLANT_ORACLE_DEFAULT_PASSWORD", envPassword);
    writeFile(iniPath(), "[Settings]\nProtocol=0\n" + oracleSection);

    SettingsStore store(iniPath());
    const ConnectionFields expected{"xe", QSysInfo::machineHostName(), "system", password};
    const LoadedSettings s = store.loadAll();
    QVERIFY(s.fields.has_value());
    QCOMPARE(*s.fields, expected);
    QCOMPARE(store.loadConnection(ProtocolOracle), std::optional<ConnectionFields>(expected));
}

// ------------------------------------------------------------- passwords

void tst_Settings::protectRoundTrip()
{
    PasswordProtector p;
    const QString plain = QStringLiteral("p\u00e4ss w\u00f6rd \U0001F642");

    const QString a = p.protect(plain);
    const QString b = p.protect(plain);
    QVERIFY(PasswordProtector::isProtected(a));
    QVERIFY(a.startsWith(PasswordProtector::prefix()));
    QVERIFY(!a.contains(QStringLiteral("ss w")));
    QVERIFY2(a != b, "each protection must use a fresh nonce");
    QCOMPARE(p.unprotect(a), plain);
    QCOMPARE(p.unprotect(b), plain);

    QCOMPARE(p.unprotect(p.protect(QString())), QString());
    QCOMPARE(p.unprotect(QStringLiteral("plain text")), QStringLiteral("plain text"));
    QVERIFY(!PasswordProtector::isProtected(QStringLiteral("plain text")));
}

void tst_Settings::unprotectFailures_data()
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

void tst_Settings::unprotectFailures()
{
    QFETCH(int, damage);

    const QString keyPath = m_dir->filePath("keys/test.key");
    PasswordProtector p(keyPath);
    QString stored = p.protect(QStringLiteral("secret"));
    QCOMPARE(p.unprotect(stored), QStringLiteral("secret"));
    const QString prefix = PasswordProtector::prefix();
    QByteArray payload = QByteArray::fromBase64(stored.mid(prefix.size()).toLatin1());

    switch (Damage(damage)) {
    case CorruptBase64:
        stored = prefix + QStringLiteral("@@not base64@@");
        break;
    case EmptyPayload:
        stored = prefix;
        break;
    case TooShortPayload:
        stored = prefix + QString::fromLatin1(payload.left(20).toBase64());
        break;
    case TruncatedCiphertext:
        stored = prefix + QString::fromLatin1(payload.chopped(3).toBase64());
        break;
    case FlippedByte:
        payload[payload.size() - 1] = char(payload.at(payload.size() - 1) ^ 0x01);
        stored = prefix + QString::fromLatin1(payload.toBase64());
        break;
    case OtherKeyFile:
        QVERIFY(QFile::remove(keyPath));
        PasswordProtector(keyPath).protect(QStringLiteral("creates a new key"));
        break;
    // The right key with a byte missing or added: the size alone must reject it.
    case ShortKeyFile:
        writeFile(keyPath, readBytes(keyPath).chopped(1));
        break;
    case LongKeyFile:
        writeFile(keyPath, readBytes(keyPath) + 'k');
        break;
    case MissingKeyFile:
        QVERIFY(QFile::remove(keyPath));
        break;
    }

    QCOMPARE(p.unprotect(stored), QString());
    if (damage == MissingKeyFile)
        QVERIFY2(!QFileInfo::exists(keyPath), "reading must not create a key");
}

void tst_Settings::protectRejectsDamagedKeyFile()
{
    writeFile(defaultKeyPath(), QByteArray(16, 'k'));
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
    QVERIFY_THROWS_EXCEPTION(SettingsError,
                             store.saveAll({false, "x", ProtocolOracle, {"orcl", "h", "u", "secret"}, false}));
    QVERIFY(!QFileInfo::exists(iniPath()));
    QCOMPARE(QFileInfo(defaultKeyPath()).size(), qint64(16)); // the user's key is not replaced
}

void tst_Settings::plainPasswordRewrittenProtected()
{
    writeFile(iniPath(), "[Settings]\nProtocol=0\n[SettingsOra]\ndb=orcl\nHostName=h\nUser=scott\n"
                         "Password=tiger\n");
    SettingsStore store(iniPath());
    const LoadedSettings loaded = store.loadAll();
    QCOMPARE(loaded.fields->password, QStringLiteral("tiger"));

    store.saveAll({loaded.lineCounter, loaded.startDir, loaded.protocol, *loaded.fields, loaded.autoConnect});

    const QByteArray text = readFile(iniPath());
    QVERIFY2(!text.contains("tiger"), text.constData());
    QVERIFY(text.contains("\nPassword=enc1:"));
    QCOMPARE(store.loadAll().fields->password, QStringLiteral("tiger"));
}

void tst_Settings::foreignPasswordReadsEmpty()
{
    PasswordProtector().protect(QStringLiteral("makes this user's key"));
    QVERIFY(QFileInfo::exists(defaultKeyPath()));
    const QString foreign = PasswordProtector(m_dir->filePath("other.key")).protect(QStringLiteral("secret"));

    writeFile(iniPath(), "[Settings]\nLineCounter=1\nProtocol=0\n[Path]\nFrom=/src\n"
                         "[SettingsOra]\ndb=orcl\nHostName=h\nUser=scott\nPassword="
                         + foreign.toLatin1() + '\n');
    const LoadedSettings s = SettingsStore(iniPath()).loadAll();

    QCOMPARE(*s.fields, (ConnectionFields{"orcl", "h", "scott", ""}));
    QCOMPARE(s.lineCounter, true);
    QCOMPARE(s.startDir, QStringLiteral("/src"));
}

void tst_Settings::keyFilePlacement()
{
    SettingsStore(iniPath()).saveAll({false, "x", ProtocolOracle, {"orcl", "h", "u", "secret"}, false});

    QCOMPARE(QFileInfo(defaultKeyPath()).size(), qint64(32));
    QCOMPARE(QDir(QFileInfo(iniPath()).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"trellant.ini"});
#ifndef Q_OS_WIN
    QCOMPARE(modeOf(defaultKeyPath()), 0600);
    QCOMPARE(modeOf(QFileInfo(defaultKeyPath()).absolutePath()), 0700);
#endif
    // An existing key is used, not replaced.
    const QByteArray key = readBytes(defaultKeyPath());
    PasswordProtector().protect(QStringLiteral("again"));
    QCOMPARE(readBytes(defaultKeyPath()), key);
}

// ------------------------------------------------------------ installation

void tst_Settings::installationSettings()
{
    QCOMPARE(supportAddress(), QStringLiteral("your support team"));
    qputenv("TRELLANT_SUPPORT_ADDRESS", "");
    QCOMPARE(supportAddress(), QStringLiteral("your support team"));
    qputenv("TRELLANT_SUPPORT_ADDRESS", "help@example.org");
    QCOMPARE(supportAddress(), QStringLiteral("help@example.org"));

    QCOMPARE(installationSetting("TRELLANT_TEST_UNSET_SETTING", "fallback"), QStringLiteral("fallback"));
}

QTEST_GUILESS_MAIN(tst_Settings)
#include "tst_settings.moc"
