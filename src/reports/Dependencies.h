#pragma once
// Dependency reports over the whole estate: missing copybooks and programs,
// the impact of a copybook, who reaches a subprogram and what a program
// reaches. The tables are read once into an in-memory graph; each report is
// then answered from it without touching the database, so a page that asks
// several questions in a row pays for the reading once.
//
// Names, by the one rule of common/StoredName.h. A referenced name is
// compared by NameKey (IgnoreList.h): its first word, upper-cased. A
// program found is its whole member name, compared upper-cased, so
// `callers-closure suba` finds the program stored as SubA and "Q R" stays
// "Q R". Rows show a program by its member name as stored when it was
// found, and by its key when it is only ever called; copybooks always by
// their key.
//
// Calls in copybooks. A CALL written in a copybook counts as a call of
// every program that includes that copybook, directly or through nested
// copybooks.
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "reports/GraphExport.h"
#include "reports/IgnoreList.h"
#include "reports/Views.h"

namespace trellant {

class Database;

namespace deps {

enum class Report {
    MissingCopybooks, // "missing-copybooks"
    MissingPrograms, // "missing-programs"
    ImpactOf, // "impact-of COPYBOOK"
    CallersClosure, // "callers-closure SUBPROGRAM"
    CallTree, // "call-tree PROGRAM"
};

QString ReportName(Report r);
std::optional<Report> ReportFromName(const QString &name);
QStringList ReportNames(); // in the order of the enum
// The three that are asked about one name and can be drawn as a graph.
bool ReportTakesName(Report r);

class DependencyGraph {
public:
    // Where a reference is written.
    enum class Origin { Program, Copybook };

    // Fills a graph from rows of whatever tables hold them: load() feeds it
    // the line rules' tables or the statement-level reading's.
    class Builder {
    public:
        Builder();
        ~Builder();
        Builder(const Builder &) = delete;
        Builder &operator=(const Builder &) = delete;

        // A program that exists in the estate, by its member name.
        void addProgram(const QString &name);
        // A copybook of the catalogue.
        void addCatalogued(const QString &copybook);
        // COPY / EXEC SQL INCLUDE of `copybook` at `line` of program or
        // copybook `from`. A program that includes or calls anything exists.
        void addInclude(Origin origin, const QString &from, const QString &copybook, qint64 line);
        // A call of `target` at `line` of program or copybook `from`;
        // `kind` is CALL (empty), LINK or XCTL.
        void addCall(Origin origin, const QString &from, const QString &target, qint64 line,
                     const QString &kind = QString());
        // A call of program `from` through data name `dataName` that no
        // literal resolves, at `line`.
        void addUnresolvedCall(const QString &from, const QString &dataName, qint64 line, const QString &kind);

        // Works out the calls through copybooks and the reverse edges; the
        // builder is empty afterwards.
        DependencyGraph finish();

    private:
        struct State;
        std::unique_ptr<State> m_s;
    };

    DependencyGraph(); // an empty graph: every report has no rows

    // Which references make the edges.
    enum class Calls {
        // The line rules' tables (coboltable, cobolsubs, copybookrefs).
        LineRules,
        // The statement-level reading's tables: every include it found
        // (programincludes, nested ones from the copybook that holds them,
        // with copybookrefs' includes for copybooks no program reads) and
        // every call it resolved (programcalls: CALL, CICS LINK and XCTL,
        // data names resolved to literals; 'unresolved' and 'many' rows are
        // data names, not programs, and make no edge). A call written in a copybook
        // counts for the program it was read in, since what a data name holds
        // depends on the program.
        All,
    };

    // One pass over the tables of the line rules: copytable, coboltable,
    // cobolsubs, linecounter's programs, and where they exist sourcefile's
    // programs and copybookrefs. Programs found are sourcefile's together
    // with every program coboltable, cobolsubs and linecounter name: after a
    // rebuild that wrote sourcefile the three add nothing new, on an older
    // database they are all there is. Throws an Error naming the database
    // when one of the four cross-reference tables is missing or a read
    // fails. With Calls::All, throws as RequireStatementTables does.
    static DependencyGraph load(Database &db, Calls calls = Calls::LineRules);

