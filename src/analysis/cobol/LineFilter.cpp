#include "analysis/cobol/LineFilter.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace trellant {
namespace cobol {

namespace {

// Four bytes as a number, the first the lowest, whatever the processor's
// byte order; bytes past the text read as blanks.
inline std::uint32_t fourBytes(std::string_view text, std::size_t i)
{
    if (i + 4 <= text.size()) {
        std::uint32_t v;
        std::memcpy(&v, text.data() + i, 4);
        return qFromLittleEndian(v);
    }
    unsigned char b[4] = {' ', ' ', ' ', ' '};
    std::memcpy(b, text.data() + i, std::min<std::size_t>(4, text.size() - i));
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

} // namespace

void LineFilter::add(std::string_view keyword, bool onlyBeforeLiteral)
{
    if (keyword.empty())
        return;
    // Or-ing 0x20 folds A to Z onto a to z; no other byte lands on a letter.
    const std::size_t n = std::min<std::size_t>(keyword.size(), 4);
    Key key {0, 0, onlyBeforeLiteral};
    for (std::size_t k = 0; k < n; ++k) {
        key.bytes |= std::uint32_t(static_cast<unsigned char>(keyword[k]) | 0x20) << (8 * k);
        key.mask |= std::uint32_t(0xFF) << (8 * k);
    }
    const unsigned char first = static_cast<unsigned char>(keyword[0]);
    m_initials[first] = true;
    if ((first | 0x20) >= 'a' && (first | 0x20) <= 'z')
        m_initials[first ^ 0x20] = true;
    for (Key &k : m_keys) {
        if (k.bytes == key.bytes && k.mask == key.mask) {
            k.beforeLiteral = k.beforeLiteral && onlyBeforeLiteral; // the stricter wins
            return;
        }
    }
    m_keys.push_back(key);
}

LineFilter::Hit LineFilter::at(std::string_view text, std::size_t i) const
{
    const std::uint32_t w = fourBytes(text, i) | 0x20202020;
    Hit hit = Hit::None;
    for (const Key &k : m_keys) {
        if ((w & k.mask) == k.bytes) {
            if (!k.beforeLiteral)
                return Hit::Always;
            hit = Hit::BeforeLiteral;
        }
    }
    return hit;
}

} // namespace cobol
} // namespace trellant
