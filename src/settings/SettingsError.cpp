/*
 * Stores the message as UTF-8 bytes, which message() decodes again, beside the path.
 */
#include "settings/SettingsError.h"

#include <utility>

namespace trellant {

SettingsError::SettingsError(QString filePath, const QString &message)
    : std::runtime_error(message.toStdString()), m_filePath(std::move(filePath))
{
}

} // namespace trellant
