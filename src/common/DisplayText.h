#pragma once
// How names from the disk and the database are shown.
//
// A Unix file name is bytes. Bytes that are not UTF-8 travel in a QString as
// lone low surrogates U+DC80..U+DCFF (0xDC00 plus the byte; see
// inventory/PathCodec.h), so that the file can still be opened. No valid
// UTF-8 decodes to a lone surrogate, so the two never mix.
//
// A name can hold anything a byte can: a newline, an escape sequence that
// recolours or retitles a terminal. Text meant for a terminal or a list
// shows those escaped, and so does CSV (but for tab, CR and LF, which it
// quotes); JSON carries them as they are, in its own escapes.
#include <QString>

namespace trellant {

inline constexpr char16_t kEscapedByteBase = 0xDC00;

enum class Escape {
    BytesOnly, // undecodable bytes as \xNN; everything else kept
    BytesAndControls, // also C0 controls, DEL and C1 controls
    // As BytesAndControls, but tab, CR and LF kept: CSV carries them in a
    // quoted field, and a spreadsheet shows them as the line breaks they are.
    BytesAndControlsButLineBreaks,
};

// `text` with its undecodable bytes as "\xNN" and, unless only bytes are
// asked for, "\n", "\t", "\r", "\xNN" for the other C0 controls and DEL and
// "\u0080".."\u009F" for the C1 controls (not \xNN, which would read like an
// undecodable byte). A lone surrogate that is no byte shows as "\uDxxx".
// A backslash is kept as it is: Windows paths must stay readable.
inline QString EscapedText(const QString &text, Escape what = Escape::BytesAndControls)
{
    static const char hex[] = "0123456789ABCDEF";
    const bool controls = what != Escape::BytesOnly;
    const bool breaks = what == Escape::BytesAndControlsButLineBreaks;
    auto needsEscape = [controls, breaks](char16_t c) {
        if (breaks && (c == u'\t' || c == u'\r' || c == u'\n'))
            return false;
        return (c >= 0xD800 && c <= 0xDFFF) || (controls && (c < 0x20 || (c >= 0x7F && c <= 0x9F)));
    };
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && !needsEscape(text.at(i).unicode()))
        ++i;
    if (i == n)
        return text; // the usual case: nothing to show differently

    QString out = text.left(i);
    out.reserve(n + 16);
    for (; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            out += text.at(i);
            out += text.at(++i);
        } else if (c >= kEscapedByteBase + 0x80 && c <= kEscapedByteBase + 0xFF) {
            const unsigned b = c - kEscapedByteBase;
            out += QLatin1String("\\x") + QLatin1Char(hex[b >> 4]) + QLatin1Char(hex[b & 15]);
        } else if (QChar::isSurrogate(c)) {
            out += QLatin1String("\\u") + QString::number(c, 16).toUpper();
        } else if (!controls || !needsEscape(c)) {
            out += QChar(c);
        } else if (c == u'\n') {
            out += QLatin1String("\\n");
        } else if (c == u'\t') {
            out += QLatin1String("\\t");
        } else if (c == u'\r') {
            out += QLatin1String("\\r");
        } else if (c >= 0x80) {
            out += QLatin1String("\\u00") + QLatin1Char(hex[c >> 4]) + QLatin1Char(hex[c & 15]);
        } else {
            out += QLatin1String("\\x") + QLatin1Char(hex[c >> 4]) + QLatin1Char(hex[c & 15]);
        }
    }
    return out;
}

// What a terminal, a text report or a list item shows.
inline QString DisplayText(const QString &text)
{
    return EscapedText(text, Escape::BytesAndControls);
}

// A CSV cell: as a text report shows it, but tab, CR and LF kept for the
// CSV quoting.
inline QString CsvText(const QString &text)
{
    return EscapedText(text, Escape::BytesAndControlsButLineBreaks);
}

// A path for JSON: readable, control characters left to the JSON escaping.
inline QString ReadableText(const QString &text)
{
    return EscapedText(text, Escape::BytesOnly);
}

} // namespace trellant
