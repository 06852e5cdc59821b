/*
 * Runs a private PostgreSQL server through its own command-line tools and gives tests a way to
 * execute SQL on it as administrator. start() has to succeed before port(), host() or admin() are
 * of use; it finds the tools, prepares a folder, creates the cluster and launches the server.
 * Every step reports through fail(), and each tool's output is kept in m_lastOutput for the
 * message. stop() also cleans up after a start that got only part of the way, and the destructor
 * calls it.
 */
#pragma once
// A throw-away PostgreSQL cluster for the tests: initdb into a temporary
// folder, a server on a free port of 127.0.0.1 (and a Unix socket in the
// same folder), stopped and removed at the end. The server refuses to run as
// root, so as root the cluster belongs to the "postgres" account that
// Debian's package creates.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

class PgCluster {
public:
    // initdb gets this through the password file and admin() through its connection, so both use
    // the one constant.
    static constexpr const char *kAdminPassword = "admin-pw";

    ~PgCluster() { stop(); }

    // Starts the server; false with the reason in `error`.
    bool start(QString *error)
    {
        const QString bin = findBin();
        if (bin.isEmpty())
            return fail(error, QStringLiteral("no PostgreSQL server installed (/usr/lib/postgresql/*/bin/initdb)"));
        m_bin = bin;
        // The process id keeps test programs running side by side apart, the counter the clusters
        // within one program: the second cluster of process 4242 gets /tmp/trellant-pg-4242-2.
        m_dir = QStringLiteral("/tmp/trellant-pg-%1-%2").arg(::getpid()).arg(++serial());
        // Clears what an earlier process with the same id may have left; initdb refuses a data
        // folder that is not empty.
        QDir(m_dir).removeRecursively();
        if (!QDir().mkpath(m_dir))
            return fail(error, QStringLiteral("cannot create ") + m_dir);
        QFile pw(m_dir + QStringLiteral("/pw"));
        if (!pw.open(QIODevice::WriteOnly) || pw.write(kAdminPassword) < 0)
            return fail(error, QStringLiteral("cannot write the password file"));
        pw.close();
        // Comes after the password file is written, so that the recursive chown covers it too: the
        // postgres account must read that file and create the data folder beside it.
        if (::geteuid() == 0 &&
            !run({QStringLiteral("chown"), QStringLiteral("-R"), QStringLiteral("postgres"), m_dir}))
            return fail(error, QStringLiteral("cannot give %1 to the postgres account").arg(m_dir));
        if (!asServer({m_bin + QStringLiteral("/initdb"), QStringLiteral("-D"), m_dir + QStringLiteral("/data"),
                       QStringLiteral("-A"), QStringLiteral("scram-sha-256"), QStringLiteral("--pwfile"),
                       m_dir + QStringLiteral("/pw"), QStringLiteral("-U"), QStringLiteral("postgres"),
                       QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale"),
                       QStringLiteral("C.UTF-8")}))
            return fail(error, QStringLiteral("initdb failed: ") + m_lastOutput);
        m_port = freePort();
        // Handed to pg_ctl as a single argument, which it passes on to the server. Turning off
        // fsync and its companions gives up crash safety for speed, which costs nothing for data
        // that is deleted afterwards.
        const QString opts = QStringLiteral(
                                 "-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off "
                                 "-c synchronous_commit=off -c full_page_writes=off")
                                 .arg(m_port)
                                 .arg(m_dir);
        // With -w pg_ctl returns only when the server is ready or the wait has failed, so admin()
        // can connect as soon as start() returns true.
        if (!asServer({m_bin + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), m_dir + QStringLiteral("/data"),
                       QStringLiteral("-o"), opts, QStringLiteral("-l"), m_dir + QStringLiteral("/log"),
                       QStringLiteral("-w"), QStringLiteral("start")}))
            return fail(error, QStringLiteral("pg_ctl start failed: ") + m_lastOutput);
        // Set only now, so after a failed start stop() removes the folder without calling pg_ctl.
        m_running = true;
        return true;
    }

    void stop()
    {
        if (m_running) {
            // Immediate mode skips the shutdown checkpoint and does not wait for clients, so a
            // connection a test left open cannot hold it up.
            asServer({m_bin + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), m_dir + QStringLiteral("/data"),
                      QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("stop")});
            m_running = false;
        }
        // The check matters: QDir takes an empty path as the current folder, which would then be
        // deleted. Clearing m_dir below makes a second stop(), such as the destructor's, do
        // nothing.
        if (!m_dir.isEmpty())
            QDir(m_dir).removeRecursively();
        m_dir.clear();
    }

    int port() const { return m_port; }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    // libpq accepts a folder in place of a host name and then connects through the socket in it.
    QString socketDir() const { return m_dir; }

    // Runs statements as the administrator on `database`; false with the
    // driver's text in `error`.
    bool admin(const QString &database, const QStringList &statements, QString *error = nullptr)
    {
        const QString name = QStringLiteral("pgcluster-admin");
        bool ok = true;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setHostName(QStringLiteral("127.0.0.1"));
            db.setPort(m_port);
            db.setDatabaseName(database);
            db.setUserName(QStringLiteral("postgres"));
            db.setPassword(QString::fromLatin1(kAdminPassword));
            if (!db.open()) {
                ok = false;
                if (error)
                    *error = db.lastError().text();
            }
            // After a failed open the loop ends at its first pass, keeping the driver's text in
            // `error`. A failed statement likewise stops those after it, while `error` is left
            // untouched on success.
            for (const QString &s : statements) {
                if (!ok)
                    break;
                QSqlQuery q(db);
                if (!q.exec(s)) {
                    ok = false;
                    if (error)
                        *error = s + QStringLiteral(": ") + q.lastError().text();
                }
            }
        }
        // The inner block has ended, so the handle and its queries are gone, as removeDatabase
        // requires; the fixed name is then free for the next call.
        QSqlDatabase::removeDatabase(name);
        return ok;
    }

    // Whether the tests must fail rather than skip without a server.
    static bool required() { return qEnvironmentVariableIsSet("CI"); }

