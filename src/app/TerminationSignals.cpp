#include "app/TerminationSignals.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include "app/Unit1.h"

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

// Polling is plenty: a rebuild ends in its own time, and a close 200 ms
// after it does is soon enough.
constexpr int kRetryMs = 200;

#ifdef Q_OS_UNIX

// The end the handler writes to; -1 while no instance is installed. Set
// before the handlers and cleared after they are gone, so a handler never
// sees a closed descriptor.
volatile sig_atomic_t g_writeFd = -1;
bool g_active = false;
struct sigaction g_previous[3];

const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void onTerminationSignal(int signalNumber)
{
    // Only async-signal-safe calls here; errno belongs to the code the
    // signal interrupted.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    const int fd = g_writeFd;
    if (fd >= 0) {
        // Full pipe: a request is already waiting, which is all that counts.
        [[maybe_unused]] const ssize_t ignored = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

bool setNonBlockingCloseOnExec(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    const int fdFlags = ::fcntl(fd, F_GETFD);
    return flags >= 0 && fdFlags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
           ::fcntl(fd, F_SETFD, fdFlags | FD_CLOEXEC) == 0;
}

#endif

} // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    m_retry = new QTimer(this);
    m_retry->setInterval(kRetryMs);
    connect(m_retry, &QTimer::timeout, this, &TerminationSignals::tryClose);
#ifdef Q_OS_UNIX
    if (g_active) {
        m_error = tr("Termination signals are already handled by another object.");
        return;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, m_fds) != 0) {
        m_error = tr("Cannot create a socket pair for termination signals: %1")
                      .arg(QString::fromLocal8Bit(std::strerror(errno)));
        m_fds[0] = m_fds[1] = -1;
        return;
    }
    if (!setNonBlockingCloseOnExec(m_fds[0]) || !setNonBlockingCloseOnExec(m_fds[1])) {
        m_error = tr("Cannot set up the socket pair for termination signals: %1")
                      .arg(QString::fromLocal8Bit(std::strerror(errno)));
        ::close(m_fds[0]);
        ::close(m_fds[1]);
        m_fds[0] = m_fds[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(m_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignals);

    g_writeFd = m_fds[0];
    g_active = true;
    struct sigaction action { };
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls carry on rather than fail with EINTR.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
    m_installed = true;
#else
    m_error = tr("Termination signals are not handled on this system.");
#endif
}

TerminationSignals::~TerminationSignals()
{
#ifdef Q_OS_UNIX
    if (m_installed) {
        for (size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &g_previous[i], nullptr);
        g_writeFd = -1;
        g_active = false;
    }
    delete m_notifier;
    m_notifier = nullptr;
    for (int &fd : m_fds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
#endif
}

QList<int> TerminationSignals::handledSignals()
{
#ifdef Q_OS_UNIX
    return QList<int>(std::begin(kSignals), std::end(kSignals));
#else
    return {};
#endif
}

void TerminationSignals::setTarget(Busy busy, Close close)
{
    m_busy = std::move(busy);
    m_close = std::move(close);
    if (m_pending)
        tryClose();
}

void TerminationSignals::readSignals()
{
#ifdef Q_OS_UNIX
    // Several signals may have come since the last look; each is reported,
    // and they make one request.
    unsigned char bytes[64];
    for (;;) {
        const ssize_t n = ::read(m_fds[1], bytes, sizeof bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i) {
            m_pending = true;
            emit requested(int(bytes[i]));
        }
    }
    if (m_pending)
        tryClose();
#endif
}

void TerminationSignals::tryClose()
{
    if (!m_pending || !m_close)
        return; // no target yet: setTarget() carries the request out
    if ((m_busy && m_busy()) || !m_close()) {
        if (!m_retry->isActive())
            m_retry->start();
        return;
    }
    m_pending = false;
    m_retry->stop();
}

namespace {

// Closes the open modal dialogs, innermost first, as Escape would: a message
// box left open would keep the program running without its window, and a
// rebuild waiting on one would never end. Stops at one that will not close.
void closeModalDialogs(const QWidget *window)
{
    QWidget *last = nullptr;
    while (QWidget *modal = QApplication::activeModalWidget()) {
        if (modal == window || modal == last || !modal->close())
            break;
        last = modal;
    }
}

} // namespace

void closeOnTermination(TerminationSignals &termination, TForm1 &window)
{
    // A window already destroyed counts as closed.
    const QPointer<TForm1> target(&window);
    termination.setTarget(
        [target] {
            closeModalDialogs(target);
            if (!target || !target->isBusy())
                return false;
            // The session is ending: a rebuild is not waited for but
            // stopped, and the window closes as soon as it has stopped.
            target->stopRebuildAndClose();
            return true;
        },
        [target] { return !target || target->close(); });
}
