#pragma once
// What the window tests share: a fresh home of their own for the per-user
// files, a source tree below it, the data folder the window keeps its
// database and settings in, and a window opened on scripted dialogs.
// Header only, like ScriptedDialogs.h: it needs the window, which the test
// support library does not link.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <memory>

#include "ScriptedDialogs.h"
#include "TempHome.h"
#include "TestFiles.h"
#include "app/Unit1.h"

namespace testsupport {

class WindowFixture {
public:
    // A new home, replacing the one before; the tests check isValid().
    TempHome &startHome()
    {
        m_home.reset(); // the old values come back before the new home saves them
        m_home = std::make_unique<TempHome>();
        return *m_home;
    }
    void endHome() { m_home.reset(); }
    TempHome &home() { return *m_home; }
    const TempHome &home() const { return *m_home; }

    // The source tree the tests search: src/ below the home.
    QString sourceDir() const { return m_home->filePath(QStringLiteral("src")); }
    bool writeSource(const QString &relativePath, const QByteArray &content) const
    {
        return writeFile(sourceDir() + QLatin1Char('/') + relativePath, content);
    }

    // The window keeps its files in the data folder named after the executable.
    static QString programName() { return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName(); }
    QString dataFolder() const { return m_home->localAppData() + QLatin1Char('/') + programName() + QLatin1Char('/'); }
    QString dbPath() const { return dataFolder() + QStringLiteral("coboldb.db"); }
    QString iniPath() const { return dataFolder() + programName() + QStringLiteral(".ini"); }

    // Puts a copy of `database` where the window opens its SQLite file, in
    // place of whatever the test before left there; false when it could not.
    bool placeDatabase(const QString &database) const
    {
        if (!QDir().mkpath(dataFolder()))
            return false;
        QFile::remove(dbPath());
        if (!QFile::copy(database, dbPath()))
            return false;
        QFile(dbPath()).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return true;
    }

    // A window that asks `dialogs` every question, shown.
    static std::unique_ptr<TForm1> openWindow(ScriptedDialogs &dialogs)
    {
        auto w = std::make_unique<TForm1>(&dialogs);
        w->show();
        return w;
    }

private:
    std::unique_ptr<TempHome> m_home;
};

} // namespace testsupport
