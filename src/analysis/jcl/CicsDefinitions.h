#pragma once
#include <QString>

#include <string>
#include <string_view>
#include <vector>

#include "analysis/jcl/EstateRows.h"

namespace trellant::jcl {

// Reads CICS resource definitions in the input language of the CSD
// utility, as a *.csd file or a job's input to DFHCSDUP holds them: a
// command (DEFINE, ALTER, DELETE, ...) and its KEYWORD(value) operands in
// any order over any number of lines, `*` in column 1 a comment. DEFINE
// TRANSACTION gives a row of `transactions`, DEFINE FILE one of
// `cicsfiles`; the other resources are passed over.
class CicsDefinitionsReader {
public:
    CicsDefinitionsReader(EstateRows &out, QString source) : m_out(out), m_source(std::move(source)) { }
    ~CicsDefinitionsReader() { finish(); }
    CicsDefinitionsReader(const CicsDefinitionsReader &) = delete;
    CicsDefinitionsReader &operator=(const CicsDefinitionsReader &) = delete;

    void addLine(std::string_view line, qint64 lineNo);
    // Writes the rows of the last command; addLine may not follow.
    void finish();

    // A command keeps at most this many operands, each value at most
    // kMaxValue bytes: enough for any real definition, and bounded on any
    // input.
    static constexpr std::size_t kMaxOperands = 512;
    static constexpr std::size_t kMaxValue = 1024;

private:
    struct Operand {
        std::string key; // upper-case
        std::string value;
        bool hasValue;
        qint64 line;
    };
    void endCommand();

    EstateRows &m_out;
    QString m_source;
    std::string m_verb; // of the command being read; empty: none yet
    std::vector<Operand> m_operands;
};

} // namespace trellant::jcl
