#pragma once

#include <QString>

namespace trellant {

// Keeps the Oracle password in the settings file unreadable to anyone but
// the user who saved it.
//
// The protected form is "enc1:" followed by base64. On Windows the payload is
// a DPAPI blob bound to the current user. Elsewhere it is libsodium's
// secretbox (nonce followed by ciphertext) under a random 32-byte key kept in
// a file only the user can read, in the user's configuration folder and never
// beside the settings file, so that copying the settings file alone does not
// give the password away.
class PasswordProtector {
public:
    // The key file is looked up in the user's configuration folder each time
    // it is needed (see defaultKeyFilePath()).
    PasswordProtector();
    // Uses the given key file instead; ignored on Windows.
    explicit PasswordProtector(QString keyFilePath);

    // Returns the protected form; an empty password stays empty. Creates the
    // key file on first use. Throws SettingsError naming the key file when it
    // cannot be created or read, or has the wrong size. Like ssh with a
    // private key, it refuses a key file that group or others can reach, or
    // a key folder they can read or change: the message names the file or
    // folder and the chmod that makes it private.
    QString protect(const QString &plain);

    // A value without the prefix is a plain password and is returned as it
    // is. A protected value that cannot be recovered (other user or key,
    // damaged text, missing, wrong or too open key file) gives the empty
    // text; this never throws.
    QString unprotect(const QString &stored);

    // As unprotect(), and tells whether the value was recovered. When it was
    // not, *plain is empty and *reason says why, as a phrase for the user
    // (the key file itself is named by the caller; a folder at fault and the
    // command that mends it are named here).
    bool tryUnprotect(const QString &stored, QString *plain, QString *reason = nullptr);

    static bool isProtected(const QString &value);
    static QString prefix();

    // <GenericConfigLocation>/trellant/password.key, or empty when the system
    // reports no configuration folder.
    static QString defaultKeyFilePath();
    QString keyFilePath() const;

private:
    QString m_keyFilePath; // empty: defaultKeyFilePath()
};

} // namespace trellant
