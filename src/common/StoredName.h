#pragma once
// How a stored name is read and shown: one rule for every report, the
// views over the tables and the dependency reports alike.
//
// - A program found (a member name: a file's name without its extension,
//   inventory/MemberName.h) is shown whole, with its case; a blank inside
//   it ("Q R" from "Q R.cbl") is part of it.
// - A referenced name (a COPY, EXEC SQL INCLUDE or CALL target) ends at its
//   first blank, a space or a tab: the line rules keep whatever follows the
//   name on its line, typically a sequence number ("CUSTREC     00012300"),
//   and a quoted name followed by one keeps its closing quote; quotation
//   marks at either end go. Every other character, a control character
//   too, is part of the name.
// - What a name holds is never cut or dropped for showing: a text report
//   or a list shows it through DisplayText (common/DisplayText.h), JSON
//   as it is, CSV as the text report does.
// - Names compare upper-cased (UpperName), by the keys below: the
//   dependency reports, the views' name checks and the grid's file lookup
//   alike, so that a name found by one is found by the others.
#include <QString>
#include <QStringList>
#include <QStringView>

namespace trellant {

inline bool IsNameBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// A program found, as shown: blanks at either end dropped, nothing else.
inline QString FoundProgramName(QStringView stored)
{
    qsizetype b = 0, e = stored.size();
    while (b < e && IsNameBlank(stored[b]))
        ++b;
    while (e > b && IsNameBlank(stored[e - 1]))
        --e;
    return stored.mid(b, e - b).toString();
}

// A referenced name, as shown (with its case; compare upper-cased).
inline QString ReferencedName(QStringView stored)
{
    auto isQuote = [](QChar c) { return c == QLatin1Char('\'') || c == QLatin1Char('"'); };
    qsizetype b = 0;
    const qsizetype n = stored.size();
    while (b < n && IsNameBlank(stored[b]))
        ++b;
    qsizetype e = b;
    while (e < n && !IsNameBlank(stored[e]))
        ++e;
    while (b < e && isQuote(stored[b]))
        ++b;
    while (e > b && isQuote(stored[e - 1]))
        --e;
    return stored.mid(b, e - b).toString();
}

// The one upper-casing of names that are compared: Unicode's, as Qt has it.
inline QString UpperName(QStringView name)
{
    return name.toString().toUpper();
}

// What a referenced name (and a catalogued copybook) is compared by: its
// first word without quotation marks, upper-cased.
inline QString ReferenceKey(QStringView stored)
{
    return UpperName(ReferencedName(stored));
}

// What a program found is compared by: its whole member name, upper-cased.
inline QString FoundProgramKey(QStringView stored)
{
    return UpperName(FoundProgramName(stored));
}

// The keys a name is looked for by among the programs found, in order: the
// whole name ("Q R" of "Q R.cbl"), then its first word (a CALL target with
// the sequence number the line rule kept). Among copybooks a name is looked
// for by its ReferenceKey alone.
inline QStringList ProgramLookupKeys(QStringView name)
{
    QStringList keys {FoundProgramKey(name)};
    const QString word = ReferenceKey(name);
    if (word != keys.first())
        keys << word;
    return keys;
}

} // namespace trellant
