#include "analysis/cobol/CallResolver.h"

#include <algorithm>
#include <unordered_set>

#include "analysis/Scanner.h"

namespace trellant {

namespace {

using sv = std::string_view;

// A literal as a target: blanks and control bytes at either end go, a to z
// are upper-cased; every other byte stays.
std::string targetText(sv literal)
{
    std::size_t b = 0, e = literal.size();
    while (b < e && static_cast<unsigned char>(literal[b]) < 33)
        ++b;
    while (e > b && static_cast<unsigned char>(literal[e - 1]) < 33)
        --e;
    std::string out(literal.substr(b, e - b));
    for (char &c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    }
    return out;
}

} // namespace

void CallResolver::clear()
{
    m_text.clear();
    m_values.clear();
    m_moves.clear();
    m_conditions.clear();
    m_setTrue.clear();
    m_calls.clear();
    m_data.clear();
    m_assigns.clear();
}

CallResolver::Span CallResolver::keep(sv text)
{
    const Span s {m_text.size(), text.size()};
    m_text.append(text);
    return s;
}

void CallResolver::addValue(sv dataName, sv literal)
{
    const Span name = keep(dataName);
    m_values.push_back({name, keep(literal)});
}

void CallResolver::addMove(sv receiver, sv literal)
{
    const Span name = keep(receiver);
    m_moves.push_back({name, keep(literal)});
}

void CallResolver::addCondition(sv condition, sv parent, sv literal)
{
    const Span name = keep(condition);
    const Span up = keep(parent);
    m_conditions.push_back({name, up, keep(literal)});
}

void CallResolver::addSetTrue(sv condition)
{
    m_setTrue.push_back(keep(condition));
}

void CallResolver::addCall(CallType type, sv target, bool targetIsLiteral, const StatementPlace &place)
{
    m_calls.push_back({type, keep(target), targetIsLiteral, place});
}

void CallResolver::addData(DataKind kind, DataOperation operation, sv verb, sv name, Name how,
                           const StatementPlace &place)
{
    m_data.push_back({kind, operation, how, verb, keep(name), place});
}

void CallResolver::addAssign(sv file, sv target, bool targetIsLiteral)
{
    const Span name = keep(file);
    m_assigns.push_back({name, keep(target), targetIsLiteral});
}

void CallResolver::resolve(const QString &program, std::vector<ProgramCall> &out, std::vector<ProgramData> &data,
                           QStringList &problems) const
{
    // The ASSIGN of each file an OPEN names, the first of each name.
    std::vector<std::pair<sv, const Assign *>> assigns;
    assigns.reserve(m_assigns.size());
    for (const Assign &a : m_assigns)
        assigns.emplace_back(view(a.file), &a);
    std::stable_sort(assigns.begin(), assigns.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    auto assignOf = [&assigns](sv file) -> const Assign * {
        const auto it =
            std::lower_bound(assigns.begin(), assigns.end(), file, [](const auto &a, sv f) { return a.first < f; });
        return it != assigns.end() && it->first == file ? it->second : nullptr;
    };

    // The data names some call or some statement's resource goes through,
    // sorted, so that one pass over the facts finds all that matter; most
    // programs have none or a few.
    std::vector<sv> names;
    for (const Call &c : m_calls) {
        if (!c.literal)
            names.push_back(view(c.target));
    }
    for (const Data &d : m_data) {
        if (d.how == Name::DataName) {
            names.push_back(view(d.name));
        } else if (d.how == Name::File) {
            if (const Assign *a = assignOf(view(d.name)); a && !a->literal)
                names.push_back(view(a->target));
        }
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    auto indexOf = [&names](sv name) -> std::ptrdiff_t {
        const auto it = std::lower_bound(names.begin(), names.end(), name);
        return it != names.end() && *it == name ? it - names.begin() : -1;
    };

    struct Hit {
        std::ptrdiff_t target;
        ResolvedBy how;
        sv literal;
    };
    std::vector<Hit> hits;
    if (!names.empty()) {
        // Appended group by group, each in source order; the stable sort by
        // target keeps that order within a target.
        for (const Fact &f : m_values) {
            if (const auto i = indexOf(view(f.name)); i >= 0)
                hits.push_back({i, ResolvedBy::Value, view(f.literal)});
        }
        for (const Fact &f : m_moves) {
            if (const auto i = indexOf(view(f.name)); i >= 0)
                hits.push_back({i, ResolvedBy::Move, view(f.literal)});
        }
        if (!m_conditions.empty() && !m_setTrue.empty()) {
            std::vector<sv> set;
            set.reserve(m_setTrue.size());
            for (Span s : m_setTrue)
                set.push_back(view(s));
            std::sort(set.begin(), set.end());
            for (const Condition &c : m_conditions) {
                const auto i = indexOf(view(c.parent));
                if (i >= 0 && std::binary_search(set.begin(), set.end(), view(c.name)))
                    hits.push_back({i, ResolvedBy::Condition, view(c.literal)});
            }
        }
        std::stable_sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) { return a.target < b.target; });
    }

    // What each data name resolves to, worked out at its first call.
    struct Resolved {
        bool done = false;
        std::vector<std::pair<QString, ResolvedBy>> targets; // distinct, in row order
        qint64 many = 0; // distinct literals, when more than kMaxLiterals
    };
    std::vector<Resolved> resolved(names.size());
    std::unordered_set<std::string> seen;
    auto resolveName = [&](std::ptrdiff_t i) -> const Resolved & {
        Resolved &r = resolved[std::size_t(i)];
        if (r.done)
            return r;
        r.done = true;
        seen.clear();
        auto it =
            std::lower_bound(hits.begin(), hits.end(), i, [](const Hit &h, std::ptrdiff_t t) { return h.target < t; });
        for (; it != hits.end() && it->target == i; ++it) {
            std::string target = targetText(it->literal);
            if (target.empty() || !seen.insert(target).second)
                continue;
            if (seen.size() <= std::size_t(kMaxLiterals))
                r.targets.emplace_back(NameFromBytes(target), it->how);
        }
        if (seen.size() > std::size_t(kMaxLiterals)) {
            r.targets.clear();
            r.many = qint64(seen.size());
            problems << QStringLiteral(
                            "the data name %1 can hold %2 program names, more than %3: each call "
                            "through it is recorded once, as '%4'")
                            .arg(NameFromBytes(names[std::size_t(i)]))
                            .arg(r.many)
                            .arg(kMaxLiterals)
                            .arg(ResolvedByText(ResolvedBy::Many));
        }
        return r;
    };

    for (const Call &c : m_calls) {
        ProgramCall row;
        row.program = program;
        row.place = c.place;
        row.type = c.type;
        if (c.literal) {
            const std::string target = targetText(view(c.target));
            if (target.empty())
                continue;
            row.target = NameFromBytes(target);
            row.resolvedBy = ResolvedBy::Literal;
            out.push_back(std::move(row));
            continue;
        }
        const sv name = view(c.target);
        const Resolved &r = resolveName(indexOf(name));
        for (const auto &[target, how] : r.targets) {
            row.target = target;
            row.resolvedBy = how;
            out.push_back(row);
        }
        if (r.targets.empty()) {
            row.target = NameFromBytes(name);
            row.resolvedBy = r.many ? ResolvedBy::Many : ResolvedBy::Unresolved;
            row.literals = r.many;
            out.push_back(std::move(row));
        }
    }

    // The verbs are a few string literals: one text each, shared by the rows.
    std::vector<std::pair<const char *, QString>> verbs;
    auto verbText = [&verbs](sv verb) -> const QString & {
        for (const auto &[p, text] : verbs) {
            if (p == verb.data())
                return text;
        }
        verbs.emplace_back(verb.data(), QString::fromLatin1(verb.data(), qsizetype(verb.size())));
        return verbs.back().second;
    };
    for (const Data &d : m_data) {
        ProgramData row;
        row.program = program;
        row.kind = d.kind;
        row.operation = d.operation;
        row.verb = verbText(d.verb);
        row.place = d.place;
        sv name = view(d.name);
        Name how = d.how;
        if (how == Name::File) {
            const Assign *a = assignOf(name);
            if (!a) {
                how = Name::Unknown; // no SELECT: the file name is all there is
            } else {
                name = view(a->target);
                how = a->literal ? Name::Literal : Name::DataName;
            }
        }
        if (how == Name::Literal) {
            const std::string resource = targetText(name);
            if (resource.empty())
                continue;
            row.resource = NameFromBytes(resource);
            row.resolvedBy = ResolvedBy::Literal;
            data.push_back(std::move(row));
            continue;
        }
        if (how == Name::DataName) {
            const Resolved &r = resolveName(indexOf(name));
            for (const auto &[target, by] : r.targets) {
                row.resource = target;
                row.resolvedBy = by;
                data.push_back(row);
            }
            if (!r.targets.empty())
                continue;
            row.resolvedBy = r.many ? ResolvedBy::Many : ResolvedBy::Unresolved;
        } else {
            row.resolvedBy = ResolvedBy::Unresolved;
        }
        row.resource = NameFromBytes(targetText(name));
        data.push_back(std::move(row));
    }
}

} // namespace trellant
