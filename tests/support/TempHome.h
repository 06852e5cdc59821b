#pragma once
// A fresh home for the program's per-user files. While it lives,
// LOCALAPPDATA, XDG_CONFIG_HOME and XDG_DATA_HOME point to the folders
// local/, config/ and data/ below a temporary folder, so that nothing a test
// runs touches the user's own data, settings or password key; the old values
// come back when it is destroyed. Homes nest: an inner one restores the
// outer one's values.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace testsupport {

class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    QString localAppData() const { return filePath(QStringLiteral("local")); }
    QString configHome() const { return filePath(QStringLiteral("config")); }
    QString dataHome() const { return filePath(QStringLiteral("data")); }

    // Other variables a test sets or clears for its run; the value from
    // before the first change comes back when the home is destroyed.
    void setEnv(const char *name, const QByteArray &value);
    void unsetEnv(const char *name);

private:
    void remember(const char *name);

    QTemporaryDir m_dir;
    struct Saved {
        QByteArray name;
        std::optional<QByteArray> value;
    };
    QList<Saved> m_saved;
};

} // namespace testsupport
