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
class PasswordProtector
{
public:
    // The key file is looked up in the user's configuration folder each time
    // it is needed (see defaultKeyFilePath()).
    PasswordProtector();
    // Uses the given key file instead; ignored on Windows.
    explicit PasswordProtector(QString keyFilePath);

    // Returns the protected form; an empty password stays empty. Creates the
    // key file on first use. Throws SettingsError naming the key file when it
    // cannot be created or read, or has the wrong size.
    QString protect(const QString &plain);

    // A value without the prefix is a plain password and is returned as it
    // is. A protected value that cannot be recovered (other user or key,
    // damaged text, missing or wrong key file) gives the empty text; this
    // never throws.
    QString unprotect(const QString &stored);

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
