#include "settings/SettingsStore.h"

#include "common/Installation.h"
#include "settings/IniFile.h"
#include "settings/PasswordProtector.h"
#include "settings/SettingsError.h"

#include <QCoreApplication>
#include <QDir>
#include <QSysInfo>

#include <utility>

namespace trellant {

namespace {

const QString kSettings = QStringLiteral("Settings");
const QString kPath = QStringLiteral("Path");
const QString kSqlite = QStringLiteral("SettingsLte");
const QString kOracle = QStringLiteral("SettingsOra");
const QString kPostgres = QStringLiteral("SettingsPg");

// The sections of the two servers: the same four fields, the password
// stored protected.
struct ServerSection {
    const QString &section;
    const char *label; // in messages
    QString database, hostName, userName; // what a fresh installation offers
};

std::optional<ServerSection> serverSection(Protocol protocol)
{
    switch (protocol) {
    case Protocol::Oracle:
        return ServerSection {kOracle, "Oracle", QStringLiteral("xe"), QSysInfo::machineHostName(),
                              QStringLiteral("system")};
    case Protocol::Postgres:
        return ServerSection {kPostgres, "PostgreSQL", QString(), QStringLiteral("localhost"), QString()};
    default: return std::nullopt;
    }
}

const QString kLineCounter = QStringLiteral("LineCounter");
const QString kFrom = QStringLiteral("From");
const QString kProtocol = QStringLiteral("Protocol");
const QString kDb = QStringLiteral("db");
const QString kHostName = QStringLiteral("HostName");
const QString kUser = QStringLiteral("User");
const QString kPassword = QStringLiteral("Password");
const QString kAuto = QStringLiteral("Auto");
const QString kDependencies = QStringLiteral("Dependencies");
const QString kIgnore = QStringLiteral("Ignore");
const QString kWindow = QStringLiteral("Window");
const QString kGeometry = QStringLiteral("Geometry");
const QString kGridColumns = QStringLiteral("GridColumns");
const QString kSources = QStringLiteral("Sources");

QHash<QString, QString> readSources(const IniFile &ini)
{
    QHash<QString, QString> texts;
    for (const SettableSourceKind &kind : SettableSourceKinds()) {
        if (ini.contains(kSources, kind.key))
            texts.insert(kind.kind, ini.readString(kSources, kind.key));
    }
    return texts;
}

// Shown in the folder field until the user picks one.
const QString &kDefaultStartDir = kStartDirUnset;

bool isWholeNumber(const QString &text)
{
    const qsizetype start = text.startsWith(u'-') ? 1 : 0;
    if (text.size() == start)
        return false;
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text.at(i) < u'0' || text.at(i) > u'9')
            return false;
    }
    return true;
}

// Text that is not a whole number (hand edits, older files) falls back to
// SQLite; a whole number other than 0 and 1 is a deliberate "none", whatever
// its size.
Protocol protocolFromText(const QString &text)
{
    if (!isWholeNumber(text))
        return Protocol::Sqlite;
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? ProtocolFromIndex(value) : Protocol::None;
}

QString tr(const char *text)
{
    return QCoreApplication::translate("trellant::SettingsStore", text);
}

} // namespace

SettingsStore::SettingsStore(QString iniPath, PasswordProtector *protector)
    : m_iniPath(std::move(iniPath)),
      m_ownProtector(protector ? nullptr : std::make_unique<PasswordProtector>()),
      m_protector(protector ? protector : m_ownProtector.get())
{
}

SettingsStore::~SettingsStore() = default;

LoadedSettings SettingsStore::loadAll()
{
    IniFile ini(m_iniPath);
    ini.load();

    // A file that cannot be read as it is reads as empty: every value below
    // takes its default.
    LoadedSettings loaded;
    loaded.lineCounter = ini.readBool(kSettings, kLineCounter, false);
    {
        bool ok = false;
        const int seconds = ini.readString(kSettings, QStringLiteral("StatementTimeout")).trimmed().toInt(&ok);
        if (ok && seconds >= 0 && seconds <= kMaxStatementTimeout)
            loaded.statementTimeout = seconds;
    }
    loaded.startDir = ini.readString(kPath, kFrom, kDefaultStartDir);
    loaded.protocol = protocolFromText(ini.readString(kSettings, kProtocol));
    loaded.fields = readConnection(ini, loaded.protocol, &loaded.warning);
    // Connecting at start-up is offered for the local SQLite database only;
    // an Oracle login should always be the user's explicit choice.
    loaded.autoConnect = loaded.protocol == Protocol::Sqlite && ini.readBool(kSqlite, kAuto, false);
    if (ini.contains(kDependencies, kIgnore))
        loaded.ignore = ini.readString(kDependencies, kIgnore);
    loaded.windowGeometry = ini.readString(kWindow, kGeometry);
    loaded.gridColumns = ini.readString(kWindow, kGridColumns);
    loaded.sources = readSources(ini);
    if (!ini.unreadableReason().isEmpty()) {
        loaded.warning =
            ini.unreadableReason() + u' ' +
            tr("Trellant runs on its default settings and does not change the file; repair or remove it to "
               "keep settings again.");
    }
    return loaded;
}

std::optional<ConnectionParams> SettingsStore::loadConnection(Protocol protocol, QString *warning)
{
    if (protocol == Protocol::None)
        return std::nullopt;
    IniFile ini(m_iniPath);
    ini.load();
    return readConnection(ini, protocol, warning);
}

