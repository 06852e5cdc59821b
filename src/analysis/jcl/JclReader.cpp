#include "analysis/jcl/JclReader.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "analysis/jcl/CicsDefinitions.h"
#include "analysis/jcl/JclText.h"

namespace trellant::jcl {

using namespace text;

namespace detail {

// One operand of a statement: KEY=value, or a positional one (empty key).
struct Param {
    std::string key; // upper-case; DSNAME is stored as DSN
    std::string value;
    QString source;
    qint64 line = 0;
};

struct DataLine {
    std::string text;
    qint64 line;
};

// One logical statement, its continuations joined, and the in-stream data
// that follows a DD * or DD DATA.
struct Statement {
    std::string name, op;
    std::string dd; // a DD's name, or the name of the DD it continues (a concatenation)
    std::vector<Param> params;
    QString source;
    qint64 line = 0;
    bool instream = false;
    bool symbolsInData = false; // SYMBOLS= on the DD: the data's symbols are replaced
    std::vector<DataLine> data;

    const Param *find(std::string_view key) const
    {
        for (const Param &p : params) {
            if (p.key == key)
                return &p;
        }
        return nullptr;
    }
    const Param *firstPositional() const
    {
        return !params.empty() && params.front().key.empty() ? &params.front() : nullptr;
    }
    bool hasPositional(std::string_view value) const
    {
        return std::any_of(params.begin(), params.end(),
                           [&](const Param &p) { return p.key.empty() && upper(p.value) == value; });
    }
};

// The symbols of one level (the job's SET, or a procedure's PROC defaults
// and the EXEC's values), looked up through the levels above it.
struct Context {
    const Context *parent = nullptr;
    std::map<std::string, std::string> symbols;
    int depth = 0;
    std::string jobStep, procStep, proc;
    std::vector<std::string> chain; // the procedures from the outermost in

    const std::string *lookup(const std::string &name) const
    {
        for (const Context *c = this; c; c = c->parent) {
            const auto it = c->symbols.find(name);
            if (it != c->symbols.end())
                return &it->second;
        }
        return nullptr;
    }
};

// Joins the lines of JCL into logical statements: `//*` comments, `/*`
// delimiters, columns 1 to 71, continuation after a trailing comma or in
// an open quote, in-stream data up to its delimiter.
class StatementAssembler {
public:
    using Emit = std::function<void(Statement &&)>;
    StatementAssembler(QString source, EstateRows &out, Emit onStatement)
        : m_source(std::move(source)), m_out(out), m_emit(std::move(onStatement))
    {
    }

    void addLine(std::string_view raw, qint64 no)
    {
        if (m_data != Data::None) {
            bool end = false, consumed = false;
            if (!m_dlm.empty()) {
                end = consumed = raw.substr(0, m_dlm.size()) == m_dlm;
            } else if (raw.substr(0, 2) == "/*") {
                end = consumed = true;
            } else if (m_data == Data::Star && raw.substr(0, 2) == "//") {
                end = true;
            }
            if (!end) {
                keepData(raw.substr(0, 80), no);
                return;
            }
            emitPending();
            if (consumed)
                return;
        }
        const std::string_view line = raw.substr(0, 71);
        if (line.substr(0, 3) == "//*")
            return;
        if (line.substr(0, 2) != "//") {
            // A delimiter, or data no DD asked for: either ends a statement
            // still waiting for its continuation.
            if (m_open)
                endStatement();
            return;
        }
        if (m_open) {
            if (m_inQuote) {
                // A quoted value goes on in column 16 of the next line.
                appendOperands(line.size() > 15 ? line.substr(15) : std::string_view(), no);
                return;
            }
            if (line.size() <= 2 || line[2] == ' ') {
                std::string_view rest = line.substr(2);
                while (!rest.empty() && rest.front() == ' ')
                    rest.remove_prefix(1);
                appendOperands(rest, no);
                return;
            }
            endStatement(); // a named statement where a continuation was due
        }
        startStatement(line, no);
    }

    void finish()
    {
        if (m_open)
            endStatement();
        if (m_data != Data::None)
            emitPending();
    }

private:
    enum class Data { None, Star, Data };

