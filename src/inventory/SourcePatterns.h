#pragma once
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace trellant {

// The kinds of source file an estate holds, named as the rebuild stores
// them (linecounter.type, sourcefile.kind).
inline const QString kProgramKind = QStringLiteral("program");
inline const QString kCopybookKind = QStringLiteral("copybook");
// The estate around the COBOL: batch jobs, their cataloged procedures, the
// control-card members jobs name (TSO input, utility input), and CICS
// resource definitions.
inline const QString kJobKind = QStringLiteral("job");
inline const QString kProcedureKind = QStringLiteral("procedure");
inline const QString kControlCardKind = QStringLiteral("controlcard");
inline const QString kDefinitionKind = QStringLiteral("definition");

// Which files a search lists, kind by kind: each kind's patterns, in the
// order its list holds their files: every file of the first pattern, in
// walk order, then every file of the next. A file goes to the first
// pattern of the first kind that matches it, so no file is listed twice.
//
// A pattern is compared without regard to case; "*" is any run of
// characters, "?" one character, and neither ever matches "/". A pattern
// without "/" matches the file name. One with "/" matches the end of the
// path below the start directory, folder by folder, at any depth:
// "cobol/*" takes every file directly in a folder named cobol, wherever
// that folder is ("app/cobol/X", "cobol/Y", not "cobol/old/Z"). A pattern
// that begins with "/" matches the whole path below the start directory:
// "/cobol/*" takes START_DIR/cobol/X only. "/" separates folders on every
// platform.
class SourcePatterns {
public:
    struct Kind {
        QString name;
        QStringList patterns;
    };

    // Programs (*.PCO, *.CBL, *.COB), copybooks (*.cpy), jobs (*.jcl),
    // procedures (*.prc, *.proc), control cards (*.ctl, *.cntl) and CICS
    // definitions (*.csd): the kinds a rebuild reads. A new kind of source
    // is added here, and its reading and rows in the rebuild's kinds
    // (rebuild/SourceKinds.cpp).
    static const SourcePatterns &standard();

    // standard() with the lists of `given` (kind -> patterns) in place of
    // its own; a kind standard() lacks is added. The kinds a user can set
    // (SettableSourceKinds()) come first, in their order, which decides
    // where a file two kinds match goes; the other kinds of standard()
    // follow.
    static SourcePatterns withLists(const QHash<QString, QStringList> &given);

    SourcePatterns() = default;
    SourcePatterns(std::vector<Kind> kinds) : m_kinds(std::move(kinds)) { }
    const std::vector<Kind> &kinds() const { return m_kinds; }
    // The patterns of `kind`; nullptr for a kind not listed.
    const QStringList *patternsOf(const QString &kind) const;

private:
    std::vector<Kind> m_kinds;
};

// A kind whose patterns the user sets: as the key of the settings file's
// [Sources] section, as an option of trellant-cli search and rebuild, and
// as the title of its list.
struct SettableSourceKind {
    QString kind; // kProgramKind, ...
    QString key; // "Programs": [Sources] Programs=
    QString option; // "programs": --programs
    QString title; // "Programs": "Programs found: N"
};

// Programs, copybooks, jobs, procedures, control cards, definitions: a
// file that patterns of two kinds match goes to the first of them here.
const std::vector<SettableSourceKind> &SettableSourceKinds();

// Reads a list of patterns as the settings file and the command line write
// it: patterns separated by ";", blanks around each dropped, empty ones
// between two ";" passed over. Empty text (or blanks) is an empty list: no
// files of that kind. Returns nullopt and sets `error` (a sentence without
// the key's name) for text that has separators but no pattern, a control
// character, or a "/" pattern with an empty folder name ("a//b", "cobol/").
std::optional<QStringList> ParsePatternList(const QString &text, QString *error);

// The patterns as ParsePatternList reads them back: "*.PCO; *.CBL; *.COB".
QString JoinPatternList(const QStringList &patterns);

} // namespace trellant
