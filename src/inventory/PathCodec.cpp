#include "inventory/PathCodec.h"

#include <QFileInfo>

#include "common/DisplayText.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace trellant {

QString DecodePath(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *const end = p + bytes.size();
    const auto *ascii = p;
    while (ascii < end && *ascii < 0x80)
        ++ascii;
    if (ascii == end)
        return QString::fromLatin1(bytes); // most names: nothing to decide
    QString out = QString::fromLatin1(QByteArrayView(p, ascii));
    out.reserve(bytes.size());
    p = ascii;
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            out += QChar(char16_t(c));
            ++p;
            continue;
        }
        int len = 0;
        char32_t cp = 0;
        char32_t least = 0;
        if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F, least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F, least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07, least = 0x10000;
        }
        bool valid = len > 0 && end - p >= len;
        for (int k = 1; valid && k < len; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                valid = false;
            else
                cp = (cp << 6) | (p[k] & 0x3F);
        }
        // Overlong forms, encoded surrogates and code points past U+10FFFF
        // are not UTF-8 either.
        if (valid && (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            valid = false;
        if (!valid) {
            out += QChar(char16_t(kEscapedByteBase + c));
            ++p;
            continue;
        }
        if (QChar::requiresSurrogates(cp)) {
            out += QChar(QChar::highSurrogate(cp));
            out += QChar(QChar::lowSurrogate(cp));
        } else {
            out += QChar(char16_t(cp));
        }
        p += len;
    }
    return out;
}

QByteArray EncodePath(QStringView path)
{
    QByteArray out;
    out.reserve(path.size() + 8);
    const qsizetype n = path.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = path.at(i).unicode();
        if (c < 0x80) {
            out += char(c);
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && path.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), path.at(++i).unicode());
        } else if (c >= kEscapedByteBase + 0x80 && c <= kEscapedByteBase + 0xFF) {
            out += char(c - kEscapedByteBase);
            continue;
        } else if (QChar::isSurrogate(c)) {
            c = QChar::ReplacementCharacter;
        }
        if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
        }
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

bool HasUndecodableBytes(QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c >= kEscapedByteBase + 0x80 && c <= kEscapedByteBase + 0xFF)
            return true;
    }
    return false;
}

QString StoredName(const QString &decoded)
{
    if (!HasUndecodableBytes(decoded))
        return decoded;
    // A part cut from a decoded name is decoded again: its bytes may read
    // differently on their own.
    const QByteArray bytes = EncodePath(decoded);
    const QString again = DecodePath(bytes);
    return HasUndecodableBytes(again) ? QString::fromLatin1(bytes) : again;
}

bool PathIsDirectory(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat st;
    return ::stat(EncodePath(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
#else
    return QFileInfo(path).isDir();
#endif
}

} // namespace trellant