private:
    static int &serial()
    {
        static int n = 0;
        return n;
    }

    // Folders are tried in reverse text order, so 16 comes before 15. One without an executable
    // initdb, such as a client-only install, is passed over.
    static QString findBin()
    {
        const QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql"))
                                         .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed);
        for (const QString &v : versions) {
            const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(v);
            if (QFileInfo(bin + QStringLiteral("/initdb")).isExecutable())
                return bin;
        }
        return {};
    }

    // Binding to port 0 lets the system pick a free port, which getsockname then reads back. The
    // socket is closed before returning, so the port is free but not reserved. If a step fails,
    // the fixed number is returned.
    static int freePort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        socklen_t len = sizeof addr;
        int port = 54329;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
            port = ntohs(addr.sin_port);
        if (fd >= 0)
            ::close(fd);
        return port;
    }

    // True only for a normal exit with code 0 within two minutes. A command that cannot be started
    // also gives false, with no output to show.
    bool run(const QStringList &command)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(command.first(), command.mid(1));
        const bool finished = p.waitForFinished(120000);
        m_lastOutput = QString::fromLocal8Bit(p.readAll());
        return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    // As root the server's commands run as the postgres account.
    bool asServer(QStringList command)
    {
        // The "--" ends runuser's own options, so that -D and the like reach the command.
        if (::geteuid() == 0)
            command = QStringList {QStringLiteral("runuser"), QStringLiteral("-u"), QStringLiteral("postgres"),
                                   QStringLiteral("--")} +
                      command;
        return run(command);
    }

    bool fail(QString *error, const QString &why)
    {
        if (error)
            *error = why;
        return false;
    }

    QString m_bin;
    QString m_dir;
    QString m_lastOutput;
    int m_port = 0;
    bool m_running = false;
};
