#include "inventory/SourceInventory.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "inventory/PathCodec.h"

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#endif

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
        if (mi < mlen && m[mi] == u'?') {
            // One character: a pair of surrogates is one.
            ni += n[ni].isHighSurrogate() && ni + 1 < nlen && n[ni + 1].isLowSurrogate() ? 2 : 1;
            ++mi;
        } else if (mi < mlen && m[mi] != u'*' && m[mi].toCaseFolded() == n[ni].toCaseFolded()) {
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

// One directory's entries: name and whether it is a directory (links are
// followed). A directory that cannot be read yields nothing.
using EntrySink = std::function<void(const QString &name, bool isDir)>;

#ifdef Q_OS_UNIX
// Straight readdir: the entry type usually comes with the name, so most
// entries cost no stat at all. Tens of thousands of files add up.
QString systemError(int e)
{
    return QString::fromLocal8Bit(std::strerror(e));
}

// Returns why the directory could not be read, or nothing.
QString listDirectory(const QString &dir, const EntrySink &sink)
{
    const QByteArray path = EncodePath(dir);
    DIR *d = ::opendir(path.constData());
    if (!d)
        return errno == ENOENT ? QString() : systemError(errno); // vanished since it was listed: nothing to say
    while (const dirent *e = ::readdir(d)) {
        const char *n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        bool isDir = false;
#ifdef _DIRENT_HAVE_D_TYPE
        if (e->d_type == DT_DIR) {
            isDir = true;
        } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st;
            isDir = ::stat((path + n).constData(), &st) == 0 && S_ISDIR(st.st_mode);
        }
#else
        struct stat st;
        isDir = ::stat((path + n).constData(), &st) == 0 && S_ISDIR(st.st_mode);
#endif
        sink(DecodePath(n), isDir);
    }
    ::closedir(d);
    return {};
}

// Identifies a directory whatever the path it was reached by.
using DirectoryId = std::pair<quint64, quint64>;

// Sets `error` when the directory is there but cannot be looked at.
std::optional<DirectoryId> directoryIdentity(const QString &dir, QString &error)
{
    struct stat st;
    if (::stat(EncodePath(dir).constData(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            error = systemError(errno);
        return std::nullopt;
    }
    if (!S_ISDIR(st.st_mode))
        return std::nullopt;
    return DirectoryId {quint64(st.st_dev), quint64(st.st_ino)};
}
#else
QString listDirectory(const QString &dir, const EntrySink &sink)
{
    if (!QFileInfo(dir).isReadable())
        return QStringLiteral("permission denied");
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        sink(info.fileName(), info.isDir());
    }
    return {};
}

using DirectoryId = QString;

std::optional<DirectoryId> directoryIdentity(const QString &dir, QString &)
{
    const QString id = QFileInfo(dir).canonicalFilePath();
    if (id.isEmpty())
        return std::nullopt;
    return id;
}
#endif

// A pattern taken apart: its folder names and file name, and whether it
// is matched from the start directory ("/cobol/*") rather than at any depth.
struct Mask {
    QStringList parts;
    bool anchored = false;
};

Mask parseMask(const QString &pattern)
{
    Mask m;
    m.anchored = pattern.startsWith(u'/');
    m.parts = (m.anchored ? pattern.mid(1) : pattern).split(u'/');
    return m;
}

// `folders`: the folders from the start directory down to the file's.
bool matchesPath(const Mask &m, const QStringList &folders, const QString &name)
{
    const qsizetype k = m.parts.size() - 1; // folder names the pattern holds
    if (folders.size() < k || (m.anchored && folders.size() != k) || !MatchesMask(name, m.parts.last()))
        return false;
    const qsizetype first = folders.size() - k;
    for (qsizetype i = 0; i < k; ++i) {
        if (!MatchesMask(folders.at(first + i), m.parts.at(i)))
            return false;
    }
    return true;
}

struct Walker {
    std::vector<Mask> masks;
    QList<QStringList *> lists;
    // The folders from the start directory to the one being walked.
    QStringList folders;
    // Every directory walked so far. Links can reach one directory by many
    // paths: a chain of levels each linked twice to the next has 2^n paths
    // to its last level. Walking each directory once, by the first path the
    // walk comes to, keeps the search linear and lists each file once; it
    // also stops a link that leads back up the path.
    QSet<DirectoryId> walked;
    QStringList *unreadable = nullptr;

    void skip(const QString &dir, const QString &reason)
    {
        if (unreadable && !reason.isEmpty())
            unreadable->append(QStringLiteral("Cannot read the folder %1: %2").arg(dir, reason));
    }

    void walk(const QString &dirGiven)
    {
        const QString dir = endsWithSeparator(dirGiven) ? dirGiven : dirGiven + QDir::separator();
        QString error;
        const std::optional<DirectoryId> id = directoryIdentity(dir, error);
        if (!id || walked.contains(*id)) {
            skip(dir, error); // unreadable, vanished, or already walked by another path
            return;
        }
        walked.insert(*id);

        QStringList subdirs;
        error = listDirectory(dir, [&](const QString &name, bool isDir) {
            if (isDir) {
                if (!name.startsWith(u'.'))
                    subdirs.append(name);
                return;
            }
            // The first pattern that matches takes the file: a file is
            // listed once, under the first kind that claims it.
            for (std::size_t i = 0; i < masks.size(); ++i) {
                if (matchesPath(masks[i], folders, name)) {
                    lists[qsizetype(i)]->append(dir + name);
                    break;
                }
            }
        });
        skip(dir, error);
        for (const QString &sub : std::as_const(subdirs)) {
            folders.append(sub);
            walk(dir + sub);
            folders.removeLast();
        }
    }
};

} // namespace

