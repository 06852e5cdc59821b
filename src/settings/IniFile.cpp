#include "settings/IniFile.h"

#include "settings/SettingsError.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <utility>
#include <vector>

namespace trellant {

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

// Far beyond any settings file; a stray file of that size is not read into
// memory, let alone written back.
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

#ifdef Q_OS_WIN
const QByteArray kPlatformNewline("\r\n");
#else
const QByteArray kPlatformNewline("\n");
#endif

QString tr(const char *text)
{
    return QCoreApplication::translate("trellant::IniFile", text);
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArray trimBlanks(const QByteArray &bytes)
{
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && isBlank(bytes.at(begin)))
        ++begin;
    while (end > begin && isBlank(bytes.at(end - 1)))
        --end;
    return bytes.mid(begin, end - begin);
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Names compare as the file has always compared them: ASCII letters without
// regard to case, every other byte as it is.
bool sameName(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (asciiLower(a.at(i)) != asciiLower(b.at(i)))
            return false;
    }
    return true;
}

bool isQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

bool isEnclosedInQuotes(const QString &v)
{
    return v.size() >= 2 && isQuote(v.front()) && v.back() == v.front();
}

// UTF-8 where the bytes are valid UTF-8, Latin-1 otherwise: every byte
// sequence reads as something a person can recognise, never as U+FFFD.
QString decodeValue(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

struct Line {
    QByteArray text; // without its line end
    QByteArray end; // "\n", "\r\n", "\r", or empty for a last line without one
};

enum class Kind { Other, Section, Key };

// What one line means. For a key, the value is text[valueBegin, valueEnd):
// the bytes after '=' without the blanks on either side.
struct Parsed {
    Kind kind = Kind::Other;
    QByteArray name;
    qsizetype valueBegin = 0;
    qsizetype valueEnd = 0;
};

Parsed parse(const QByteArray &text)
{
    Parsed p;
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    if (begin == end)
        return p;
    const char first = text.at(begin);
    if (first == ';' || first == '#')
        return p;
    if (first == '[') {
        // Whatever follows the ']' is ignored; an unclosed '[' is no header.
        const qsizetype close = text.indexOf(']', begin + 1);
        if (close < 0)
            return p;
        p.kind = Kind::Section;
        p.name = trimBlanks(text.mid(begin + 1, close - begin - 1));
        return p;
    }
    const qsizetype eq = text.indexOf('=', begin);
    if (eq < 0)
        return p;
    p.name = trimBlanks(text.mid(begin, eq - begin));
    if (p.name.isEmpty())
        return p;
    p.kind = Kind::Key;
    p.valueBegin = eq + 1;
    while (p.valueBegin < end && isBlank(text.at(p.valueBegin)))
        ++p.valueBegin;
    p.valueEnd = end;
    return p;
}

std::vector<Line> splitLines(const QByteArray &content)
{
    std::vector<Line> lines;
    const qsizetype n = content.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = content.at(i);
        if (c != '\n' && c != '\r')
            continue;
        const qsizetype endSize = c == '\r' && i + 1 < n && content.at(i + 1) == '\n' ? 2 : 1;
        lines.push_back({content.mid(start, i - start), content.mid(i, endSize)});
        i += endSize - 1;
        start = i + 1;
    }
    if (start < n)
        lines.push_back({content.mid(start), QByteArray()});
    return lines;
}

// Why the bytes cannot be written back as they came, or empty.
QString unfaithfulContent(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") ||
        bytes.startsWith(QByteArrayView("\0\0\xFE\xFF", 4))) {
        return tr(
            "it is UTF-16 or UTF-32 text (it starts with a byte-order mark), and settings are read and "
            "written as UTF-8");
    }
    if (bytes.contains('\0'))
        return tr("it contains NUL bytes, as UTF-16 text or a binary file does");
    return QString();
}

} // namespace

struct IniFile::Data {
    QByteArray bom;
    std::vector<Line> lines;
    // The line end of lines added: the file's first one, so a CRLF file
    // stays CRLF; the platform's in a new file.
    QByteArray newline = kPlatformNewline;
    QString unreadable; // the sentence for the user
    QString unreadableWhy; // the reason alone

