#include "db/DataFolder.h"

#include <QDir>
#include <QStandardPaths>

namespace trellant {

QString DataFolderPath(const QString &programBaseName)
{
    QString base = qEnvironmentVariable("LOCALAPPDATA");
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    base = QDir::toNativeSeparators(base);
    const QChar sep = QDir::separator();
    if (!base.endsWith(sep))
        base += sep;
    return base + programBaseName + sep;
}

QString DatabaseFilePath(const QString &programBaseName)
{
    return DataFolderPath(programBaseName) + QStringLiteral("coboldb.db");
}

} // namespace trellant
