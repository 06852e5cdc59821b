#pragma once
// Byte helpers the JCL and CICS readers share; any byte sequence is safe.
#include <QString>

#include <string>
#include <string_view>

#include "analysis/Scanner.h"

namespace trellant::jcl::text {

inline char upper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

inline std::string upper(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        c = upper(c);
    return out;
}

inline std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// A name as stored: upper-case, at most `limit` bytes.
inline QString stored(std::string_view s, std::size_t limit = 255)
{
    return NameFromBytes(upper(s.substr(0, limit)));
}

// 'it''s' -> it's; a value not in quotes as it is.
inline std::string unquoted(std::string_view s)
{
    if (s.size() < 2 || s.front() != '\'' || s.back() != '\'')
        return std::string(s);
    std::string out;
    s = s.substr(1, s.size() - 2);
    for (std::size_t i = 0; i < s.size(); ++i) {
        out += s[i];
        if (s[i] == '\'' && i + 1 < s.size() && s[i + 1] == '\'')
            ++i;
    }
    return out;
}

} // namespace trellant::jcl::text
