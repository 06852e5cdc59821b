#pragma once
// The line pre-filter of the statement reading: which words on a line
// without literals make the line worth reading in full. Built from the
// keywords the recognisers declare (Recogniser.h), never spelt here.
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace trellant {
namespace cobol {

class LineFilter {
public:
    enum class Hit : unsigned char {
        None,
        Always, // the line is read in full
        BeforeLiteral, // read in full unless a word follows on the line
    };

    // A keyword the filter looks for. A word counts as it when it begins
    // with its first four letters (or all of a shorter one), in any case:
    // MOVEMENT reads as MOVE, which only reads a line in full, never wrong.
    void add(std::string_view keyword, bool onlyBeforeLiteral);

    // Whether a word beginning with byte c may be a keyword.
    bool mayBegin(char c) const { return m_initials[static_cast<unsigned char>(c) | 0x20]; }
    Hit at(std::string_view text, std::size_t i) const
    {
        // Or-ing 0x20 folds A to Z onto a to z; no other byte lands on a letter.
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

private:
    // Four bytes as a number, the first the lowest, whatever the
    // processor's byte order; bytes past the text read as blanks.
    static std::uint32_t fourBytes(std::string_view text, std::size_t i)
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

    struct Key {
        std::uint32_t bytes; // the first four letters, lower case, the first the lowest
        std::uint32_t mask;
        bool beforeLiteral;
    };
    std::vector<Key> m_keys;
    std::array<bool, 256> m_initials {}; // by the byte or'ed with 0x20
};

} // namespace cobol
} // namespace trellant
