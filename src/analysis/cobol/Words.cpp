/*
 * Byte-wise helpers on words and source text; case folding covers only a to z, so bytes outside
 * ASCII pass unchanged.
 */
#include "analysis/cobol/Words.h"

namespace trellant {
namespace cobol {

using sv = std::string_view;

std::string nameText(sv text)
{
    std::size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ')
        --e;
    std::string out(text.substr(b, e - b));
    for (char &c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    }
    return out;
}

int pseudoDelimiters(sv word)
{
    int n = 0;
    // Resuming two bytes on keeps matches from overlapping: `==:TAG:==` counts 2, `===` counts 1.
    for (std::size_t i = word.find("=="); i != sv::npos; i = word.find("==", i + 2))
        ++n;
    return n;
}

bool containsEndExec(sv text)
{
    for (std::size_t i = 0; i + 8 <= text.size(); ++i) {
        // Setting bit 0x20 folds `E` to `e`, a cheap test before the full comparison.
        if ((text[i] | 0x20) == 'e' && sameWord(text.substr(i, 8), "END-EXEC"))
            return true;
    }
    return false;
}

} // namespace cobol
} // namespace trellant
