#include "inventory/SourcePatterns.h"

namespace trellant {

const SourcePatterns &SourcePatterns::standard()
{
    static const SourcePatterns patterns({
        {kProgramKind, {QStringLiteral("*.PCO"), QStringLiteral("*.CBL"), QStringLiteral("*.COB")}},
        {kCopybookKind, {QStringLiteral("*.cpy")}},
        {kJobKind, {QStringLiteral("*.jcl")}},
        {kProcedureKind, {QStringLiteral("*.prc"), QStringLiteral("*.proc")}},
        {kControlCardKind, {QStringLiteral("*.ctl"), QStringLiteral("*.cntl")}},
        {kDefinitionKind, {QStringLiteral("*.csd")}},
    });
    return patterns;
}

} // namespace trellant
