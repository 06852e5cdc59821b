#include "analysis/cobol/Words.h"

namespace trellant {
namespace cobol {

using sv = std::string_view;

int levelNumber(sv word)
{
    if (word.empty() || word.size() > 2)
        return 0;
    int n = 0;
    for (char c : word) {
        if (c < '0' || c > '9')
            return 0;
        n = n * 10 + (c - '0');
    }
    return (n >= 1 && n <= 49) || n == 66 || n == 77 || n == 88 ? n : 0;
}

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
    for (std::size_t i = word.find("=="); i != sv::npos; i = word.find("==", i + 2))
        ++n;
    return n;
}

bool sameWord(sv text, sv upperWord)
{
    if (text.size() != upperWord.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
        if (c != upperWord[i])
            return false;
    }
    return true;
}

bool containsEndExec(sv text)
{
    for (std::size_t i = 0; i + 8 <= text.size(); ++i) {
        if ((text[i] | 0x20) == 'e' && sameWord(text.substr(i, 8), "END-EXEC"))
            return true;
    }
    return false;
}

} // namespace cobol
} // namespace trellant
