#pragma once
#include <QHash>
#include <QString>
#include <QStringList>

#include "inventory/SourcePatterns.h"

namespace trellant {

// What a search lists, kind by kind (SourcePatterns): with the standard
// patterns the programs (all *.PCO, then all *.CBL, then all *.COB, each
// group in walk order) and the copybooks (*.cpy).
struct SourceLists {
    // Kind name -> its files.
    QHash<QString, QStringList> byKind;
    // The files of `kind`; none for a kind the search did not look for.
    const QStringList &paths(const QString &kind) const;
    const QStringList &programs() const { return paths(kProgramKind); }
    const QStringList &copybooks() const { return paths(kCopybookKind); }
    // Folders the walk came to but could not read, one text each naming the
    // folder and the reason; their files are missing from the lists.
    QStringList unreadableFolders;
};

// Appends to `list` every file below `dir` that `mask` matches, as a
// pattern of SourcePatterns matches (a mask with "/" matches the path below
// `dir`).
// Depth-first, pre-order: a directory's own files come before anything of
// its subdirectories, which are visited in directory-listing order.
// Directories whose names begin with "." are not entered; links to
// directories are followed, but a directory is walked only once, by the
// first path the walk reaches it by; an unreadable directory yields nothing.
// On Unix, names are decoded with DecodePath (PathCodec.h), so every listed
// path opens the listed file once encoded with EncodePath.
void FindFilesInTree(QStringList &list, const QString &dir, const QString &mask);

// Lists the files of every kind of `patterns` below `startDir`, in one walk.
// Paths are the start directory as given, one separator unless it already
// ends with one, the subdirectories and the file name.
SourceLists FindSourceFiles(const QString &startDir, const SourcePatterns &patterns = SourcePatterns::standard());

// Case-insensitive wildcard match of a file name against a mask: "*" any
// run, "?" one character (a surrogate pair is one).
bool MatchesMask(const QString &name, const QString &mask);

} // namespace trellant
