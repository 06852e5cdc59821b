#pragma once
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QSocketNotifier;
class QTimer;
class TForm1;

// Turns the signals that end a session or a terminal (SIGTERM at logout and
// shutdown, SIGINT from Ctrl+C, SIGHUP when the terminal goes away) into an
// orderly close, so the window saves its settings just as File > Exit does
// instead of dying with them unsaved.
//
// A signal handler can do next to nothing safely, so it only writes the
// signal's number into one end of a socket pair; a socket notifier reads the
// other end in the event loop and asks the target to close. While the target
// is busy (a rebuild runs), the request is kept and tried again every 200 ms.
//
// One instance per process at a time; destroying it puts the previous
// handlers back. Needs Qt Core only.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

    // SIGTERM, SIGINT and SIGHUP where the system has them.
    static QList<int> handledSignals();

    // False when the handlers could not be installed (another instance is
    // active, no socket pair, a system without POSIX signals); errorString()
    // says why. The program then runs as it would without this object.
    bool isInstalled() const { return m_installed; }
    QString errorString() const { return m_error; }

    using Busy = std::function<bool()>;
    // Asks the target to close; true once it has.
    using Close = std::function<bool()>;
    // What a request closes. A request that came before the target was set
    // is carried out now.
    void setTarget(Busy busy, Close close);

    // A request has come and the target has not closed yet.
    bool isPending() const { return m_pending; }

signals:
    // Emitted once per signal received, before the close is attempted.
    void requested(int signalNumber);

private:
    void readSignals();
    void tryClose();

    bool m_installed = false;
    QString m_error;
    bool m_pending = false;
    Busy m_busy;
    Close m_close;
    int m_fds[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_retry = nullptr;
};

// Closes `window` on a termination request, as File > Exit does. A running
// rebuild is stopped first, without a question, and leaves the database
// marked unfinished: a session that ends cannot wait for it. Open modal
// dialogs are closed first, also during a rebuild: one would keep the
// program alive after the window has gone, and a rebuild waiting on one
// would never end.
void closeOnTermination(TerminationSignals &termination, TForm1 &window);
