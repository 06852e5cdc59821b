#pragma once

#include <QString>

#include <memory>

namespace trellant {

// A small INI file that is edited in place, line by line: whatever the
// program does not change is written back byte for byte (sections, keys,
// comments, blank lines, blanks around '=', line ends, a UTF-8 byte-order
// mark, bytes that are not UTF-8), and a value that is written unchanged
// leaves its line as it was. Values are stored raw (no escapes), so "C:\src"
// stays "C:\src" in the file and remains readable by people and by the older
// tools that share it.
//
// Lines end in LF, CRLF or CR. A line "[name]" opens a section; "key=value"
// sets a key (blanks around both are dropped); lines starting with ';' or
// '#' and anything else are kept but mean nothing. Section and key names
// compare without regard to ASCII case; a key given twice reads as its last
// value, which is also the one written. Keys above the first section belong
// to the section "".
class IniFile {
public:
    explicit IniFile(QString path);
    ~IniFile();
    IniFile(const IniFile &) = delete;
    IniFile &operator=(const IniFile &) = delete;

    const QString &path() const noexcept { return m_path; }

    // Replaces the content with the file's. A missing file reads as empty;
    // an existing file that cannot be opened or read throws SettingsError.
    // A file that could not be written back as it is (see
    // unreadableReason()) reads as empty too, and is never saved over.
    void load();

    // Empty when the file was read as it is. Otherwise why it cannot be
    // kept byte for byte (NUL bytes, UTF-16 or UTF-32 text, far too large),
    // as a sentence for the user naming the file.
    const QString &unreadableReason() const;

    // Missing key: defaultValue. Present but empty: the empty text. Blanks
    // around the value are dropped and one enclosing pair of matching double
    // or single quotes is removed. The bytes are read as UTF-8 where they
    // are valid UTF-8 and as Latin-1 otherwise, so a value saved by a
    // Latin-1 editor still reads sensibly.
    QString readString(const QString &section, const QString &key, const QString &defaultValue = QString()) const;

    bool contains(const QString &section, const QString &key) const;

    // Missing or empty: defaultValue. Otherwise true exactly when the value
    // starts with '1', which is how the file has always been written.
    bool readBool(const QString &section, const QString &key, bool defaultValue = false) const;

    // A value that already reads as `value` is left exactly as it stands.
    // Otherwise the value part of the key's line is replaced (the key and
    // the blanks around it stay), or a new line "key=value" follows the
    // section's last key, or a new section goes at the end of the file.
    // Values are written as UTF-8; one that would not read back as written
    // (blanks at either end, or already enclosed in quotes) is wrapped in
    // double quotes. Values cannot span lines or hold NUL: throws
    // SettingsError, as for names that cannot be written as they are.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeBool(const QString &section, const QString &key, bool value); // "1" / "0"
    // Drops every line of the key in the section, so that it reads as
    // missing again; the rest of the file stays as it is.
    void remove(const QString &section, const QString &key);

    // Writes the whole file, replacing it atomically where the folder allows.
    // A file made here can be read and written by its owner only; an
    // existing one keeps its permissions. Throws SettingsError naming the
    // file when it cannot be written, or when loading refused it.
    void save();

private:
    struct Data;
    QString m_path;
    std::unique_ptr<Data> d;
};

} // namespace trellant
