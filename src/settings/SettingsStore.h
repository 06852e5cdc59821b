#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace trellant {

class IniFile;
class PasswordProtector;

// Values of Settings/Protocol.
inline constexpr int ProtocolNone = -1;
inline constexpr int ProtocolOracle = 0;
inline constexpr int ProtocolSqlite = 1;

struct ConnectionFields
{
    QString database, hostName, userName, password;

    friend bool operator==(const ConnectionFields &a, const ConnectionFields &b)
    {
        return a.database == b.database && a.hostName == b.hostName && a.userName == b.userName
            && a.password == b.password;
    }
    friend bool operator!=(const ConnectionFields &a, const ConnectionFields &b) { return !(a == b); }
};

struct LoadedSettings
{
    bool lineCounter = false;
    QString startDir;
    int protocol = ProtocolSqlite;          // ProtocolOracle, ProtocolSqlite or ProtocolNone
    std::optional<ConnectionFields> fields; // set when protocol is Oracle or SQLite
    bool autoConnect = false;               // only ever true with SQLite
    // For the user, shown once when the window starts; empty when all was
    // read. Set when the settings file cannot be read as it is (the values
    // above are then the defaults and the file is never saved over), or when
    // the stored Oracle password of the selected protocol cannot be
    // recovered (it then reads as empty and stays in the file as it is).
    // Names the settings file, the key file and the reason.
    QString warning;
};

struct SettingsToSave
{
    bool lineCounter;
    QString startDir;
    int protocol; // anything but ProtocolOracle / ProtocolSqlite is saved as "-1"
    ConnectionFields fields;
    bool autoConnect;
};

// The value of the environment variable envName, or fallback when it is unset
// or empty. Values that differ per site (addresses, default passwords) come
// from the installation this way rather than being built into the program.
QString installationSetting(const char *envName, const QString &fallback);
// Where users are told to turn for help: TRELLANT_SUPPORT_ADDRESS.
QString supportAddress();
// The password offered for a new Oracle connection:
// TRELLANT_ORACLE_DEFAULT_PASSWORD, empty when unset.
QString defaultOraclePassword();

// The program's settings file. Every call reads or rewrites the file, so
// several windows or tools sharing it see each other's changes. Throws
// SettingsError when the file cannot be read or written.
class SettingsStore
{
public:
    // protector: used for SettingsOra/Password; not owned. nullptr uses one
    // with the current user's default key.
    explicit SettingsStore(QString iniPath, PasswordProtector *protector = nullptr);
    ~SettingsStore();
    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    const QString &iniPath() const noexcept { return m_iniPath; }

    LoadedSettings loadAll();
    // The stored fields of ProtocolOracle or ProtocolSqlite; nullopt for any
    // other value.
    std::optional<ConnectionFields> loadConnection(int protocol);
    // Rewrites the values below, leaving everything else in the file as it
    // is, including the section of the protocol that is not selected; a
    // value that did not change keeps its line. The SQLite section never
    // keeps connection values: they are written empty. The stored Oracle
    // password stays as it is when the password is unchanged, and also when
    // it cannot be recovered and the password given is empty (the user did
    // not type a new one), so that a lost key never erases it.
    // Returns false, writing nothing and throwing nothing, for a file that
    // cannot be read as it is: loadAll() has told the user.
    bool saveAll(const SettingsToSave &s);

private:
    // warning: set when the stored Oracle password cannot be recovered.
    std::optional<ConnectionFields> readConnection(const IniFile &ini, int protocol, QString *warning = nullptr);

    // True when the stored Oracle password is to stay as it is for the
    // password being saved.
    bool keepStoredPassword(const IniFile &ini, const QString &password);

    QString m_iniPath;
    std::unique_ptr<PasswordProtector> m_ownProtector;
    PasswordProtector *m_protector;
};

} // namespace trellant
