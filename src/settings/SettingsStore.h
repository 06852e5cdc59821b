#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include "common/Connection.h"
#include "inventory/SourcePatterns.h"

#include <memory>
#include <optional>

namespace trellant {

class IniFile;
class PasswordProtector;

// The start directory the settings file holds until a folder is chosen; the
// window shows it as a greyed hint over an empty field.
inline const QString kStartDirUnset = QStringLiteral("select folder");

// Seconds a server may run one statement of the window's before it
// cancels it, unless [Settings] StatementTimeout says otherwise (0: no
// limit).
inline constexpr int kDefaultStatementTimeout = 600;
// Above this (some 23 days) a value is taken for a slip of the keyboard.
inline constexpr int kMaxStatementTimeout = 2000000;

struct LoadedSettings {
    bool lineCounter = false;
    // [Settings] StatementTimeout, in seconds; the default for a missing
    // key or a value that is not a whole number from 0 to 2,000,000.
    int statementTimeout = kDefaultStatementTimeout;
    QString startDir;
    Protocol protocol = Protocol::Sqlite;
    std::optional<ConnectionParams> fields; // set when protocol is Oracle or SQLite
    bool autoConnect = false; // only ever true with SQLite
    // [Dependencies] Ignore as it stands in the file: the patterns the
    // missing-copybook and missing-program reports leave out. Missing key:
    // nullopt, and the built-in default list applies.
    std::optional<QString> ignore;
    // [Window] Geometry: the window's size and place as the window encodes
    // them; [Window] GridColumns: "heading:width;..." for the grid's columns
    // the user sized. Empty when the file has none.
    QString windowGeometry;
    QString gridColumns;
    // [Sources]: kind -> the text of its key (SettableSourceKinds()), for
    // the keys the file holds; a kind without its key keeps the standard
    // patterns. As it stands in the file: SourceListsFromSettings reads it.
    QHash<QString, QString> sources;
    // For the user, shown once when the window starts; empty when all was
    // read. Set when the settings file cannot be read as it is (the values
    // above are then the defaults and the file is never saved over), or when
    // the stored Oracle password of the selected protocol cannot be
    // recovered (it then reads as empty and stays in the file as it is).
    // Names the settings file, the key file and the reason.
    QString warning;
};

struct SettingsToSave {
    bool lineCounter;
    QString startDir;
    Protocol protocol; // None is saved as "-1"
    ConnectionParams fields; // only the four fields are read
    bool autoConnect;
    // Written to [Dependencies] Ignore; nullopt leaves the key as it is (a
    // missing key stays missing, so the default list keeps applying).
    std::optional<QString> ignore = std::nullopt;
    // Written to [Window]; nullopt leaves the key as it is.
    std::optional<QString> windowGeometry = std::nullopt;
    std::optional<QString> gridColumns = std::nullopt;
    // Written to [Settings] StatementTimeout; nullopt leaves the key as it is.
    std::optional<int> statementTimeout = std::nullopt;
};

// The program's settings file. Every call reads or rewrites the file, so
// several windows or tools sharing it see each other's changes. Throws
// SettingsError when the file cannot be read or written.
class SettingsStore {
public:
    // protector: used for SettingsOra/Password; not owned. nullptr uses one
    // with the current user's default key.
    explicit SettingsStore(QString iniPath, PasswordProtector *protector = nullptr);
    ~SettingsStore();
    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    const QString &iniPath() const noexcept { return m_iniPath; }

    LoadedSettings loadAll();
    // The stored fields of Oracle or SQLite; nullopt for None.
    // `warning`, when given, is set as LoadedSettings::warning is when the
    // stored password cannot be recovered (it then reads as empty).
    std::optional<ConnectionParams> loadConnection(Protocol protocol, QString *warning = nullptr);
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

    // The [Sources] keys alone, as loadAll() reads them; none for a file
    // that cannot be read as it is.
    QHash<QString, QString> loadSources();
    // Writes [Sources] at once: kind -> its text, or nullopt to drop the key
    // so that the standard patterns apply again. Kinds not in `byKind` keep
    // their key as it is. False, writing nothing, for a file that cannot be
    // read as it is.
    bool saveSources(const QHash<QString, std::optional<QString>> &byKind);

private:
    // warning: set when the stored Oracle password cannot be recovered.
    std::optional<ConnectionParams> readConnection(const IniFile &ini, Protocol protocol, QString *warning = nullptr);

    // True when the stored Oracle password is to stay as it is for the
    // password being saved.
    bool keepStoredPassword(const IniFile &ini, const QString &section, const QString &password);

    QString m_iniPath;
    std::unique_ptr<PasswordProtector> m_ownProtector;
    PasswordProtector *m_protector;
};

// The patterns of the [Sources] texts (kind -> text, as loadAll() gives
// them), each read with ParsePatternList; the lists for
// SourcePatterns::withLists. Throws SettingsError naming the file and the
// key for a value that is not a list of patterns.
QHash<QString, QStringList> SourceListsFromSettings(const QHash<QString, QString> &texts, const QString &iniPath);

} // namespace trellant
