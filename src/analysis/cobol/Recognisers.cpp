// The recognisers of the statement reading. A new one is a .cpp of its own
// with a factory, declared and listed here.
#include "analysis/cobol/Recogniser.h"

namespace trellant {
namespace cobol {

std::unique_ptr<Recogniser> MakeCallStatement(); // CallStatement.cpp
std::unique_ptr<Recogniser> MakeDataValues(); // DataValues.cpp
std::unique_ptr<Recogniser> MakeCommentEntry(); // CommentEntry.cpp
std::unique_ptr<Recogniser> MakeExecSql(); // ExecSql.cpp
std::unique_ptr<Recogniser> MakeExecCics(); // ExecCics.cpp
std::unique_ptr<Recogniser> MakeFileStatements(); // FileStatements.cpp

std::vector<std::unique_ptr<Recogniser>> MakeRecognisers()
{
    std::vector<std::unique_ptr<Recogniser>> all;
    all.push_back(MakeCallStatement());
    all.push_back(MakeDataValues());
    all.push_back(MakeCommentEntry());
    all.push_back(MakeExecSql());
    all.push_back(MakeExecCics());
    all.push_back(MakeFileStatements());
    return all;
}

std::vector<std::string> DeclaredKeywords()
{
    std::vector<std::string> words {std::string(kCopyKeyword)};
    for (const auto &r : MakeRecognisers()) {
        for (const Keyword &k : r->keywords())
            words.emplace_back(k.word);
    }
    return words;
}

} // namespace cobol
} // namespace trellant