    void startStatement(std::string_view line, qint64 no)
    {
        m_cur = Statement {};
        m_cur.source = m_source;
        m_cur.line = no;
        m_operands.clear();
        m_marks.clear();
        m_cut = false;
        m_inQuote = false;
        m_open = true;
        std::size_t i = 2;
        const auto word = [&] {
            const std::size_t start = i;
            while (i < line.size() && line[i] != ' ')
                ++i;
            return upper(line.substr(start, std::min<std::size_t>(i - start, 255)));
        };
        if (i < line.size() && line[i] != ' ')
            m_cur.name = word();
        while (i < line.size() && line[i] == ' ')
            ++i;
        m_cur.op = word();
        while (i < line.size() && line[i] == ' ')
            ++i;
        if (m_cur.op.empty()) {
            endStatement(); // the null statement: the end of the job
            return;
        }
        appendOperands(line.substr(i), no);
    }

    void appendOperands(std::string_view text, qint64 no)
    {
        // The operands end at the first blank outside quotes; a comment
        // may follow.
        std::size_t i = 0;
        for (; i < text.size(); ++i) {
            if (text[i] == '\'')
                m_inQuote = !m_inQuote;
            else if (text[i] == ' ' && !m_inQuote)
                break;
        }
        std::string_view piece = text.substr(0, i);
        const bool more = !piece.empty() && piece.back() == ',' && !m_inQuote;
        if (m_operands.size() + piece.size() > JclReader::kMaxStatement) {
            if (!m_cut)
                m_out.problem(m_source, no,
                              QStringLiteral("a statement longer than %1 bytes; the rest of it is not read")
                                  .arg(JclReader::kMaxStatement));
            m_cut = true;
            piece = piece.substr(0, JclReader::kMaxStatement - m_operands.size());
        }
        if (!piece.empty()) {
            m_marks.push_back({m_operands.size(), no});
            m_operands.append(piece);
        }
        if (!(more || (m_inQuote && i == text.size() && !text.empty())))
            endStatement();
    }

    qint64 lineAt(std::size_t offset) const
    {
        // The marks are in offset order: the last one at or before the
        // offset, found by halving (a statement of thousands of lines has
        // as many marks, and a parameter for every few bytes).
        const auto after = std::upper_bound(m_marks.begin(), m_marks.end(), offset,
                                            [](std::size_t o, const auto &mark) { return o < mark.first; });
        return after == m_marks.begin() ? m_cur.line : std::prev(after)->second;
    }

    void addParam(std::size_t from, std::size_t to)
    {
        const std::string_view piece = std::string_view(m_operands).substr(from, to - from);
        Param p;
        p.source = m_source;
        p.line = lineAt(from);
        std::size_t eq = 0;
        while (eq < piece.size() && piece[eq] != '=' && piece[eq] != '(' && piece[eq] != '\'')
            ++eq;
        if (eq < piece.size() && piece[eq] == '=') {
            p.key = upper(piece.substr(0, eq));
            p.value = std::string(piece.substr(eq + 1));
            if (p.key == "DSNAME")
                p.key = "DSN";
        } else {
            p.value = std::string(piece);
        }
        m_cur.params.push_back(std::move(p));
    }

    void endStatement()
    {
        m_open = false;
        m_inQuote = false;
        if (!m_operands.empty()) {
            int depth = 0;
            bool quoted = false;
            std::size_t from = 0;
            for (std::size_t i = 0; i < m_operands.size(); ++i) {
                const char c = m_operands[i];
                if (c == '\'')
                    quoted = !quoted;
                else if (quoted)
                    continue;
                else if (c == '(')
                    ++depth;
                else if (c == ')')
                    depth = std::max(0, depth - 1);
                else if (c == ',' && depth == 0) {
                    addParam(from, i);
                    from = i + 1;
                }
            }
            if (from < m_operands.size())
                addParam(from, m_operands.size());
        }
        if (m_cur.op == "DD" && (m_cur.hasPositional("*") || m_cur.hasPositional("DATA"))) {
            m_cur.instream = true;
            m_data = m_cur.hasPositional("*") ? Data::Star : Data::Data;
            m_dlm.clear();
            if (const Param *dlm = m_cur.find("DLM"))
                m_dlm = unquoted(dlm->value).substr(0, 2);
            if (const Param *symbols = m_cur.find("SYMBOLS"))
                m_cur.symbolsInData = upper(unquoted(symbols->value)) != "NO";
            m_dataBytes = 0;
            m_dataCut = false;
            m_pending = std::move(m_cur);
            return;
        }
        m_emit(std::move(m_cur));
    }

    void keepData(std::string_view line, qint64 no)
    {
        if (m_dataBytes + line.size() > JclReader::kMaxStepData) {
            if (!m_dataCut)
                m_out.problem(m_source, no,
                              QStringLiteral("in-stream data longer than %1 bytes; the rest of it is not read")
                                  .arg(JclReader::kMaxStepData));
            m_dataCut = true;
            return;
        }
        m_dataBytes += line.size() + sizeof(DataLine);
        m_pending.data.push_back({std::string(line), no});
    }

