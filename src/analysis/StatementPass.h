#pragma once
#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "analysis/CallResolver.h"

namespace trellant {

// The statement-level reading of a rebuild's programs, on a thread of its
// own: it reads ahead while the rebuild counts lines and scans with the line
// rules, and hands each program's records back in list order, so that the
// rows are written by the one thread that owns the connection, program by
// program, beside the line rules' rows.
//
// The thread has its own file reader, statement reader and copybook
// catalogue, so nothing is shared but the queue. It stops reading ahead
// while more than kMaxQueuedRecords records wait, so memory stays bounded
// whatever the size of the estate.
class StatementPass {
public:
    static constexpr std::size_t kMaxQueuedRecords = 200000;

    // `catalogue`: upper-case copybook member name -> path, as the copybook
    // catalogue stores the names. The thread starts at once.
    StatementPass(QStringList programs, QHash<QString, QString> catalogue);
    // Stops the thread between two programs and waits for it.
    ~StatementPass();
    StatementPass(const StatementPass &) = delete;
    StatementPass &operator=(const StatementPass &) = delete;

    // The records of the next program of the list, waiting for them if the
    // thread is behind. A file that could not be read gives what was read
    // of it (nothing when it is gone): the line rules' reading reports the
    // file. Rethrows what stopped the thread.
    ProgramReferences take();

private:
    void work();

    const QStringList m_programs;
    const QHash<QString, QString> m_catalogue;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<ProgramReferences> m_ready;
    std::size_t m_queuedRecords = 0;
    bool m_stop = false;
    // Raised with m_stop: ends the read of the program in hand between two
    // chunks, so that a rebuild that fails or is cancelled while the thread
    // reads a huge file does not wait for its end.
    std::atomic<bool> m_stopReading {false};
    bool m_finished = false;
    std::exception_ptr m_error;
    std::thread m_thread;
};

} // namespace trellant
