#include "reports/IgnoreList.h"

#include "common/StoredName.h"

#include <QRegularExpression>
#include <QSet>

namespace trellant {
namespace deps {

namespace {

// The MQI verbs a COBOL program calls. Listed one by one rather than as MQ*
// so that an application program whose name happens to begin with MQ is
// still reported when it is missing.
const char *const kMqVerbs[] = {"MQBACK",  "MQBEGIN", "MQBUFMH", "MQCB",   "MQCLOSE", "MQCMIT",  "MQCONN",
                                "MQCONNX", "MQCRTMH", "MQCTL",   "MQDISC", "MQDLTMH", "MQDLTMP", "MQGET",
                                "MQINQ",   "MQINQMP", "MQMHBUF", "MQOPEN", "MQPUT",   "MQPUT1",  "MQSET",
                                "MQSETMP", "MQSTAT",  "MQSUB",   "MQSUBRQ"};

QList<IgnoreEntry> makeDefaults()
{
    QList<IgnoreEntry> e;
    auto add = [&e](const char *pattern, const char *reason) {
        e.append({QString::fromLatin1(pattern), QString::fromLatin1(reason)});
    };
    // CICS supplies its copybooks and programs under the DFH prefix:
    // DFHAID (attention keys) and DFHBMSCA (BMS attributes) are copied by
    // nearly every online program; DFHEIBLK and DFHCOMMAREA come from the
    // translator.
    add("DFH*", "CICS: supplied copybooks (DFHAID, DFHBMSCA, DFHATTR, DFHEIBLK) and programs");
    // The SQL precompilers supply these areas for EXEC SQL INCLUDE.
    add("SQLCA", "Db2 and Oracle precompilers: SQL communication area (EXEC SQL INCLUDE SQLCA)");
    add("SQLDA", "Db2 and Oracle precompilers: SQL descriptor area for dynamic SQL");
    add("ORACA", "Oracle Pro*COBOL: Oracle communication area");
    // Db2 routines called by name: DSNTIAR/DSNTIAC format SQL messages,
    // DSNHLI, DSNALI, DSNRLI and DSNELI are the attachment interfaces.
    add("DSN*", "Db2 for z/OS: supplied routines (DSNTIAR, DSNTIAC, DSNHLI, DSNALI, DSNRLI)");
    // MQ's COBOL copybooks: CMQV (constants), CMQMDV (message descriptor),
    // CMQODV (object descriptor), CMQGMOV/CMQPMOV (get/put options),
    // CMQTML (trigger message).
    add("CMQ*", "IBM MQ: COBOL copybooks (CMQV, CMQMDV, CMQODV, CMQGMOV, CMQPMOV, CMQTML)");
    for (const char *verb : kMqVerbs)
        add(verb, "IBM MQ: MQI call");
    // Language Environment callable services: CEE3ABD (abend), CEEDAYS,
    // CEELOCT, CEEDATE (dates), CEETDLI (IMS through LE), ...
    add("CEE*", "Language Environment: callable services (CEE3ABD, CEEDAYS, CEELOCT, CEETDLI)");
    // The COBOL run-time libraries, called directly by older programs
    // (ILBOABN0 to abend under OS/VS COBOL).
    add("IGZ*", "Enterprise COBOL run-time routines");
    add("ILBO*", "OS/VS COBOL run-time routines (ILBOABN0)");
    // IMS DL/I call interfaces.
    add("CBLTDLI", "IMS: DL/I call interface for COBOL");
    add("AIBTDLI", "IMS: DL/I call interface with an application interface block");
    // The TCP/IP sockets interface of z/OS Communications Server.
    add("EZA*", "z/OS Communications Server: sockets interface (EZASOKET, EZACICAL, EZACIC04)");
    // The system utilities job steps run: never in an application's sources,
    // so a step that starts one names no missing program.
    add("IDCAMS", "z/OS utility: VSAM and catalogue services");
    add("IEFBR14", "z/OS utility: the empty program steps run for their DD statements");
    add("IEBGENER", "z/OS utility: copies a sequential data set");
    add("ICEGENER", "DFSORT: the IEBGENER replacement");
    add("IEBCOPY", "z/OS utility: copies partitioned data sets");
    add("IEBUPDTE", "z/OS utility: updates partitioned data set members");
    add("IEHLIST", "z/OS utility: lists catalogue and VTOC entries");
    add("IEHPROGM", "z/OS utility: catalogue and data set maintenance");
    add("SORT", "the sort program (DFSORT or SyncSort)");
    add("ICETOOL", "DFSORT: multi-purpose utility");
    add("DFSORT", "DFSORT: the sort program");
    add("SYNCSORT", "SyncSort: the sort program");
    add("IKJEFT*", "TSO/E: the terminal monitor program run in batch (IKJEFT01, IKJEFT1A, IKJEFT1B)");
    add("DFSRRC00", "IMS: the region controller");
    add("DFHCSDUP", "CICS: the system definition utility");
    add("ADRDSSU", "DFSMSdss: dump and restore");
    add("IEWL", "z/OS binder (linkage editor)");
    add("HEWL", "z/OS binder");
    add("IGYCRCTL", "Enterprise COBOL compiler");
    add("ASMA90", "High Level Assembler");
    add("SDSF", "SDSF in batch");
    add("FTP", "z/OS Communications Server: FTP client in batch");
    add("DSNUTILB", "Db2: the utilities' program");
    add("DSNTEP2", "Db2: sample dynamic SQL program");
    add("DSNTIAUL", "Db2: sample unload program");
    add("DSNUPROC", "Db2: utilities procedure");
    add("DFSUNUB0", "IMS: unload utility");
    return e;
}

} // namespace

QString NameKey(QStringView stored)
{
    return ReferenceKey(stored);
}

QString FirstWord(QStringView stored)
{
    return ReferencedName(stored);
}

bool WildcardMatch(QStringView pattern, QStringView name)
{
    // Greedy match with one backtracking point (the last star): linear in
    // practice and never exponential, whatever the pattern.
    qsizetype p = 0, s = 0, star = -1, mark = 0;
    const qsizetype pn = pattern.size(), sn = name.size();
    while (s < sn) {
        if (p < pn && pattern[p] == QLatin1Char('*')) {
            star = p++;
            mark = s;
        } else if (p < pn && pattern[p] == name[s]) {
            ++p;
            ++s;
        } else if (star >= 0) {
            p = star + 1;
            s = ++mark;
        } else {
            return false;
        }
    }
    while (p < pn && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pn;
}

IgnoreList::IgnoreList(const QStringList &patterns)
{
    QSet<QString> seen;
    for (const QString &raw : patterns) {
        const QString p = raw.trimmed().toUpper();
        if (p.isEmpty() || seen.contains(p))
            continue;
        seen.insert(p);
        m_patterns << p;
    }
}

IgnoreList IgnoreList::defaults()
{
    QStringList p;
    for (const IgnoreEntry &e : DefaultIgnoreEntries())
        p << e.pattern;
    return IgnoreList(p);
}

IgnoreList IgnoreList::parse(const QString &settingsText)
{
    static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
    return IgnoreList(settingsText.split(separators, Qt::SkipEmptyParts));
}

QString IgnoreList::toString() const
{
    return m_patterns.join(QStringLiteral(", "));
}

bool IgnoreList::matches(QStringView name) const
{
    if (m_patterns.isEmpty())
        return false;
    const QString key = NameKey(name);
    for (const QString &p : m_patterns) {
        if (WildcardMatch(p, key))
            return true;
    }
    return false;
}

const QList<IgnoreEntry> &DefaultIgnoreEntries()
{
    static const QList<IgnoreEntry> entries = makeDefaults();
    return entries;
}

} // namespace deps
} // namespace trellant