    void emitPending()
    {
        m_data = Data::None;
        m_emit(std::move(m_pending));
    }

    QString m_source;
    EstateRows &m_out;
    Emit m_emit;
    bool m_open = false; // a statement waits for its continuation
    bool m_inQuote = false;
    bool m_cut = false;
    Statement m_cur;
    std::string m_operands;
    std::vector<std::pair<std::size_t, qint64>> m_marks; // operand offset -> its line
    Data m_data = Data::None;
    std::string m_dlm;
    Statement m_pending; // the DD whose in-stream data is being read
    std::size_t m_dataBytes = 0;
    bool m_dataCut = false;
};

} // namespace detail

using detail::Context;
using detail::Param;
using detail::Statement;

namespace {

bool isNational(char c)
{
    return c == '@' || c == '#' || c == '$';
}
bool isAlpha(char c)
{
    c = upper(c);
    return (c >= 'A' && c <= 'Z') || isNational(c);
}
bool isNameChar(char c)
{
    return isAlpha(c) || (c >= '0' && c <= '9');
}

// The EXEC keywords that are the step's own, not symbols of its procedure.
bool isExecKeyword(const std::string &key)
{
    static const char *const keywords[] = {"PGM",  "PROC",  "PARM",     "PARMDD", "COND",     "REGION",
                                           "TIME", "ACCT",  "ADDRSPC",  "DPRTY",  "DYNAMNBR", "PERFORM",
                                           "RD",   "CCSID", "MEMLIMIT", "TVSMSG", "TVSAMCOM", "REGIONX"};
    return key.find('.') != std::string::npos ||
           std::any_of(std::begin(keywords), std::end(keywords), [&](const char *k) { return key == k; });
}

// The member a data set name names: LIB(MEMBER); a generation (+1) is none.
std::string memberOf(std::string_view written)
{
    const std::string whole = unquoted(trim(written));
    const std::string_view dsn = trim(whole);
    const std::size_t open = dsn.rfind('(');
    if (open == std::string_view::npos || dsn.back() != ')')
        return {};
    const std::string_view member = trim(dsn.substr(open + 1, dsn.size() - open - 2));
    if (member.empty() || member.size() > 8 || !isAlpha(member.front()) ||
        !std::all_of(member.begin(), member.end(), isNameChar))
        return {};
    return upper(member);
}

// The first subparameter of DISP=(...); NEW when there is none.
std::string firstDisp(const Param *disp)
{
    if (!disp)
        return "NEW";
    std::string_view v = trim(disp->value);
    if (!v.empty() && v.front() == '(')
        v.remove_prefix(1);
    const std::size_t end = v.find_first_of(",)");
    v = trim(v.substr(0, end));
    return v.empty() ? std::string("NEW") : upper(v.substr(0, 8));
}

// A DD of a procedure step as the job's override of it leaves it: an
// in-stream override replaces it whole, otherwise parameter by parameter
// (a positional one, DUMMY, replaces the positional ones).
void mergeDd(Statement &orig, const Statement &over)
{
    if (over.instream) {
        Statement n = over;
        n.name = orig.name;
        n.dd = orig.dd;
        orig = std::move(n);
        return;
    }
    if (std::any_of(over.params.begin(), over.params.end(), [](const Param &p) { return p.key.empty(); }))
        orig.params.erase(
            std::remove_if(orig.params.begin(), orig.params.end(), [](const Param &q) { return q.key.empty(); }),
            orig.params.end());
    // Each keyword found by its name once, not by going through them all:
    // a statement may hold a hundred thousand of them.
    std::unordered_map<std::string, std::size_t> keyAt;
    for (std::size_t i = 0; i < orig.params.size(); ++i) {
        if (!orig.params[i].key.empty())
            keyAt.emplace(orig.params[i].key, i);
    }
    for (const Param &p : over.params) {
        const auto it = p.key.empty() ? keyAt.end() : keyAt.find(p.key);
        if (it != keyAt.end()) {
            orig.params[it->second] = p;
            continue;
        }
        if (!p.key.empty())
            keyAt.emplace(p.key, orig.params.size());
        orig.params.push_back(p);
    }
    if (over.find("DSN")) {
        // A data set in place of in-stream data.
        orig.instream = false;
        orig.data.clear();
        orig.params.erase(std::remove_if(orig.params.begin(), orig.params.end(),
                                         [](const Param &q) {
                                             return q.key.empty() && (q.value == "*" || upper(q.value) == "DATA");
                                         }),
                          orig.params.end());
    }
}

// Applies the overrides of a procedure's step (`//STEP.DD DD` for the step
// named, an unqualified DD for the procedure's last step), in their order;
// an unnamed DD after one of them is its next concatenation member.
void applyOverrides(std::vector<Statement> &dds, const std::vector<const Statement *> &overrides)
{
    std::size_t last = std::string::npos;
    for (const Statement *override : overrides) {
        const Statement &o = *override;
        const std::size_t dot = o.dd.find('.');
        const std::string dd = dot == std::string::npos ? o.dd : o.dd.substr(dot + 1);
        if (o.name.empty() && last != std::string::npos) {
            if (last + 1 < dds.size() && dds[last + 1].name.empty() && dds[last + 1].dd == dd) {
                mergeDd(dds[++last], o);
            } else {
                Statement n = o;
                n.dd = dd;
                dds.insert(dds.begin() + qsizetype(++last), std::move(n));
            }
            continue;
        }
        const auto it =
            std::find_if(dds.begin(), dds.end(), [&](const Statement &s) { return !s.name.empty() && s.dd == dd; });
        if (it != dds.end()) {
            mergeDd(*it, o);
            last = std::size_t(it - dds.begin());
        } else {
            Statement n = o;
            n.name = n.dd = dd;
            dds.push_back(std::move(n));
            last = dds.size() - 1;
        }
    }
}

// Reads TSO commands (a trailing - or + continues one) for RUN
// PROGRAM(X) or RUN PROG(X).
class TsoCommands {
public:
    static constexpr std::size_t kMaxCommand = std::size_t(64) << 10;
    explicit TsoCommands(std::function<void(std::string_view, const QString &, qint64)> onProgram)
        : m_onProgram(std::move(onProgram))
    {
    }
    void addLine(std::string_view line, qint64 no, const QString &source)
    {
        line = trim(line.substr(0, 72));
        const bool more = !line.empty() && (line.back() == '-' || line.back() == '+');
        if (more)
            line.remove_suffix(1);
        if (m_command.empty())
            m_source = source;
        if (m_command.size() + line.size() < kMaxCommand) {
            m_marks.push_back({m_command.size(), no});
            m_command.append(upper(line));
            m_command += ' ';
        }
        if (!more)
            finish();
    }
    void finish()
    {
        std::string_view c = trim(m_command);
        if (c.substr(0, 4) == "RUN " || c.substr(0, 4) == "RUN(") {
            const std::size_t base = std::size_t(c.data() - m_command.data());
            for (std::string_view key : {std::string_view("PROGRAM("), std::string_view("PROG(")}) {
                std::size_t at = c.find(key);
                while (at != std::string_view::npos && at > 0 && c[at - 1] != ' ')
                    at = c.find(key, at + 1);
                if (at == std::string_view::npos)
                    continue;
                const std::size_t start = at + key.size();
                const std::size_t end = c.find(')', start);
                const std::string name =
                    unquoted(trim(c.substr(start, end == std::string_view::npos ? c.npos : end - start)));
                if (!name.empty()) {
                    qint64 line = 0;
                    for (const auto &mark : m_marks) {
                        if (mark.first <= base + start)
                            line = mark.second;
                    }
                    m_onProgram(name, m_source, line);
                }
                break;
            }
        }
        m_command.clear();
        m_marks.clear();
    }

private:
    std::function<void(std::string_view, const QString &, qint64)> m_onProgram;
    std::string m_command;
    std::vector<std::pair<std::size_t, qint64>> m_marks;
    QString m_source;
};

} // namespace

JclReader::JclReader(QString path, QString member, MemberLookup procedures, MemberLookup controlCards)
    : m_path(std::move(path)),
      m_member(std::move(member)),
      m_procedures(std::move(procedures)),
      m_controlCards(std::move(controlCards)),
      m_job(std::make_unique<Context>())
{
    m_assembler = std::make_unique<detail::StatementAssembler>(m_path, m_out,
                                                               [this](Statement &&s) { onStatement(std::move(s)); });
}

JclReader::~JclReader() = default;

void JclReader::addLine(std::string_view line)
{
    ++m_lines;
    m_budget += kExpansionPerLine;
    m_assembler->addLine(line, m_lines);
}

EstateRows JclReader::finish()
{
    if (!m_finished) {
        m_finished = true;
        m_assembler->finish();
        if (m_collecting) {
            // An in-stream procedure without its PEND runs nothing.
            m_out.problem(m_path, m_lines,
                          QStringLiteral("the in-stream procedure %1 has no PEND").arg(stored(m_collecting->first)));
            m_collecting.reset();
        }
        flushStep();
    }
    return std::move(m_out);
}

void JclReader::onStatement(Statement &&s)
{
    if (m_collecting) {
        if (s.op == "PEND") {
            m_instream[m_collecting->first] =
                std::make_shared<const std::vector<Statement>>(std::move(m_collecting->second));
            m_collecting.reset();
        } else {
            m_collecting->second.push_back(std::move(s));
        }
        return;
    }
    if (s.op == "JOB") {
        flushStep();
        if (m_out.job.isEmpty())
            m_out.job = stored(s.name, 8);
    } else if (s.op == "PROC") {
        flushStep();
        std::string name = s.name;
        m_collecting = std::make_unique<std::pair<std::string, std::vector<Statement>>>();
        m_collecting->first = std::move(name);
        m_collecting->second.push_back(std::move(s));
    } else if (s.op == "SET") {
        flushStep();
        for (const Param &p : s.params) {
            if (p.key.empty())
                continue;
            std::string value = unquoted(resolve(p.value, *m_job, p.source, p.line, true));
            if (value.size() > kMaxSymbol) {
                m_out.problem(p.source, p.line,
                              QStringLiteral("the value of %1 is longer than %2 bytes; it is cut there")
                                  .arg(stored(p.key), QString::number(kMaxSymbol)));
                value.resize(kMaxSymbol);
            }
            m_job->symbols[p.key] = std::move(value);
        }
    } else if (s.op == "EXEC") {
        flushStep();
        m_step = std::make_unique<Statement>(std::move(s));
        m_stepDds.clear();
    } else if (s.op == "DD") {
        if (m_step) {
            s.dd = !s.name.empty() ? s.name : m_stepDds.empty() ? std::string() : m_stepDds.back().dd;
            m_stepDds.push_back(std::move(s));
        } else {
            jobLevelDd(s);
        }
    } else if (s.op.empty()) {
        flushStep();
    }
}

void JclReader::jobLevelDd(Statement &s)
{
    s.dd = s.name.empty() ? m_lastJobDd : s.name;
    m_lastJobDd = s.dd;
    if (s.dd != "JOBLIB" && s.dd != "JOBCAT")
        return;
    resolveAll(s, *m_job);
    Context top;
    datasetRows({s}, top);
}

void JclReader::flushStep()
{
    if (!m_step)
        return;
    Statement exec = std::move(*m_step);
    m_step.reset();
    std::vector<Statement> dds = std::move(m_stepDds);
    m_stepDds.clear();
    m_job->jobStep = exec.name;
    resolveAll(exec, *m_job);
    for (Statement &dd : dds)
        resolveAll(dd, *m_job);
    runStep(exec, std::move(dds), *m_job);
}

std::string JclReader::resolve(std::string_view v, const Context &ctx, const QString &source, qint64 line, bool report,
                               bool inData)
{
    if (v.find('&') == std::string_view::npos)
        return std::string(v);
    // Each value comes out at most a fixed multiple of what was written,
    // so that symbols built of symbols cannot grow without bound.
    const std::size_t limit = std::min(kMaxStatement, 256 + 8 * v.size());
    std::string out;
    bool quoted = false;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const char c = v[i];
        if (c == '\'' && !inData)
            quoted = !quoted;
        if (c != '&' || quoted) {
            out += c;
        } else if (i + 1 < v.size() && v[i + 1] == '&') {
            out += "&&"; // a temporary data set's name, as written
            ++i;
        } else if (i + 1 >= v.size() || !isAlpha(v[i + 1])) {
            out += c;
        } else {
            std::size_t j = i + 1;
            while (j < v.size() && j - i - 1 < 8 && isNameChar(v[j]))
                ++j;
            const std::string name = upper(v.substr(i + 1, j - i - 1));
            if (const std::string *value = ctx.lookup(name)) {
                out += *value;
                if (j < v.size() && v[j] == '.')
                    ++j;
            } else {
                out.append(v.substr(i, j - i));
                if (report)
                    m_out.problem(source, line, QStringLiteral("the symbol &%1 has no value").arg(stored(name)));
            }
            i = j - 1;
        }
        if (out.size() > limit) {
            m_out.problem(source, line,
                          QStringLiteral("a value longer than %1 bytes after its symbols; it is cut there").arg(limit));
            out.resize(limit);
            break;
        }
    }
    return out;
}

