#include "settings/IniFile.h"

#include "settings/SettingsError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <string>
#include <utility>

// Plain UTF-8 bytes in and out: no wide-character conversion (which would
// pull in ConvertUTF), and the template bodies are compiled here only.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

namespace trellant {

namespace {

const char kUtf8Bom[] = "\xEF\xBB\xBF";

QString tr(const char *text)
{
    return QCoreApplication::translate("trellant::IniFile", text);
}

bool isQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

bool isEnclosedInQuotes(const QString &v)
{
    return v.size() >= 2 && isQuote(v.front()) && v.back() == v.front();
}

} // namespace

struct IniFile::Data
{
    // UTF-8 store, one value per key, no multi-line values: the file is read
    // by other tools that know nothing of SimpleIni's "<<<" blocks.
    CSimpleIniA ini{true, false, false};
    bool hadBom = false;

    Data() { configure(); }

    void configure()
    {
        ini.SetSpaces(false);
        // Quotes are handled in readString/writeString, where single quotes
        // count too.
        ini.SetQuotes(false);
    }
};

IniFile::IniFile(QString path)
    : m_path(std::move(path))
    , d(std::make_unique<Data>())
{
}

IniFile::~IniFile() = default;

void IniFile::load()
{
    d->ini.Reset();
    d->hadBom = false;

    if (!QFileInfo::exists(m_path))
        return; // first start: every value takes its default

    const QString shown = QDir::toNativeSeparators(m_path);
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        throw SettingsError(m_path, tr("Cannot read settings file %1: %2").arg(shown, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw SettingsError(m_path, tr("Cannot read settings file %1: %2").arg(shown, file.errorString()));

    d->hadBom = bytes.startsWith(kUtf8Bom);
    if (d->ini.LoadData(bytes.constData(), size_t(bytes.size())) < 0) {
        d->ini.Reset();
        throw SettingsError(m_path, tr("Cannot read settings file %1: out of memory").arg(shown));
    }
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const char *raw = d->ini.GetValue(section.toUtf8().constData(), key.toUtf8().constData(), nullptr);
    if (!raw)
        return defaultValue;
    QString value = QString::fromUtf8(raw).trimmed();
    if (isEnclosedInQuotes(value))
        value = value.mid(1, value.size() - 2);
    return value;
}

bool IniFile::contains(const QString &section, const QString &key) const
{
    return d->ini.GetValue(section.toUtf8().constData(), key.toUtf8().constData(), nullptr) != nullptr;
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
    if (value.contains(u'\n') || value.contains(u'\r')) {
        throw SettingsError(m_path, tr("Cannot write settings file %1: the value of %2/%3 spans several lines")
                                        .arg(QDir::toNativeSeparators(m_path), section, key));
    }
    const bool needsQuotes = !value.isEmpty()
        && (value.front().isSpace() || value.back().isSpace() || isEnclosedInQuotes(value));
    const QString stored = needsQuotes ? QLatin1Char('"') + value + QLatin1Char('"') : value;

    if (d->ini.SetValue(section.toUtf8().constData(), key.toUtf8().constData(), stored.toUtf8().constData()) < 0) {
        throw SettingsError(m_path, tr("Cannot write settings file %1: out of memory")
                                        .arg(QDir::toNativeSeparators(m_path)));
    }
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::save()
{
    const QString shown = QDir::toNativeSeparators(m_path);
    auto fail = [&](const QString &reason) {
        return SettingsError(m_path, tr("Cannot write settings file %1: %2").arg(shown, reason));
    };

    std::string text;
    if (d->ini.Save(text, d->hadBom) < 0)
        throw fail(tr("out of memory"));

    // The settings folder may not exist yet on first start; if it cannot be
    // made, opening the file below reports why.
    QDir().mkpath(QFileInfo(m_path).absolutePath());

    // Write beside the file and rename, so a crash or a full disk never
    // leaves a half-written settings file. Where the folder is not writable
    // but the file is, write the file directly.
    QSaveFile file(m_path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        throw fail(file.errorString());
    if (file.write(text.data(), qint64(text.size())) != qint64(text.size())) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw fail(reason);
    }
    if (!file.commit())
        throw fail(file.errorString());
}

} // namespace trellant
