#pragma once
// The line pre-filter of the statement reading: which words on a line
// without literals make the line worth reading in full. Built from the
// keywords the recognisers declare (Recogniser.h), never spelt here.
#include <array>
#include <cstdint>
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
    bool mayBegin(char c) const { return m_initials[static_cast<unsigned char>(c)]; }
    Hit at(std::string_view text, std::size_t i) const;

private:
    struct Key {
        std::uint32_t bytes; // the first four letters, lower case, the first the lowest
        std::uint32_t mask;
        bool beforeLiteral;
    };
    std::vector<Key> m_keys;
    std::array<bool, 256> m_initials {};
};

} // namespace cobol
} // namespace trellant