void JclReader::resolveAll(Statement &s, const Context &ctx)
{
    for (std::size_t i = 0; i < s.params.size(); ++i) {
        Param &p = s.params[i];
        const bool report =
            p.key == "PGM" || p.key == "DSN" || p.key == "PROC" || (i == 0 && p.key.empty() && s.op == "EXEC");
        p.value = resolve(p.value, ctx, p.source, p.line, report);
    }
}

void JclReader::runStep(const Statement &exec, std::vector<Statement> dds, const Context &ctx)
{
    if (const Param *pgm = exec.find("PGM")) {
        runProgram(exec, upper(trim(unquoted(trim(pgm->value)))), dds, ctx);
        return;
    }
    const Param *proc = exec.find("PROC");
    if (!proc)
        proc = exec.firstPositional();
    if (!proc || trim(proc->value).empty()) {
        m_out.problem(exec.source, exec.line, QStringLiteral("an EXEC statement names no program or procedure"));
        return;
    }
    runProcedure(exec, upper(trim(proc->value)), std::move(dds), ctx);
}

void JclReader::runProgram(const Statement &exec, const std::string &program, const std::vector<Statement> &dds,
                           const Context &ctx)
{
    const Param *pgm = exec.find("PGM");
    const bool unresolved = program.find('&') != std::string::npos;
    m_out.steps.push_back({stored(ctx.jobStep), stored(ctx.procStep), stored(ctx.proc), stored(program),
                           unresolved ? kStartedByUnresolved : kStartedByPgm, pgm->source, pgm->line});
    datasetRows(dds, ctx);
    if (program == "IKJEFT01" || program == "IKJEFT1A" || program == "IKJEFT1B")
        tsoPrograms(exec, dds, ctx);
    else if (program == "DFSRRC00")
        imsProgram(exec, ctx);
    else if (program == "DFHCSDUP")
        csdInput(dds, ctx);
}