std::optional<ConnectionParams> SettingsStore::readConnection(const IniFile &ini, Protocol protocol, QString *warning)
{
    ConnectionParams fields;
    fields.protocol = protocol;
    if (protocol == Protocol::Sqlite) {
        fields.database = ini.readString(kSqlite, kDb, QString());
        fields.hostName = ini.readString(kSqlite, kHostName, QString());
        fields.userName = ini.readString(kSqlite, kUser, QString());
        fields.password = ini.readString(kSqlite, kPassword, QString());
        return fields;
    }
    if (const auto server = serverSection(protocol)) {
        const QString &section = server->section;
        fields.database = ini.readString(section, kDb, server->database);
        fields.hostName = ini.readString(section, kHostName, server->hostName);
        fields.userName = ini.readString(section, kUser, server->userName);
        // The installation default is plain text; only what is in the file
        // can be protected. A value that cannot be recovered reads as empty
        // so the user is simply asked for the password again, and is told
        // why, since saving leaves the stored value where it is.
        if (!ini.contains(section, kPassword)) {
            fields.password = protocol == Protocol::Oracle ? defaultOraclePassword() : QString();
            return fields;
        }
        QString reason;
        if (!m_protector->tryUnprotect(ini.readString(section, kPassword), &fields.password, &reason) && warning) {
#ifdef Q_OS_WIN
            *warning = tr("The %1 password stored in settings file %2 cannot be read for this Windows user: %3. "
                          "It stays in the file as it is; enter the password to connect, and it is stored anew "
                          "when Trellant closes.")
                           .arg(QLatin1String(server->label), QDir::toNativeSeparators(m_iniPath), reason);
#else
            *warning = tr("The %1 password stored in settings file %2 cannot be read with key file %3: %4. "
                          "It stays in the file as it is; enter the password to connect, and it is stored anew "
                          "when Trellant closes.")
                           .arg(QLatin1String(server->label), QDir::toNativeSeparators(m_iniPath),
                                QDir::toNativeSeparators(m_protector->keyFilePath()), reason);
#endif
        }
        return fields;
    }
    return std::nullopt;
}

bool SettingsStore::keepStoredPassword(const IniFile &ini, const QString &section, const QString &password)
{
    if (!ini.contains(section, kPassword))
        return false;
    const QString stored = ini.readString(section, kPassword);
    // A plain password written by hand is stored protected from now on.
    if (!PasswordProtector::isProtected(stored))
        return false;
    QString plain;
    if (m_protector->tryUnprotect(stored, &plain))
        return plain == password; // unchanged: no new nonce, no rewritten line
    // Unreadable here (a lost or too open key, another account) but perhaps
    // not for good: only a password the user typed replaces it.
    return password.isEmpty();
}

bool SettingsStore::saveAll(const SettingsToSave &s)
{
    IniFile ini(m_iniPath);
    ini.load(); // keep what the program does not write
    if (!ini.unreadableReason().isEmpty())
        return false; // never saved over; loadAll() has said why

    const Protocol protocol = s.protocol;

    ini.writeBool(kSettings, kLineCounter, s.lineCounter);
    if (s.statementTimeout)
        ini.writeString(kSettings, QStringLiteral("StatementTimeout"), QString::number(qMax(*s.statementTimeout, 0)));
    ini.writeString(kPath, kFrom, s.startDir);
    ini.writeString(kSettings, kProtocol, QString::number(int(protocol)));

    if (protocol == Protocol::Sqlite) {
        // A SQLite database file needs no login; stale values from another
        // setup are cleared rather than carried along.
        ini.writeString(kSqlite, kDb, QString());
        ini.writeString(kSqlite, kHostName, QString());
        ini.writeString(kSqlite, kUser, QString());
        ini.writeString(kSqlite, kPassword, QString());
        ini.writeBool(kSqlite, kAuto, s.autoConnect);
    } else if (const auto server = serverSection(protocol)) {
        ini.writeString(server->section, kDb, s.fields.database);
        ini.writeString(server->section, kHostName, s.fields.hostName);
        ini.writeString(server->section, kUser, s.fields.userName);
        if (!keepStoredPassword(ini, server->section, s.fields.password))
            ini.writeString(server->section, kPassword, m_protector->protect(s.fields.password));
    }

    if (s.ignore)
        ini.writeString(kDependencies, kIgnore, *s.ignore);
    if (s.windowGeometry)
        ini.writeString(kWindow, kGeometry, *s.windowGeometry);
    if (s.gridColumns)
        ini.writeString(kWindow, kGridColumns, *s.gridColumns);

    ini.save();
    return true;
}

QHash<QString, QString> SettingsStore::loadSources()
{
    IniFile ini(m_iniPath);
    ini.load();
    return readSources(ini);
}

bool SettingsStore::saveSources(const QHash<QString, std::optional<QString>> &byKind)
{
    IniFile ini(m_iniPath);
    ini.load();
    if (!ini.unreadableReason().isEmpty())
        return false;
    for (const SettableSourceKind &kind : SettableSourceKinds()) {
        const auto it = byKind.constFind(kind.kind);
        if (it == byKind.cend())
            continue;
        if (*it)
            ini.writeString(kSources, kind.key, **it);
        else
            ini.remove(kSources, kind.key);
    }
    ini.save();
    return true;
}

QHash<QString, QStringList> SourceListsFromSettings(const QHash<QString, QString> &texts, const QString &iniPath)
{
    QHash<QString, QStringList> lists;
    for (const SettableSourceKind &kind : SettableSourceKinds()) {
        const auto it = texts.constFind(kind.kind);
        if (it == texts.cend())
            continue;
        QString why;
        const std::optional<QStringList> patterns = ParsePatternList(*it, &why);
        if (!patterns)
            throw SettingsError(iniPath, tr("Settings file %1, [%2] %3: %4.")
                                             .arg(QDir::toNativeSeparators(iniPath), kSources, kind.key, why));
        lists.insert(kind.kind, *patterns);
    }
    return lists;
}

} // namespace trellant
