#pragma once

#include <QString>

#include <stdexcept>

namespace trellant {

// Thrown by everything under settings/ when a file cannot be read or written.
// The message is complete and user-facing (it always names the file at
// fault); filePath() lets a caller offer to open the folder or similar.
class SettingsError : public std::runtime_error {
public:
    SettingsError(QString filePath, const QString &message);

    const QString &filePath() const noexcept { return m_filePath; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    QString m_filePath;
};

} // namespace trellant