JclReader::ProcText JclReader::findProcedure(const std::string &name, QString &error)
{
    error.clear();
    const auto instream = m_instream.find(name);
    if (instream != m_instream.end())
        return instream->second;
    const auto known = m_cataloged.find(name);
    if (known != m_cataloged.end())
        return known->second;
    ProcText text;
    const std::shared_ptr<const MemberText> member = m_procedures ? m_procedures(stored(name)) : nullptr;
    if (member && member->found && !member->error.isEmpty()) {
        error = member->error;
        return nullptr; // not kept: each EXEC that names it says so
    } else if (member && member->found) {
        std::vector<Statement> statements;
        detail::StatementAssembler assembler(member->path, m_out,
                                             [&](Statement &&s) { statements.push_back(std::move(s)); });
        qint64 no = 0;
        for (const std::string &line : member->lines)
            assembler.addLine(line, ++no);
        assembler.finish();
        if (member->cut)
            m_out.problem(
                member->path, no,
                QStringLiteral("more than %1 lines; the rest of the procedure is not read").arg(MemberText::kMaxLines));
        text = std::make_shared<const std::vector<Statement>>(std::move(statements));
    }
    m_cataloged[name] = text;
    return text;
}

void JclReader::runProcedure(const Statement &exec, const std::string &name, std::vector<Statement> overrides,
                             const Context &ctx)
{
    const Param *where = exec.find("PROC");
    if (!where)
        where = exec.firstPositional();
    const auto notFound = [&] {
        m_out.steps.push_back({stored(ctx.jobStep), stored(ctx.procStep), stored(name), QString(),
                               kStartedByProcNotFound, where->source, where->line});
    };
    if (name.find('&') != std::string::npos) {
        notFound(); // the symbol without a value is told already
        return;
    }
    if (ctx.depth >= kMaxNesting) {
        // Once a job: a procedure that fans out would say it for every step.
        if (std::exchange(m_nestingTold, true))
            return;
        m_out.problem(where->source, where->line,
                      QStringLiteral("procedures nested more than %1 deep; %2 is not read")
                          .arg(QString::number(kMaxNesting), stored(name)));
        return;
    }
    if (std::find(ctx.chain.begin(), ctx.chain.end(), name) != ctx.chain.end()) {
        m_out.problem(where->source, where->line,
                      QStringLiteral("the procedure %1 runs itself; it is not read again").arg(stored(name)));
        return;
    }
    QString error;
    const ProcText proc = findProcedure(name, error);
    if (!proc) {
        notFound();
        m_out.problem(where->source, where->line,
                      error.isEmpty()
                          ? QStringLiteral("the procedure %1 was not found").arg(stored(name))
                          : QStringLiteral("the procedure %1 could not be read: %2").arg(stored(name), error));
        return;
    }
    // Each run copies the procedure, its in-stream data with it: a short
    // job that runs a procedure of much data many times must not bring in
    // rows and copies out of all measure. Once the budget is spent the
    // procedure is not measured again for each run that is refused.
    qint64 brought = 0;
    for (auto s = proc->cbegin(); m_budget > 0 && s != proc->cend(); ++s)
        brought += 1 + qint64(s->data.size());
    if (!spend(brought, where->source, where->line,
               QStringLiteral("the procedures of this job bring in too many statements; the rest of them are not read")))
        return;

    Context child;
    child.parent = &ctx;
    child.depth = ctx.depth + 1;
    child.chain = ctx.chain;
    child.chain.push_back(name);
    child.jobStep = ctx.jobStep;
    child.proc = name;
    const auto setSymbol = [&](const Param &p, std::string value) {
        value = unquoted(value);
        if (value.size() > kMaxSymbol) {
            m_out.problem(p.source, p.line,
                          QStringLiteral("the value of %1 is longer than %2 bytes; it is cut there")
                              .arg(stored(p.key), QString::number(kMaxSymbol)));
            value.resize(kMaxSymbol);
        }
        child.symbols[p.key] = std::move(value);
    };
    // The PROC statement's defaults, then the values the EXEC gives.
    if (!proc->empty() && proc->front().op == "PROC") {
        for (const Param &p : proc->front().params) {
            if (!p.key.empty())
                setSymbol(p, resolve(p.value, ctx, p.source, p.line, false));
        }
    }
    for (const Param &p : exec.params) {
        if (!p.key.empty() && !isExecKeyword(p.key))
            setSymbol(p, p.value);
    }

    struct ProcStep {
        Statement exec;
        std::vector<Statement> dds;
    };
    std::vector<ProcStep> steps;
    for (const Statement &s : *proc) {
        if (s.op == "PEND")
            break;
        if (s.op == "SET") {
            for (const Param &p : s.params) {
                if (!p.key.empty())
                    setSymbol(p, resolve(p.value, child, p.source, p.line, false));
            }
        } else if (s.op == "EXEC") {
            steps.push_back({s, {}});
            resolveAll(steps.back().exec, child);
        } else if (s.op == "DD" && !steps.empty()) {
            std::vector<Statement> &dds = steps.back().dds;
            Statement dd = s;
            dd.dd = !dd.name.empty() ? dd.name : dds.empty() ? std::string() : dds.back().dd;
            resolveAll(dd, child);
            dds.push_back(std::move(dd));
        }
    }
    // Each step is given its own overrides, in their order, found once.
    if (overrides.size() > kMaxOverrides) {
        const Statement &first = overrides[kMaxOverrides];
        m_out.problem(first.source, first.line,
                      QStringLiteral("more than %1 DD statements override the procedure %2; the rest are not applied")
                          .arg(QString::number(kMaxOverrides), stored(name)));
        overrides.resize(kMaxOverrides);
    }
    std::vector<std::vector<const Statement *>> stepOverrides(steps.size());
    if (!steps.empty()) {
        std::unordered_map<std::string, std::vector<std::size_t>> stepsNamed;
        for (std::size_t i = 0; i < steps.size(); ++i)
            stepsNamed[steps[i].exec.name].push_back(i);
        for (const Statement &o : overrides) {
            const std::size_t dot = o.dd.find('.');
            // Without a step name (or with an empty one) an override is the last step's.
            if (dot == std::string::npos || dot == 0) {
                stepOverrides.back().push_back(&o);
                continue;
            }
            const auto named = stepsNamed.find(o.dd.substr(0, dot));
            if (named != stepsNamed.end()) {
                for (const std::size_t i : named->second)
                    stepOverrides[i].push_back(&o);
            }
        }
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
        applyOverrides(steps[i].dds, stepOverrides[i]);
        child.procStep = steps[i].exec.name;
        runStep(steps[i].exec, std::move(steps[i].dds), child);
    }
}

