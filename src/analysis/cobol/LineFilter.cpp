#include "analysis/cobol/LineFilter.h"

#include <algorithm>

namespace trellant {
namespace cobol {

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
    m_initials[static_cast<unsigned char>(keyword[0]) | 0x20] = true;
    for (Key &k : m_keys) {
        if (k.bytes == key.bytes && k.mask == key.mask) {
            k.beforeLiteral = k.beforeLiteral && onlyBeforeLiteral; // the stricter wins
            return;
        }
    }
    m_keys.push_back(key);
}

} // namespace cobol
} // namespace trellant
