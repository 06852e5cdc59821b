#pragma once
#include <QString>
#include <QStringList>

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

// Which files a search lists, kind by kind: each kind's file-name patterns
// ("*" any run, "?" one character, letters compared without regard to
// case), in the order its list holds their files: every file of the first
// pattern, in walk order, then every file of the next.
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

    SourcePatterns() = default;
    SourcePatterns(std::vector<Kind> kinds) : m_kinds(std::move(kinds)) { }
    const std::vector<Kind> &kinds() const { return m_kinds; }

private:
    std::vector<Kind> m_kinds;
};

} // namespace trellant