void JclReader::datasetRows(const std::vector<Statement> &dds, const Context &ctx)
{
    for (const Statement &dd : dds) {
        const Param *dsn = dd.find("DSN");
        if (!dsn)
            continue;
        const std::string name = unquoted(trim(dsn->value));
        if (trim(name).empty())
            continue;
        m_out.datasets.push_back({stored(ctx.jobStep), stored(ctx.procStep), stored(dd.dd), stored(name),
                                  stored(firstDisp(dd.find("DISP"))), dsn->source, dsn->line});
    }
}

bool JclReader::spend(qint64 n, const QString &source, qint64 line, const QString &problem)
{
    if (m_budget <= 0) {
        if (!std::exchange(m_budgetTold, true))
            m_out.problem(source, line, problem);
        return false;
    }
    m_budget -= std::max<qint64>(1, n);
    return true;
}

bool JclReader::ddInput(const Statement &dd, const Context &ctx,
                        const std::function<void(std::string_view, qint64, const QString &)> &onLine)
{
    if (dd.instream) {
        for (const detail::DataLine &line : dd.data) {
            if (dd.symbolsInData)
                onLine(resolve(line.text, ctx, dd.source, line.line, false, true), line.line, dd.source);
            else
                onLine(line.text, line.line, dd.source);
        }
        return true;
    }
    const Param *dsn = dd.find("DSN");
    if (!dsn)
        return false;
    const std::string member = memberOf(dsn->value);
    if (member.empty())
        return false;
    const std::shared_ptr<const MemberText> text = m_controlCards ? m_controlCards(stored(member)) : nullptr;
    if (!text || !text->found) {
        m_out.problem(dsn->source, dsn->line,
                      QStringLiteral("the control-card member %1 was not found").arg(stored(member)));
        return false;
    }
    if (!text->error.isEmpty()) {
        m_out.problem(
            dsn->source, dsn->line,
            QStringLiteral("the control-card member %1 could not be read: %2").arg(stored(member), text->error));
        return false;
    }
    // A member read by one step after another is read as often.
    if (!spend(qint64(text->lines.size()), dsn->source, dsn->line,
               QStringLiteral("the control-card members of this job bring in too many lines; "
                              "the rest of them are not read")))
        return false;
    if (text->cut)
        m_out.problem(
            text->path, qint64(text->lines.size()),
            QStringLiteral("more than %1 lines; the rest of the member is not read").arg(MemberText::kMaxLines));
    qint64 no = 0;
    for (const std::string &line : text->lines)
        onLine(line, ++no, text->path);
    return true;
}

