#include "settings/PasswordProtector.h"

#include "settings/SettingsError.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QtGlobal>

#include <utility>

#ifdef Q_OS_WIN
#include "settings/DpapiProtector.h"

#include <string>
#else
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <sodium.h>
#include <sys/stat.h>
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

QString damagedValue()
{
    return tr("the stored value is damaged: it is not a password this program protected");
}

#ifndef Q_OS_WIN

constexpr qint64 kKeySize = crypto_secretbox_KEYBYTES;
static_assert(kKeySize == 32, "the key file holds 32 bytes");

// libsodium is loaded when a password is first protected or recovered
// rather than linked: the command line reads the window's stored password
// only when no other is given, and needs no cryptography otherwise. The
// header gives the sizes; these are the only calls made.
struct SodiumCalls {
    int (*init)();
    void (*memzero)(void *, size_t);
    void (*randomBytes)(void *, size_t);
    int (*seal)(unsigned char *, const unsigned char *, unsigned long long, const unsigned char *,
                const unsigned char *);
    int (*open)(unsigned char *, const unsigned char *, unsigned long long, const unsigned char *,
                const unsigned char *);
};

const SodiumCalls *loadSodium()
{
    // Debian's libsodium23 first, then whatever the system calls libsodium.
    static QLibrary library;
    for (const QString &version : {QStringLiteral("23"), QString()}) {
        library.setFileNameAndVersion(QStringLiteral("sodium"), version);
        if (library.load())
            break;
    }
    if (!library.isLoaded())
        return nullptr;
    static SodiumCalls calls {};
    calls.init = reinterpret_cast<decltype(calls.init)>(library.resolve("sodium_init"));
    calls.memzero = reinterpret_cast<decltype(calls.memzero)>(library.resolve("sodium_memzero"));
    calls.randomBytes = reinterpret_cast<decltype(calls.randomBytes)>(library.resolve("randombytes_buf"));
    calls.seal = reinterpret_cast<decltype(calls.seal)>(library.resolve("crypto_secretbox_easy"));
    calls.open = reinterpret_cast<decltype(calls.open)>(library.resolve("crypto_secretbox_open_easy"));
    if (!calls.init || !calls.memzero || !calls.randomBytes || !calls.seal || !calls.open || calls.init() < 0)
        return nullptr;
    return &calls;
}

// Null when libsodium cannot be loaded.
const SodiumCalls *sodium()
{
    static const SodiumCalls *const calls = loadSodium();
    return calls;
}

bool sodiumReady()
{
    return sodium() != nullptr;
}

// Overwrites secrets where the compiler cannot drop the stores.
void wipeBytes(void *bytes, size_t size)
{
    if (const SodiumCalls *calls = sodium()) {
        calls->memzero(bytes, size);
        return;
    }
    volatile unsigned char *p = static_cast<volatile unsigned char *>(bytes);
    while (size--)
        *p++ = 0;
}

// Key material wiped when it goes out of scope.
struct Key {
    unsigned char bytes[kKeySize];
    ~Key() { wipeBytes(bytes, sizeof bytes); }
};

void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        wipeBytes(bytes.data(), size_t(bytes.size()));
}

enum class KeyRead { Ok, Missing, Failed };

QString modeText(mode_t mode)
{
    return QStringLiteral("%1").arg(uint(mode & 07777), 4, 8, QLatin1Char('0'));
}

// Like ssh with a private key: a key others can read gives every stored
// password away, and a key or folder others can change lets them swap in a
// key of their own. The folder may let others pass through (x), nothing
// more. Returns why the key cannot be used, or empty.
QString tooOpen(const QString &keyPath, bool fileToo)
{
    struct stat st { };
    const QString folder = QFileInfo(keyPath).absolutePath();
    if (::stat(QFile::encodeName(folder).constData(), &st) == 0 &&
        (st.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)) != 0) {
        const QString shown = QDir::toNativeSeparators(folder);
        return tr("group or other users can read or change the key folder %1 (mode %2); make it private with: "
                  "chmod 700 %1")
            .arg(shown, modeText(st.st_mode));
    }
    if (fileToo && ::stat(QFile::encodeName(keyPath).constData(), &st) == 0 &&
        (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        const QString shown = QDir::toNativeSeparators(keyPath);
        return tr("group or other users have access to the key file (mode %2); make it private with: chmod 600 %1")
            .arg(shown, modeText(st.st_mode));
    }
    return QString();
}

// *why: a phrase for the user, naming a folder at fault but not the key
// file itself, which callers name.
KeyRead readKey(const QString &path, Key *key, QString *why)
{
    QFile file(path);
    if (!file.exists()) {
        *why =
            tr("the key file does not exist (it may have been deleted, or the settings come from another "
               "account or computer)");
        return KeyRead::Missing;
    }
    *why = tooOpen(path, true);
    if (!why->isEmpty())
        return KeyRead::Failed;
    if (!file.open(QIODevice::ReadOnly)) {
        *why = tr("the key file cannot be read: %1").arg(file.errorString());
        return KeyRead::Failed;
    }
    QByteArray bytes = file.read(kKeySize + 1);
    const bool rightSize = bytes.size() == kKeySize && file.size() == kKeySize;
    if (rightSize)
        memcpy(key->bytes, bytes.constData(), size_t(kKeySize));
    wipe(bytes);
    if (!rightSize) {
        *why = tr("the key file is damaged: it holds %1 bytes instead of %2").arg(file.size()).arg(kKeySize);
        return KeyRead::Failed;
    }
    return KeyRead::Ok;
}

