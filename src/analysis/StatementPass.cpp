/*
 * A worker thread parses the programs in list order and queues their records, which take() hands
 * out one program at a time. One mutex guards the queue, its record total and the end state, and
 * one condition variable serves both sides.
 */
#include "analysis/StatementPass.h"

#include "analysis/LineReader.h"
#include "analysis/StatementReader.h"
#include "common/Error.h"
#include "inventory/MemberName.h"

namespace trellant {

StatementPass::StatementPass(QStringList programs, QHash<QString, QString> catalogue)
    : m_programs(std::move(programs)), m_catalogue(std::move(catalogue))
{
    m_thread = std::thread([this] { work(); });
}

StatementPass::~StatementPass()
{
    {
        // Set under the mutex, so the worker cannot miss it between testing its wait condition and
        // going to sleep.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_stopReading = true;
    m_changed.notify_all();
    m_thread.join();
}

void StatementPass::work()
{
    try {
        CatalogueCopybooks copybooks(m_catalogue);
        StatementReader reader(&copybooks);
        LineReader lines;
        lines.setStopFlag(&m_stopReading);
        for (const QString &path : m_programs) {
            ProgramReferences refs;
            reader.readFile(lines, path, MemberName(path), refs);
            const std::size_t records = refs.includes.size() + refs.calls.size();
            // Locked only after the parsing, so take() is not held up by it. With 150000 records
            // queued, a program of 60000 waits until at most 140000 remain.
            std::unique_lock<std::mutex> lock(m_mutex);
            // One program always fits, however many records it has.
            m_changed.wait(lock,
                           [&] { return m_stop || m_ready.empty() || m_queuedRecords + records <= kMaxQueuedRecords; });
            if (m_stop)
                return;
            m_queuedRecords += records;
            m_ready.push_back(std::move(refs));
            lock.unlock();
            m_changed.notify_all();
        }
    } catch (...) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_error = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_finished = true;
    }
    m_changed.notify_all();
}

ProgramReferences StatementPass::take()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return !m_ready.empty() || m_finished; });
    // Empty here means finished. Programs queued before a failure are still handed out first; only
    // then is the error rethrown.
    if (m_ready.empty()) {
        if (m_error)
            std::rethrow_exception(m_error);
        throw Error(QStringLiteral("The statement reading ended before the last program."));
    }
    ProgramReferences refs = std::move(m_ready.front());
    m_ready.pop_front();
    // Must match the sum work() added, or the limit drifts.
    m_queuedRecords -= refs.includes.size() + refs.calls.size();
    lock.unlock();
    m_changed.notify_all();
    return refs;
}

} // namespace trellant