void JclReader::tsoPrograms(const Statement & /*exec*/, const std::vector<Statement> &dds, const Context &ctx)
{
    for (const Statement &dd : dds) {
        if (dd.dd != "SYSTSIN")
            continue;
        TsoCommands commands([&](std::string_view program, const QString &source, qint64 line) {
            const bool unresolved = program.find('&') != std::string_view::npos;
            m_out.steps.push_back({stored(ctx.jobStep), stored(ctx.procStep), stored(ctx.proc), stored(program),
                                   unresolved ? kStartedByUnresolved : kStartedByTso, source, line});
        });
        ddInput(dd, ctx,
                [&](std::string_view line, qint64 no, const QString &source) { commands.addLine(line, no, source); });
        commands.finish();
    }
}

void JclReader::imsProgram(const Statement &exec, const Context &ctx)
{
    const Param *parm = exec.find("PARM");
    if (!parm)
        return;
    std::string_view v = trim(parm->value);
    if (v.size() >= 2 && v.front() == '(' && v.back() == ')')
        v = trim(v.substr(1, v.size() - 2));
    const std::string value = unquoted(v);
    const std::size_t comma = value.find(',');
    if (comma == std::string::npos)
        return;
    const std::string region = upper(trim(unquoted(trim(std::string_view(value).substr(0, comma)))));
    if (region != "BMP" && region != "DLI" && region != "DBB")
        return;
    std::string_view rest = std::string_view(value).substr(comma + 1);
    const std::string program = unquoted(trim(rest.substr(0, rest.find(','))));
    if (trim(program).empty())
        return;
    const bool unresolved = program.find('&') != std::string::npos;
    m_out.steps.push_back({stored(ctx.jobStep), stored(ctx.procStep), stored(ctx.proc), stored(trim(program)),
                           unresolved ? kStartedByUnresolved : kStartedByIms, parm->source, parm->line});
}

void JclReader::csdInput(const std::vector<Statement> &dds, const Context &ctx)
{
    for (const Statement &dd : dds) {
        if (dd.dd != "SYSIN")
            continue;
        std::unique_ptr<CicsDefinitionsReader> reader;
        ddInput(dd, ctx, [&](std::string_view line, qint64 no, const QString &source) {
            if (!reader)
                reader = std::make_unique<CicsDefinitionsReader>(m_out, source);
            reader->addLine(line.substr(0, 72), no);
        });
    }
}

} // namespace trellant::jcl
