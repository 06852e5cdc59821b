#pragma once
#include <QHash>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/jcl/EstateRows.h"

namespace trellant::jcl {

// A procedure or control-card member as the job reader is given it: its
// lines cut to 80 columns (what a card holds), at most kMaxLines of them.
struct MemberText {
    static constexpr std::size_t kMaxLines = 100000;
    QString path;
    bool found = false; // false: no member of that name
    QString error; // found but not readable: why, naming the file
    bool cut = false; // longer than kMaxLines: the rest is not here
    std::vector<std::string> lines;
};
// Finds a member by its upper-case name; null or !found: there is none.
using MemberLookup = std::function<std::shared_ptr<const MemberText>(const QString &name)>;

namespace detail {
struct Statement;
struct Context;
class StatementAssembler;
} // namespace detail

// Reads one job, line by line, into the rows of the programs its steps
// start and the data sets they name (EstateRows), following its cataloged
// procedures and control-card members through the lookups the caller
// supplies, and the CICS definitions it gives to DFHCSDUP.
//
// What it keeps is bounded whatever the input: a line counts up to column
// 80, a logical statement up to kMaxStatement bytes (the rest is cut, with
// a problem), a DD's in-stream data up to kMaxStepData bytes, a symbol's
// value up to kMaxSymbol bytes; procedures nest at most kMaxNesting deep,
// and the statements procedures bring in (each line of their in-stream
// data counting as one) and the lines of the control-card members the
// steps read are at most kBaseExpansion plus kExpansionPerLine for each
// line of the job, so that rows stay linear in what was read.
class JclReader {
public:
    static constexpr std::size_t kMaxStatement = std::size_t(256) << 10;
    static constexpr std::size_t kMaxStepData = std::size_t(4) << 20;
    static constexpr std::size_t kMaxSymbol = 255;
    static constexpr int kMaxNesting = 15;
    // The DD statements of a job that override one run of a procedure.
    static constexpr std::size_t kMaxOverrides = 1000;
    static constexpr qint64 kBaseExpansion = 200000;
    static constexpr qint64 kExpansionPerLine = 16;

    JclReader(QString path, QString member, MemberLookup procedures, MemberLookup controlCards);
    ~JclReader();
    JclReader(const JclReader &) = delete;
    JclReader &operator=(const JclReader &) = delete;

    void addLine(std::string_view line);
    // The rows of the whole job; addLine may not follow.
    EstateRows finish();

    // The member name a job's row carries, as given.
    const QString &member() const { return m_member; }

private:
    using Statement = detail::Statement;
    using Context = detail::Context;
    using ProcText = std::shared_ptr<const std::vector<Statement>>;

    void onStatement(Statement &&s);
    void flushStep();
    void jobLevelDd(Statement &s);
    // Runs one step: a program (its rows) or a procedure (its steps).
    void runStep(const Statement &exec, std::vector<Statement> dds, const Context &ctx);
    void runProgram(const Statement &exec, const std::string &program, const std::vector<Statement> &dds,
                    const Context &ctx);
    void runProcedure(const Statement &exec, const std::string &name, std::vector<Statement> overrides,
                      const Context &ctx);
    // Null when there is no procedure of that name, or it cannot be read
    // (then `error` says why).
    ProcText findProcedure(const std::string &name, QString &error);
    void datasetRows(const std::vector<Statement> &dds, const Context &ctx);
    void tsoPrograms(const Statement &exec, const std::vector<Statement> &dds, const Context &ctx);
    void imsProgram(const Statement &exec, const Context &ctx);
    void csdInput(const std::vector<Statement> &dds, const Context &ctx);
    // The data lines a DD holds in-stream, or its member among the
    // control cards; false when there is neither.
    // Takes `n` statements or lines from what the job may bring in; false
    // once that is spent, and then `problem` is told, once a job.
    bool spend(qint64 n, const QString &source, qint64 line, const QString &problem);
    bool ddInput(const Statement &dd, const Context &ctx,
                 const std::function<void(std::string_view, qint64, const QString &)> &onLine);
    // The value with its symbols replaced (none in quotes, but in data);
    // one without a value stays as written, a problem when `report`.
    std::string resolve(std::string_view value, const Context &ctx, const QString &source, qint64 line, bool report,
                        bool inData = false);
    void resolveAll(Statement &s, const Context &ctx);

    QString m_path;
    QString m_member;
    MemberLookup m_procedures;
    MemberLookup m_controlCards;
    EstateRows m_out;
    std::unique_ptr<detail::StatementAssembler> m_assembler;
    std::unique_ptr<Context> m_job; // the job's symbols (SET)
    std::map<std::string, ProcText> m_instream; // in-stream procedures by name
    std::map<std::string, ProcText> m_cataloged; // procedures read so far, by name (null: not found)
    std::unique_ptr<std::pair<std::string, std::vector<Statement>>> m_collecting; // an in-stream PROC being read
    std::unique_ptr<Statement> m_step; // the job step whose DD statements are being read
    std::vector<Statement> m_stepDds;
    std::string m_lastJobDd; // the name an unnamed job-level DD continues
    qint64 m_lines = 0;
    qint64 m_budget = kBaseExpansion;
    bool m_budgetTold = false;
    bool m_nestingTold = false;
    bool m_finished = false;
};

} // namespace trellant::jcl