bool MatchesMask(const QString &name, const QString &mask)
{
    // The usual mask, "*.EXT": a case-blind look at the end of the name.
    if (mask.size() >= 2 && mask.at(0) == u'*' && mask.indexOf(u'*', 1) < 0 && mask.indexOf(u'?') < 0)
        return name.size() >= mask.size() - 1 &&
               QStringView(name).right(mask.size() - 1).compare(QStringView(mask).mid(1), Qt::CaseInsensitive) == 0;
    return globMatch(name.constData(), name.size(), mask.constData(), mask.size());
}

void FindFilesInTree(QStringList &list, const QString &dir, const QString &mask)
{
    Walker w {{parseMask(mask)}, {&list}, {}, {}, nullptr};
    w.walk(dir);
}

const QStringList &SourceLists::paths(const QString &kind) const
{
    static const QStringList none;
    const auto it = byKind.constFind(kind);
    return it == byKind.cend() ? none : *it;
}

SourceLists FindSourceFiles(const QString &startDir, const SourcePatterns &patterns)
{
    // One walk serves every pattern: each sees the same pre-order walk, so
    // each group comes out exactly as a walk of its own would give it.
    std::vector<Mask> masks;
    for (const SourcePatterns::Kind &kind : patterns.kinds()) {
        for (const QString &pattern : kind.patterns)
            masks.push_back(parseMask(pattern));
    }
    std::vector<QStringList> groups(masks.size());
    SourceLists out;
    for (const SourcePatterns::Kind &kind : patterns.kinds())
        out.byKind.insert(kind.name, {});
    if (startDir.isEmpty())
        return out;
    Walker w {std::move(masks), {}, {}, {}, &out.unreadableFolders};
    for (QStringList &group : groups)
        w.lists.append(&group);
    w.walk(startDir);
    std::size_t g = 0;
    for (const SourcePatterns::Kind &kind : patterns.kinds()) {
        QStringList &list = out.byKind[kind.name];
        for (qsizetype i = 0; i < kind.patterns.size(); ++i)
            list << groups[g++];
    }
    return out;
}

} // namespace trellant
