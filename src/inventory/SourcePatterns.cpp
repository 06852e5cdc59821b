#include "inventory/SourcePatterns.h"

namespace trellant {

const SourcePatterns &SourcePatterns::standard()
{
    static const SourcePatterns patterns({
        {kProgramKind, {QStringLiteral("*.PCO"), QStringLiteral("*.CBL"), QStringLiteral("*.COB")}},
        {kCopybookKind, {QStringLiteral("*.cpy")}},
    });
    return patterns;
}

} // namespace trellant
