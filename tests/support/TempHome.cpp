/*
 * Points environment variables at folders of a temporary directory and puts the old values back at
 * the end. The constructor, setEnv and unsetEnv all go through remember before a change, so the
 * destructor finds one saved entry per changed variable.
 */
#include "TempHome.h"

#include <QDir>
#include <QFile>

namespace testsupport {

TempHome::TempHome()
{
    if (!m_dir.isValid())
        return;
    const struct {
        const char *variable;
        QString folder;
    } homes[] = {{"LOCALAPPDATA", localAppData()}, {"XDG_CONFIG_HOME", configHome()}, {"XDG_DATA_HOME", dataHome()}};
    for (const auto &h : homes) {
        QDir().mkpath(h.folder);
        setEnv(h.variable, QFile::encodeName(h.folder));
    }
}

TempHome::~TempHome()
{
    for (const Saved &s : std::as_const(m_saved)) {
        if (s.value)
            qputenv(s.name.constData(), *s.value);
        else
            qunsetenv(s.name.constData());
    }
}

// Only the value from before the first change is kept.
void TempHome::remember(const char *name)
{
    for (const Saved &s : std::as_const(m_saved)) {
        if (s.name == name)
            return;
    }
    // nullopt stands for a variable that was not set, which the destructor unsets again rather
    // than leaving it empty.
    m_saved.append({QByteArray(name), qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
}

void TempHome::setEnv(const char *name, const QByteArray &value)
{
    remember(name);
    qputenv(name, value);
}

void TempHome::unsetEnv(const char *name)
{
    remember(name);
    qunsetenv(name);
}

} // namespace testsupport