// Creates the key file with a fresh random key, readable by the user only.
void createKey(const QString &path, Key *key)
{
    const QString shown = QDir::toNativeSeparators(path);
    auto cannotCreate = [&](const QString &reason) {
        return SettingsError(path, tr("Cannot create password key file %1: %2").arg(shown, reason));
    };
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder))
            throw cannotCreate(tr("the folder cannot be created"));
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // The user's own folder is not made private behind their back; they are
    // told how instead.
    const QString problem = tooOpen(path, false);
    if (!problem.isEmpty())
        throw cannotCreate(problem);

    sodium()->randomBytes(key->bytes, sizeof key->bytes);

    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile file(path);
    // NewOnly: never replace a key another instance has just made, as that
    // would make its passwords unreadable. The permissions are applied at
    // creation so the key is never readable by others, and again afterwards
    // in case the umask took away the owner's bits.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly)) {
        QString why;
        if (file.exists()) {
            if (readKey(path, key, &why) == KeyRead::Ok)
                return;
            throw SettingsError(path, tr("Cannot use password key file %1: %2").arg(shown, why));
        }
        throw cannotCreate(file.errorString());
    }
    file.setPermissions(ownerOnly);
    const bool written = file.write(reinterpret_cast<const char *>(key->bytes), kKeySize) == kKeySize && file.flush();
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

PasswordProtector::PasswordProtector(QString keyFilePath) : m_keyFilePath(std::move(keyFilePath))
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

QString PasswordProtector::unprotect(const QString &stored)
{
    QString plain;
    tryUnprotect(stored, &plain);
    return plain;
}

#ifdef Q_OS_WIN

QString PasswordProtector::protect(const QString &plain)
{
    if (plain.isEmpty())
        return QString();
    QByteArray bytes = plain.toUtf8();
    std::string text(bytes.constData(), size_t(bytes.size()));
    bytes.fill('\0');
    dpapi::Blob blob;
    const dpapi::Result result = dpapi::Protect(text, blob);
    dpapi::Wipe(text);
    if (!result.ok)
        throw SettingsError(
            QString(), tr("Cannot protect the password for the current user (Windows error %1)").arg(result.error));
    return encodePayload(QByteArray(reinterpret_cast<const char *>(blob.data()), qsizetype(blob.size())));
}

bool PasswordProtector::tryUnprotect(const QString &stored, QString *plain, QString *reason)
{
    plain->clear();
    QString ignored;
    QString &why = reason ? *reason : ignored;
    why.clear();
    if (!isProtected(stored)) {
        *plain = stored;
        return true;
    }
    QByteArray payload;
    if (!decodePayload(stored, &payload) || payload.isEmpty()) {
        why = damagedValue();
        return false;
    }
    const dpapi::Blob blob(payload.constBegin(), payload.constEnd());
    std::string text;
    const dpapi::Result result = dpapi::Unprotect(blob, text);
    if (!result.ok) {
        why = tr("it was protected by another Windows user or on another computer, or it has been altered "
                 "(Windows error %1)")
                  .arg(result.error);
        return false;
    }
    *plain = QString::fromUtf8(text.data(), qsizetype(text.size()));
    dpapi::Wipe(text);
    return true;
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
    QString why;
    switch (readKey(path, &key, &why)) {
    case KeyRead::Ok: break;
    case KeyRead::Missing: createKey(path, &key); break;
    case KeyRead::Failed:
        throw SettingsError(
            path, tr("Cannot protect the password with key file %1: %2").arg(QDir::toNativeSeparators(path), why));
    }

    QByteArray message = plain.toUtf8();
    QByteArray payload(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(payload.data());
    sodium()->randomBytes(nonce, crypto_secretbox_NONCEBYTES);
    sodium()->seal(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char *>(message.constData()),
                   static_cast<unsigned long long>(message.size()), nonce, key.bytes);
    wipe(message);
    return encodePayload(payload);
}

bool PasswordProtector::tryUnprotect(const QString &stored, QString *plain, QString *reason)
{
    plain->clear();
    QString ignored;
    QString &why = reason ? *reason : ignored;
    why.clear();
    if (!isProtected(stored)) {
        *plain = stored;
        return true;
    }
    QByteArray payload;
    const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    if (!decodePayload(stored, &payload) || payload.size() < overhead) {
        why = damagedValue();
        return false;
    }
    if (!sodiumReady()) {
        why = tr("libsodium is unavailable");
        return false;
    }

    Key key;
    if (readKey(keyFilePath(), &key, &why) != KeyRead::Ok)
        return false;

    const auto *nonce = reinterpret_cast<const unsigned char *>(payload.constData());
    QByteArray message(payload.size() - overhead, Qt::Uninitialized);
    if (sodium()->open(reinterpret_cast<unsigned char *>(message.data()), nonce + crypto_secretbox_NONCEBYTES,
                       static_cast<unsigned long long>(payload.size() - crypto_secretbox_NONCEBYTES), nonce,
                       key.bytes) != 0) {
        why =
            tr("it was protected with another key (by another user or on another computer), or it has been "
               "altered");
        return false;
    }
    *plain = QString::fromUtf8(message);
    wipe(message);
    return true;
}

#endif

} // namespace trellant
