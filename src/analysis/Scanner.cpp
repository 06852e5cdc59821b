#include "analysis/Scanner.h"

#include <QStringDecoder>

#include <array>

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

bool containsNoCase(sv hay, sv upperNeedle)
{
    return findNoCase(hay, upperNeedle) != npos;
}

// Any of the three statement keywords on the line? Each holds a C, so one
// pass over the C's of the line settles most lines without further work.
bool mayHoldStatement(sv line)
{
    static constexpr sv kExec = "EXEC SQL INCLUDE";
    const char *const begin = line.data();
    const char *const end = begin + line.size();
    for (const char *p = bytescan::findLetter(begin, end, 'C'); p < end; p = bytescan::findLetter(p + 1, end, 'C')) {
        const std::size_t i = std::size_t(p - begin);
        if (line.size() - i >= 5) {
            const sv five = line.substr(i, 5);
            if (findNoCase(five, "COPY ") == 0 || findNoCase(five, "CALL ") == 0)
                return true;
        }
        if (i >= 3 && line.size() - (i - 3) >= kExec.size() && findNoCase(line.substr(i - 3, kExec.size()), kExec) == 0)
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
    for (sv word : kSkipWords) {
        if (containsNoCase(line, word))
            return;
    }

    std::string upper(line);
    for (char &c : upper)
        c = static_cast<char>(upperByte(static_cast<unsigned char>(c)));
    const sv u(upper);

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