    // The line read for section/key: the last one, as a later line
    // overrides an earlier one. -1 when there is none.
    qsizetype findKey(const QByteArray &section, const QByteArray &key) const
    {
        QByteArray current; // lines above the first header belong to ""
        qsizetype found = -1;
        for (qsizetype i = 0; i < qsizetype(lines.size()); ++i) {
            const Parsed p = parse(lines[size_t(i)].text);
            if (p.kind == Kind::Section)
                current = p.name;
            else if (p.kind == Kind::Key && sameName(current, section) && sameName(p.name, key))
                found = i;
        }
        return found;
    }

    // Where a new key of `section` goes: after the last key of the
    // section's last occurrence, or right below its header. -1 when the
    // file has no such section.
    qsizetype insertionPoint(const QByteArray &section) const
    {
        QByteArray current;
        bool found = section.isEmpty(); // "" always exists, from the first line
        qsizetype at = 0;
        for (qsizetype i = 0; i < qsizetype(lines.size()); ++i) {
            const Parsed p = parse(lines[size_t(i)].text);
            if (p.kind == Kind::Section) {
                current = p.name;
                if (sameName(current, section)) {
                    found = true;
                    at = i + 1;
                }
            } else if (p.kind == Kind::Key && sameName(current, section)) {
                at = i + 1;
            }
        }
        return found ? at : -1;
    }

    QString valueAt(qsizetype index) const
    {
        const Line &line = lines[size_t(index)];
        const Parsed p = parse(line.text);
        QString value = decodeValue(line.text.mid(p.valueBegin, p.valueEnd - p.valueBegin)).trimmed();
        if (isEnclosedInQuotes(value))
            value = value.mid(1, value.size() - 2);
        return value;
    }

    void insertLine(qsizetype index, QByteArray text)
    {
        // A last line without a line end gets one before anything follows it.
        if (index > 0 && lines[size_t(index - 1)].end.isEmpty())
            lines[size_t(index - 1)].end = newline;
        lines.insert(lines.begin() + index, Line {std::move(text), newline});
    }

    void appendSection(const QByteArray &header, QByteArray keyLine)
    {
        if (!lines.empty()) {
            if (lines.back().end.isEmpty())
                lines.back().end = newline;
            // Two blank lines before a section, as the file has always been
            // written; blank lines already at the end count.
            int blanks = 0;
            for (auto it = lines.rbegin(); it != lines.rend() && blanks < 2; ++it) {
                if (!trimBlanks(it->text).isEmpty())
                    break;
                ++blanks;
            }
            for (; blanks < 2; ++blanks)
                lines.push_back(Line {QByteArray(), newline});
        }
        lines.push_back(Line {header, newline});
        lines.push_back(Line {std::move(keyLine), newline});
    }
};

IniFile::IniFile(QString path) : m_path(std::move(path)), d(std::make_unique<Data>())
{
}

IniFile::~IniFile() = default;