    int programCount() const; // programs found
    int copybookCount() const; // catalogued copybooks (distinct names)

    // Names referenced (COPY / EXEC SQL INCLUDE, by a program or a
    // copybook) that are not in the catalogue and not on the ignore list.
    // Columns: copybook (the key), programs (distinct programs referencing
    // it directly; copybooks that reference it are not counted),
    // first_reference ("NAME:LINE" of the referencing program or copybook
    // whose key, then line, sorts first). Ordered by programs descending,
    // then copybook.
    ResultSet missingCopybooks(const IgnoreList &ignore) const;

    // CALL targets that are not the name of any program found, less the
    // ignore list. Columns: subroutine (the key), callers (distinct
    // programs that call it, in their own text or through a copybook they
    // include), first_call ("NAME:LINE" of the program or copybook where the
    // CALL is written whose key, then line, sorts first). Same order.
    ResultSet missingPrograms(const IgnoreList &ignore) const;

    // Programs found that no other program calls (a CALL in the program
    // or in a copybook it includes, as missingPrograms() counts them): the
    // estate's entry points, transactions and batch steps, and the dead code
    // among them. A program that calls only itself is among them. Columns:
    // program (the member name), calls (distinct names it calls). Ordered
    // by program key.
    ResultSet uncalledPrograms() const;

    // The three closures. Columns: program, depth, via; one row per program
    // at its smallest depth, ordered by depth, then program (by key). The
    // name asked about is never a row of its own, even when a cycle leads
    // back to it; cycles end because every node is visited once.
    //
    // impact-of COPYBOOK: every program that includes it, directly (depth
    // 1) or through nested copybooks. `via` is the chain of copybooks from
    // the program's own COPY to COPYBOOK, joined by " > " ("L1 > L2 > L3");
    // depth is its length.
    //
    // callers-closure SUBPROGRAM: every program from which a chain of CALLs
    // leads to SUBPROGRAM. `via` is the chain of programs called, from the
    // one the row's program calls itself to SUBPROGRAM, joined by " > "
    // ("SUBA > SUBB" for a program that calls SUBA, which calls SUBB);
    // depth is its length, the number of CALL hops.
    //
    // call-tree PROGRAM: every program PROGRAM reaches through CALLs,
    // found or not. `via` is the chain of programs called from PROGRAM's own
    // CALL target to the row's program, joined by " > " ("SUBA > SUBB" for
    // SUBB called by SUBA, which PROGRAM calls); depth is its length.
    //
    // In both call reports a hop counts whether the CALL stands in the
    // program itself or in a copybook it includes (the graph labels the
    // latter). Among the shortest chains of a row the one whose list of
    // names (compared by key, element by element) sorts first is shown.
    ResultSet impactOf(const QString &copybook) const;
    ResultSet callersClosure(const QString &subprogram) const;
    ResultSet callTree(const QString &program) const;

    // The same answers drawn: the chosen node, the rows' nodes and the
    // arrows of the chains shown in `via` (each row's chain, so the drawing
    // is a tree rooted at the chosen node). Missing nodes on the ignore
    // list are drawn as ignored rather than missing.
    Graph impactGraph(const QString &copybook, const IgnoreList &ignore = {}) const;
    Graph callersGraph(const QString &subprogram, const IgnoreList &ignore = {}) const;
    Graph callTreeGraph(const QString &program, const IgnoreList &ignore = {}) const;

    // The names worth asking a report about, for a pick list, ordered by
    // key and shown as the rows show them: for impact-of every copybook
    // that a program or copybook includes, for call-tree every program that
    // calls something, for callers-closure every name that is called. The
    // missing-* reports take no name: empty.
    QStringList names(Report r) const;

    // Dispatch by report for the command line and the window. `name` is
    // used by the three that take one; graph() throws an Error for the two
    // missing-* reports, which have no drawing.
    ResultSet run(Report r, const QString &name, const IgnoreList &ignore) const;
    Graph graph(Report r, const QString &name, const IgnoreList &ignore) const;

    struct Data; // the graph itself; defined and used in Dependencies.cpp only

private:
    explicit DependencyGraph(std::shared_ptr<const Data> d);
    std::shared_ptr<const Data> m_d;
};

} // namespace deps
} // namespace trellant
