#include "analysis/Scanner.h"

#include <QStringDecoder>

#include <array>
#include <cstdint>
#include <cstring>

#include "common/ByteScan.h"

namespace trellant {
namespace {

using sv = std::string_view;
constexpr auto npos = sv::npos;

constexpr unsigned char upperByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

// Case-insensitive search of an upper-case needle; only a to z fold.
std::size_t findNoCase(sv hay, sv upperNeedle)
{
    const std::size_t m = upperNeedle.size();
    if (m == 0 || hay.size() < m)
        return m == 0 ? 0 : npos;
    const unsigned char first = static_cast<unsigned char>(upperNeedle[0]);
    for (std::size_t i = 0, last = hay.size() - m; i <= last; ++i) {
        if (upperByte(static_cast<unsigned char>(hay[i])) != first)
            continue;
        std::size_t k = 1;
        while (k < m && upperByte(static_cast<unsigned char>(hay[i + k])) == static_cast<unsigned char>(upperNeedle[k]))
            ++k;
        if (k == m)
            return i;
    }
    return npos;
}

// Four bytes as one number, as they lie in memory.
inline std::uint32_t wordAt(const char *p)
{
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The same with the letters folded to lower case: a letter differs from its
// other case by the 0x20 bit alone, and no other byte becomes a letter that
// way, so a compare with a lower-case word matches either case of each of
// its letters, as findNoCase does.
inline std::uint32_t foldedWordAt(const char *p)
{
    return wordAt(p) | 0x20202020U;
}

// Any of the three statement keywords on the line? Each holds a C, so one
// pass over the C's of the line settles most lines without further work.
bool mayHoldStatement(sv line)
{
    static constexpr sv kExec = "EXEC SQL INCLUDE";
    static const std::uint32_t copy = wordAt("copy"), call = wordAt("call"), exec = wordAt("exec");
    const char *const begin = line.data();
    const char *const end = begin + line.size();
    const auto holdsKeyword = [&](const char *p) {
        if (end - p >= 5 && p[4] == ' ') {
            const std::uint32_t w = foldedWordAt(p);
            if (w == copy || w == call)
                return true;
        }
        return p - begin >= 3 && std::size_t(end - (p - 3)) >= kExec.size() && foldedWordAt(p - 3) == exec &&
               findNoCase(sv(p - 3, kExec.size()), kExec) == 0;
    };
    // The C's of each 16 bytes at once. The bytes left after the last whole
    // block are the end of a block that ends with the line, less the bytes
    // already looked at; only a line shorter than 16 is read byte by byte.
    const char *block = begin;
    for (; end - block >= 16; block += 16) {
        for (unsigned mask = bytescan::letterMask16(block, 'C'); mask; mask &= mask - 1) {
            if (holdsKeyword(block + bytescan::lowestBit(mask)))
                return true;
        }
    }
    if (block == end)
        return false;
    if (block != begin) {
        const char *last = end - 16;
        const unsigned seen = (1u << unsigned(block - last)) - 1;
        for (unsigned mask = bytescan::letterMask16(last, 'C') & ~seen; mask; mask &= mask - 1) {
            if (holdsKeyword(last + bytescan::lowestBit(mask)))
                return true;
        }
        return false;
    }
    for (const char *p = block; p < end; ++p) {
        if ((static_cast<unsigned char>(*p) | 0x20) == 'c' && holdsKeyword(p))
            return true;
    }
    return false;
}

// 1-based positions, as the rules are written; 0 means absent.
std::ptrdiff_t pos(sv upperLine, sv needle)
{
    const std::size_t i = upperLine.find(needle);
    return i == npos ? 0 : std::ptrdiff_t(i) + 1;
}

std::ptrdiff_t lastPos(sv upperLine, char c)
{
    const std::size_t i = upperLine.rfind(c);
    return i == npos ? 0 : std::ptrdiff_t(i) + 1;
}

// take(text, start, count): start below 1 counts as 1, a count past the end
// is cut at the last byte, a count below 1 gives the empty text.
sv take(sv text, std::ptrdiff_t start, std::ptrdiff_t count)
{
    if (start < 1)
        start = 1;
    const std::ptrdiff_t len = std::ptrdiff_t(text.size());
    if (start > len)
        return {};
    if (count > len - start + 1)
        count = len - start + 1;
    if (count < 1)
        return {};
    return text.substr(std::size_t(start - 1), std::size_t(count));
}

sv trim(sv s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) < 33)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) < 33)
        --e;
    return s.substr(b, e - b);
}

// The name between start and end, or nothing when only blanks stand there.
bool extractName(sv upperLine, std::ptrdiff_t start, std::ptrdiff_t end, std::string &name)
{
    const sv raw = trim(take(upperLine, start, end - start));
    if (raw.empty())
        return false;
    name.assign(raw);
    if (name[0] == '\'' || name[0] == '"') {
        name.pop_back();
        if (!name.empty())
            name.erase(0, 1);
    }
    return true;
}

constexpr std::array<sv, 8> kSkipWords {"$INIT", "D$", "PADS$", "-CALL", "PCALL", "MOVE", "DISPLAY", "CHECKREADYTRACE"};

} // namespace

void ScanLine(sv line, std::vector<LineRef> &out)
{
    if (line.size() < 7 || line[6] == '*')
        return;
    if (!mayHoldStatement(line))
        return; // no keyword: nothing can be written, whatever else the line holds

    // Folded once (a to z alone, as findNoCase folds), the line is searched
    // for the skip words as for the rest.
    std::string upper(line);
    for (char &c : upper)
        c = static_cast<char>(upperByte(static_cast<unsigned char>(c)));
    const sv u(upper);
    for (sv word : kSkipWords) {
        if (u.find(word) != npos)
            return;
    }

    std::string name;
    if (u.find("EXEC SQL INCLUDE") != npos) {
        const std::ptrdiff_t start = pos(u, "EXEC SQL INCLUDE") + 16;
        const std::ptrdiff_t end = pos(u, "END-EXEC");
        if (extractName(u, start, end, name))
            out.push_back({LineRef::ExecSql, name});
    }
    if (u.find("COPY ") != npos) {
        const std::ptrdiff_t start = pos(u, "COPY ") + 4;
        std::ptrdiff_t end;
        if (u.find("REPLACING") != npos)
            end = pos(u, "REPLACING");
        else if (u.find(" IN ") != npos)
            end = pos(u, " IN ");
        else
            end = lastPos(u, '.');
        if (end == 0)
            end = 72; // no delimiter: the name ends with column 71
        if (extractName(u, start, end, name))
            out.push_back({LineRef::Copy, name});
    }
    if (u.find("CALL ") != npos) {
        const std::ptrdiff_t start = pos(u, "CALL ") + 4;
        std::ptrdiff_t end;
        if (u.find("USING") != npos) {
            end = pos(u, "USING");
        } else if (u.find('.') != npos) {
            end = pos(u, ".");
        } else {
            std::ptrdiff_t q = lastPos(u, '\'');
            if (q == 0)
                q = lastPos(u, '"');
            end = q + 1;
        }
        if (extractName(u, start, end, name))
            out.push_back({LineRef::Call, name, name.size() > kMaxSubroutineName});
    }
}

QString NameFromBytes(sv bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString s = utf8.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (utf8.hasError())
        s = QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    // PostgreSQL refuses a NUL in any text, and SQLite's readers stop at
    // one: stored as U+FFFD, the name reads the same on every backend.
    if (bytes.find('\0') != sv::npos)
        s.replace(QChar(u'\0'), QChar(kNulInName));
    return s;
}

} // namespace trellant
