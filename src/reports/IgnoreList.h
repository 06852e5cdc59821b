#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace trellant {
namespace deps {

// The name a stored copybook or subprogram name is compared by: its first
// word (up to the first space or tab; common/StoredName.h), upper-cased,
// with quotation marks at either end removed. The line rules keep whatever
// follows the name on the line, typically a sequence number from columns
// 73-80 ("CUSTREC     00012300", "SUBA 000100"), and a quoted name followed
// by such a number keeps its closing quote; neither is part of the name.
QString NameKey(QStringView stored);
// The same word with its case kept: how a program found is shown.
QString FirstWord(QStringView stored);

// One entry of the default ignore list and why it is there.
struct IgnoreEntry {
    QString pattern;
    QString reason;
};

// Names the missing-copybook and missing-program reports leave out: members
// the system products supply (CICS, Db2, MQ, IMS, Language Environment ...),
// which are never in an application's source tree. Patterns use `*` for any
// run of characters (possibly empty); every other character stands for
// itself. Matching is case-insensitive, against NameKey of the name.
class IgnoreList {
public:
    IgnoreList() = default; // empty: leaves nothing out
    explicit IgnoreList(const QStringList &patterns);

    // The list a fresh installation starts with; see DefaultIgnoreEntries.
    static IgnoreList defaults();

    // One settings string: patterns separated by blanks, commas or
    // semicolons, in any mix. Patterns are upper-cased; empty ones and
    // repeats are dropped, the first order kept.
    static IgnoreList parse(const QString &settingsText);

    // The settings string for this list ("DFH*, SQLCA, ..."): parse() of it
    // gives the same list back.
    QString toString() const;

    const QStringList &patterns() const { return m_patterns; }
    bool isEmpty() const { return m_patterns.isEmpty(); }

    // Whether NameKey(name) matches one of the patterns.
    bool matches(QStringView name) const;

    friend bool operator==(const IgnoreList &a, const IgnoreList &b) { return a.m_patterns == b.m_patterns; }

private:
    QStringList m_patterns; // upper-case, unique, non-empty
};

// The default list with the reason for each entry, for the Settings page.
const QList<IgnoreEntry> &DefaultIgnoreEntries();

// `*`-wildcard match of an upper-case pattern against an upper-case name.
bool WildcardMatch(QStringView pattern, QStringView name);

} // namespace deps
} // namespace trellant