void IniFile::load()
{
    d = std::make_unique<Data>();

    const QFileInfo info(m_path);
    if (!info.exists())
        return; // first start: every value takes its default

    const QString shown = QDir::toNativeSeparators(m_path);
    auto cannotRead = [&](const QString &reason) {
        return SettingsError(m_path, tr("Cannot read settings file %1: %2").arg(shown, reason));
    };
    // A folder, a pipe or a device is no settings file, and reading a pipe
    // could wait for ever.
    if (!info.isFile())
        throw cannotRead(tr("it is not a regular file"));
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        throw cannotRead(file.errorString());
    const QByteArray bytes = file.read(kMaxFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        throw cannotRead(file.errorString());

    d->unreadableWhy =
        bytes.size() > kMaxFileSize
            ? tr("it is larger than %1 MB, far more than any settings file holds").arg(kMaxFileSize / (1024 * 1024))
            : unfaithfulContent(bytes);
    if (!d->unreadableWhy.isEmpty()) {
        d->unreadable = tr("Settings file %1 cannot be read as it is: %2.").arg(shown, d->unreadableWhy);
        return;
    }

    QByteArray content = bytes;
    if (content.startsWith(kUtf8Bom)) {
        d->bom = kUtf8Bom;
        content.remove(0, kUtf8Bom.size());
    }
    d->lines = splitLines(content);
    for (const Line &line : d->lines) {
        if (!line.end.isEmpty()) {
            d->newline = line.end;
            break;
        }
    }
}

const QString &IniFile::unreadableReason() const
{
    return d->unreadable;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const qsizetype index = d->findKey(section.toUtf8(), key.toUtf8());
    return index < 0 ? defaultValue : d->valueAt(index);
}

bool IniFile::contains(const QString &section, const QString &key) const
{
    return d->findKey(section.toUtf8(), key.toUtf8()) >= 0;
}

bool IniFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    const QString value = readString(section, key);
    if (value.isEmpty())
        return defaultValue;
    return value.front() == u'1';
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    const QString shown = QDir::toNativeSeparators(m_path);
    auto refuse = [&](const QString &reason) {
        return SettingsError(m_path, tr("Cannot write settings file %1: %2").arg(shown, reason));
    };
    if (value.contains(u'\n') || value.contains(u'\r'))
        throw refuse(tr("the value of %1/%2 spans several lines").arg(section, key));
    // A NUL would make the file one that loading refuses.
    if (value.contains(QChar(0)))
        throw refuse(tr("the value of %1/%2 holds a NUL character").arg(section, key));

    const QByteArray sectionName = section.toUtf8();
    const QByteArray keyName = key.toUtf8();
    auto unsafe = [](const QByteArray &name, const char *forbidden) {
        return name.contains('\n') || name.contains('\r') || name.contains('\0') || trimBlanks(name) != name ||
               name.contains(forbidden);
    };
    if (unsafe(sectionName, "]"))
        throw refuse(tr("\"%1\" cannot be written as a section name").arg(section));
    if (keyName.isEmpty() || unsafe(keyName, "=") || keyName.startsWith('[') || keyName.startsWith(';') ||
        keyName.startsWith('#')) {
        throw refuse(tr("\"%1\" cannot be written as a key name").arg(key));
    }

    const qsizetype index = d->findKey(sectionName, keyName);
    if (index >= 0 && d->valueAt(index) == value)
        return; // the line stays exactly as the user or another tool left it

    const bool needsQuotes =
        !value.isEmpty() && (value.front().isSpace() || value.back().isSpace() || isEnclosedInQuotes(value));
    const QByteArray stored = needsQuotes ? '"' + value.toUtf8() + '"' : value.toUtf8();

    if (index >= 0) {
        // Only the value changes; the key, '=' and the blanks around stay.
        QByteArray &text = d->lines[size_t(index)].text;
        const Parsed p = parse(text);
        text = text.left(p.valueBegin) + stored + text.mid(p.valueEnd);
        return;
    }
    const QByteArray keyLine = keyName + '=' + stored;
    const qsizetype at = d->insertionPoint(sectionName);
    if (at >= 0)
        d->insertLine(at, keyLine);
    else
        d->appendSection('[' + sectionName + ']', keyLine);
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::remove(const QString &section, const QString &key)
{
    const QByteArray sectionName = section.toUtf8();
    const QByteArray keyName = key.toUtf8();
    QByteArray current; // lines above the first header belong to ""
    std::vector<Line> kept;
    kept.reserve(d->lines.size());
    for (Line &line : d->lines) {
        const Parsed p = parse(line.text);
        if (p.kind == Kind::Section)
            current = p.name;
        else if (p.kind == Kind::Key && sameName(current, sectionName) && sameName(p.name, keyName))
            continue;
        kept.push_back(std::move(line));
    }
    d->lines = std::move(kept);
}

void IniFile::save()
{
    const QString shown = QDir::toNativeSeparators(m_path);
    if (!d->unreadable.isEmpty()) {
        throw SettingsError(m_path, tr("Settings file %1 was not written, so that it stays as it is: %2.")
                                        .arg(shown, d->unreadableWhy));
    }
    auto fail = [&](const QString &reason) {
        return SettingsError(m_path, tr("Cannot write settings file %1: %2").arg(shown, reason));
    };

    QByteArray text = d->bom;
    for (const Line &line : d->lines)
        text += line.text + line.end;

    // The settings folder may not exist yet on first start; if it cannot be
    // made, opening the file below reports why.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    const bool created = !QFileInfo::exists(m_path);

    // Write beside the file and rename, so a crash or a full disk never
    // leaves a half-written settings file. Where the folder is not writable
    // but the file is, write the file directly.
    QSaveFile file(m_path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        throw fail(file.errorString());
    // The file names the user's database server and account: a new one is
    // the user's alone. The rename keeps the mode of the file written here;
    // an existing file's own mode is carried over by QSaveFile.
    if (created && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw fail(reason);
    }
    if (file.write(text) != text.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw fail(reason);
    }
    if (!file.commit())
        throw fail(file.errorString());
}

} // namespace trellant
