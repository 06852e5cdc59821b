#include "settings/PasswordProtector.h"

#include "settings/SettingsError.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QtGlobal>

#include <utility>

#ifdef Q_OS_WIN
#  include <windows.h>
#  include <dpapi.h>
#else
#  include <QFile>
#  include <QFileInfo>
#  include <sodium.h>
#endif

namespace trellant {

namespace {

// The digit leaves room for another scheme later while older files stay
// readable.
const QLatin1String kPrefix("enc1:");

QString tr(const char *text)
{
    return QCoreApplication::translate("trellant::PasswordProtector", text);
}

// The payload after the prefix, or false when it is not valid base64.
bool decodePayload(const QString &stored, QByteArray *payload)
{
    const QByteArray base64 = stored.mid(kPrefix.size()).toLatin1();
    auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    *payload = std::move(*decoded);
    return true;
}

QString encodePayload(const QByteArray &payload)
{
    return kPrefix + QString::fromLatin1(payload.toBase64());
}

#ifndef Q_OS_WIN

constexpr qint64 kKeySize = crypto_secretbox_KEYBYTES;
static_assert(kKeySize == 32, "the key file holds 32 bytes");

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Key material wiped when it goes out of scope.
struct Key
{
    unsigned char bytes[kKeySize];
    ~Key() { sodium_memzero(bytes, sizeof bytes); }
};

void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        sodium_memzero(bytes.data(), size_t(bytes.size()));
}

enum class KeyRead { Ok, Missing, Failed };

KeyRead readKey(const QString &path, Key *key, QString *error)
{
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    if (!file.exists())
        return KeyRead::Missing;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = tr("Cannot read password key file %1: %2").arg(shown, file.errorString());
        return KeyRead::Failed;
    }
    QByteArray bytes = file.read(kKeySize + 1);
    const bool rightSize = bytes.size() == kKeySize && file.size() == kKeySize;
    if (rightSize)
        memcpy(key->bytes, bytes.constData(), size_t(kKeySize));
    wipe(bytes);
    if (!rightSize) {
        *error = tr("The password key file %1 is damaged: it holds %2 bytes instead of %3")
                     .arg(shown).arg(file.size()).arg(kKeySize);
        return KeyRead::Failed;
    }
    return KeyRead::Ok;
}

// Creates the key file with a fresh random key, readable by the user only.
void createKey(const QString &path, Key *key)
{
    const QString shown = QDir::toNativeSeparators(path);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder))
            throw SettingsError(path, tr("Cannot create password key file %1: the folder cannot be created").arg(shown));
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    randombytes_buf(key->bytes, sizeof key->bytes);

    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile file(path);
    // NewOnly: never replace a key another instance has just made, as that
    // would make its passwords unreadable. The permissions are applied at
    // creation so the key is never readable by others, and again afterwards
    // in case the umask took away the owner's bits.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly)) {
        QString error;
        if (file.exists() && readKey(path, key, &error) == KeyRead::Ok)
            return;
        throw SettingsError(path, error.isEmpty()
                                      ? tr("Cannot create password key file %1: %2").arg(shown, file.errorString())
                                      : error);
    }
    file.setPermissions(ownerOnly);
    const bool written = file.write(reinterpret_cast<const char *>(key->bytes), kKeySize) == kKeySize
        && file.flush();
    const QString reason = file.errorString();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        // A short key file would make every later save fail.
        QFile::remove(path);
        throw SettingsError(path, tr("Cannot write password key file %1: %2").arg(shown, reason));
    }
}

#endif // !Q_OS_WIN

} // namespace

PasswordProtector::PasswordProtector() = default;

PasswordProtector::PasswordProtector(QString keyFilePath)
    : m_keyFilePath(std::move(keyFilePath))
{
}

bool PasswordProtector::isProtected(const QString &value)
{
    return value.startsWith(kPrefix);
}

QString PasswordProtector::prefix()
{
    return kPrefix;
}

QString PasswordProtector::defaultKeyFilePath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty())
        return QString(); // no home folder: better no key than one at the file system root
    return folder + QStringLiteral("/trellant/password.key");
}

QString PasswordProtector::keyFilePath() const
{
    return m_keyFilePath.isEmpty() ? defaultKeyFilePath() : m_keyFilePath;
}

#ifdef Q_OS_WIN

QString PasswordProtector::protect(const QString &plain)
{
    if (plain.isEmpty())
        return QString();
    QByteArray bytes = plain.toUtf8();
    DATA_BLOB in{DWORD(bytes.size()), reinterpret_cast<BYTE *>(bytes.data())};
    DATA_BLOB out{};
    const BOOL ok = CryptProtectData(&in, L"Trellant", nullptr, nullptr, nullptr,
                                     CRYPTPROTECT_UI_FORBIDDEN, &out);
    const DWORD code = GetLastError();
    SecureZeroMemory(bytes.data(), size_t(bytes.size()));
    if (!ok)
        throw SettingsError(QString(), tr("Cannot protect the password for the current user (Windows error %1)").arg(code));
    const QByteArray payload(reinterpret_cast<const char *>(out.pbData), int(out.cbData));
    LocalFree(out.pbData);
    return encodePayload(payload);
}

QString PasswordProtector::unprotect(const QString &stored)
{
    if (!isProtected(stored))
        return stored;
    QByteArray payload;
    if (!decodePayload(stored, &payload) || payload.isEmpty())
        return QString();
    DATA_BLOB in{DWORD(payload.size()), reinterpret_cast<BYTE *>(payload.data())};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return QString();
    const QString plain = QString::fromUtf8(reinterpret_cast<const char *>(out.pbData), int(out.cbData));
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return plain;
}

#else

QString PasswordProtector::protect(const QString &plain)
{
    if (plain.isEmpty())
        return QString();
    const QString path = keyFilePath();
    if (path.isEmpty())
        throw SettingsError(path, tr("Cannot protect the password: the user's configuration folder is unknown"));
    if (!sodiumReady())
        throw SettingsError(path, tr("Cannot protect the password with key file %1: libsodium is unavailable")
                                      .arg(QDir::toNativeSeparators(path)));

    Key key;
    QString error;
    switch (readKey(path, &key, &error)) {
    case KeyRead::Ok:
        break;
    case KeyRead::Missing:
        createKey(path, &key);
        break;
    case KeyRead::Failed:
        throw SettingsError(path, error);
    }

    QByteArray message = plain.toUtf8();
    QByteArray payload(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(payload.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(message.constData()),
                          static_cast<unsigned long long>(message.size()), nonce, key.bytes);
    wipe(message);
    return encodePayload(payload);
}

QString PasswordProtector::unprotect(const QString &stored)
{
    if (!isProtected(stored))
        return stored;
    QByteArray payload;
    if (!decodePayload(stored, &payload))
        return QString();
    const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    if (payload.size() < overhead || !sodiumReady())
        return QString();

    Key key;
    QString ignored;
    if (readKey(keyFilePath(), &key, &ignored) != KeyRead::Ok)
        return QString();

    const auto *nonce = reinterpret_cast<const unsigned char *>(payload.constData());
    QByteArray message(payload.size() - overhead, Qt::Uninitialized);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(message.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   static_cast<unsigned long long>(payload.size() - crypto_secretbox_NONCEBYTES),
                                   nonce, key.bytes) != 0) {
        return QString();
    }
    const QString plain = QString::fromUtf8(message);
    wipe(message);
    return plain;
}

#endif

} // namespace trellant
