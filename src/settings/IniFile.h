#pragma once

#include <QString>

#include <memory>

namespace trellant {

// A small INI file that is edited in place: sections, keys and comments that
// the program does not touch are written back as they were, in their order.
// Values are stored raw (no escapes), so "C:\src" stays "C:\src" in the file
// and remains readable by people and by the older tools that share it.
class IniFile
{
public:
    explicit IniFile(QString path);
    ~IniFile();
    IniFile(const IniFile &) = delete;
    IniFile &operator=(const IniFile &) = delete;

    const QString &path() const noexcept { return m_path; }

    // Replaces the content with the file's. A missing file reads as empty;
    // an existing file that cannot be read throws SettingsError.
    void load();

    // Missing key: defaultValue. Present but empty: the empty text. Blanks
    // around the value are dropped and one enclosing pair of matching double
    // or single quotes is removed.
    QString readString(const QString &section, const QString &key,
                       const QString &defaultValue = QString()) const;

    bool contains(const QString &section, const QString &key) const;

    // Missing or empty: defaultValue. Otherwise true exactly when the value
    // starts with '1', which is how the file has always been written.
    bool readBool(const QString &section, const QString &key, bool defaultValue = false) const;

    // A value that would not read back as written (blanks at either end, or
    // already enclosed in quotes) is wrapped in double quotes; every other
    // value is written as it is. Values cannot span lines: throws
    // SettingsError.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeBool(const QString &section, const QString &key, bool value); // "1" / "0"

    // Writes the whole file, replacing it atomically where the folder allows.
    // Throws SettingsError naming the file when it cannot be written.
    void save();

private:
    struct Data;
    QString m_path;
    std::unique_ptr<Data> d;
};

} // namespace trellant
