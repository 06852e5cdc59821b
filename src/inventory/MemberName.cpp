#include "inventory/MemberName.h"

#include "inventory/PathCodec.h"

namespace trellant {

namespace {
bool isSeparator(QChar c)
{
#ifdef Q_OS_WIN
    return c == u'\\' || c == u'/' || c == u':';
#else
    return c == u'/';
#endif
}
} // namespace

QString MemberName(const QString &path)
{
    qsizetype cut = -1;
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (isSeparator(path.at(i))) {
            cut = i;
            break;
        }
    }
    QString name = path.mid(cut + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0)
        name.truncate(dot);
    return StoredName(name);
}

} // namespace trellant
