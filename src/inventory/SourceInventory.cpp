#include "inventory/SourceInventory.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

namespace trellant {
namespace {

bool endsWithSeparator(const QString &dir)
{
    if (dir.isEmpty())
        return false;
    const QChar last = dir.back();
    if (last == QDir::separator() || last == u'/')
        return true;
#ifdef Q_OS_WIN
    if (last == u'\\')
        return true;
#endif
    return false;
}

bool globMatch(const QChar *n, qsizetype nlen, const QChar *m, qsizetype mlen)
{
    // Iterative wildcard match with single backtrack point for '*'.
    qsizetype ni = 0, mi = 0, starM = -1, starN = 0;
    while (ni < nlen) {
        if (mi < mlen && (m[mi] == u'?' || m[mi].toCaseFolded() == n[ni].toCaseFolded())) {
            ++ni;
            ++mi;
        } else if (mi < mlen && m[mi] == u'*') {
            starM = mi++;
            starN = ni;
        } else if (starM >= 0) {
            mi = starM + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    while (mi < mlen && m[mi] == u'*')
        ++mi;
    return mi == mlen;
}

struct Walker {
    const QStringList &masks;
    QList<QStringList *> lists;
    QSet<QString> ancestors; // canonical paths of the directories being walked

    void walk(const QString &dirGiven)
    {
        const QString dir = endsWithSeparator(dirGiven) ? dirGiven : dirGiven + QDir::separator();
        const QString canonical = QFileInfo(dir).canonicalFilePath();
        if (canonical.isEmpty() || ancestors.contains(canonical))
            return; // unreadable, vanished, or a link leading back up the path
        ancestors.insert(canonical);

        QStringList subdirs;
        QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            const QString name = info.fileName();
            if (info.isDir()) {
                if (!name.startsWith(u'.'))
                    subdirs.append(dir + name);
                continue;
            }
            for (qsizetype i = 0; i < masks.size(); ++i) {
                if (MatchesMask(name, masks.at(i)))
                    lists[i]->append(dir + name);
            }
        }
        for (const QString &sub : std::as_const(subdirs))
            walk(sub);
        ancestors.remove(canonical);
    }
};

} // namespace

bool MatchesMask(const QString &name, const QString &mask)
{
    return globMatch(name.constData(), name.size(), mask.constData(), mask.size());
}

void FindFilesInTree(QStringList &list, const QString &dir, const QString &mask)
{
    const QStringList masks{mask};
    Walker w{masks, {&list}, {}};
    w.walk(dir);
}

SourceLists SearchSources(const QString &startDir)
{
    // One walk serves all four masks: every mask sees the same pre-order walk,
    // so each list comes out exactly as a walk of its own would give it.
    static const QStringList masks{QStringLiteral("*.PCO"), QStringLiteral("*.CBL"),
                                   QStringLiteral("*.COB"), QStringLiteral("*.cpy")};
    QStringList pco, cbl, cob;
    SourceLists out;
    if (startDir.isEmpty())
        return out;
    Walker w{masks, {&pco, &cbl, &cob, &out.copybooks}, {}};
    w.walk(startDir);
    out.programs.reserve(pco.size() + cbl.size() + cob.size());
    out.programs << pco << cbl << cob;
    return out;
}

} // namespace trellant
