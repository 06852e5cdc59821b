/*
 * Turns CICS resource definition commands into transaction and file records. Each line is split
 * into words and KEY(value) operands, gathered under the current verb across lines. A command has
 * no end mark of its own: the next command word, or finish() after the last line, closes it and
 * decides whether it gives a record.
 */
#include "analysis/jcl/CicsDefinitions.h"

#include <QSet>

#include "analysis/jcl/JclText.h"

namespace trellant::jcl {

namespace {

bool isCommand(const std::string &word)
{
    static const QSet<QByteArray> commands {"DEFINE", "DEF",   "ALTER",   "DELETE",     "ADD",     "APPEND",
                                            "COPY",   "LIST",  "REMOVE",  "SERVICE",    "UPGRADE", "USERDEFINE",
                                            "VERIFY", "CHECK", "EXTRACT", "INITIALIZE", "MIGRATE", "PROCESS",
                                            "SCAN",   "LOCK",  "UNLOCK",  "RENAME",     "INSTALL"};
    return commands.contains(QByteArray::fromStdString(word));
}

} // namespace

void CicsDefinitionsReader::addLine(std::string_view line, qint64 lineNo)
{
    if (!line.empty() && line.front() == '*')
        return;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= line.size())
            break;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '(')
            ++i;
        // The parenthesis must follow the key directly to give it a value; after a blank it starts
        // an operand with an empty key.
        Operand op {text::upper(line.substr(start, std::min<std::size_t>(i - start, kMaxValue))), {}, false, lineNo};
        if (i < line.size() && line[i] == '(') {
            // A value runs to its matching parenthesis, quotes and nested
            // parentheses included; one left open ends with its line.
            const std::size_t valueStart = ++i;
            // In `D(A (B) 'C)')` depth goes 1, 2, 1, the quoted parenthesis is skipped, and the
            // last one brings 0: the value is `A (B) 'C)'`.
            int depth = 1;
            bool quoted = false;
            for (; i < line.size(); ++i) {
                const char c = line[i];
                if (c == '\'')
                    quoted = !quoted;
                else if (!quoted && c == '(')
                    ++depth;
                else if (!quoted && c == ')' && --depth == 0)
                    break;
            }
            op.value = std::string(text::trim(line.substr(valueStart, std::min(i - valueStart, kMaxValue))));
            op.hasValue = true;
            if (i < line.size())
                ++i; // the closing parenthesis
        }
        // A command word with a value, such as COPY(X), is an operand and does not end the
        // command.
        if (!op.hasValue && isCommand(op.key)) {
            endCommand();
            m_verb = op.key;
            continue;
        }
        // Operands before the first command word are dropped, as are those past kMaxOperands.
        if (!m_verb.empty() && m_operands.size() < kMaxOperands)
            m_operands.push_back(std::move(op));
    }
}

void CicsDefinitionsReader::finish()
{
    endCommand();
}

void CicsDefinitionsReader::endCommand()
{
    const bool define = m_verb == "DEFINE" || m_verb == "DEF";
    m_verb.clear();
    // The first operand must name the resource with a value, so `DEFINE GROUP(G) FILE(F)` gives no
    // record.
    if (!define || m_operands.empty() || !m_operands.front().hasValue) {
        m_operands.clear();
        return;
    }
    // Refers into m_operands, which therefore may be cleared only after the record is built.
    const Operand &resource = m_operands.front();
    // The first operand in command order that matches any of the keys wins, whatever the order of
    // the keys; with no match the field is a null string.
    const auto value = [&](std::initializer_list<const char *> keys) {
        for (const Operand &op : m_operands) {
            if (&op == &resource || !op.hasValue)
                continue;
            for (const char *key : keys) {
                if (op.key == key)
                    return text::stored(text::unquoted(op.value));
            }
        }
        return QString();
    };
    if (resource.key == "TRANSACTION" || resource.key == "TRANS") {
        m_out.transactions.push_back(
            {text::stored(resource.value), value({"PROGRAM", "PROG"}), value({"GROUP"}), m_source, resource.line});
    } else if (resource.key == "FILE") {
        m_out.files.push_back(
            {text::stored(resource.value), value({"DSNAME", "DSN"}), value({"GROUP"}), m_source, resource.line});
    }
    m_operands.clear();
}

} // namespace trellant::jcl
