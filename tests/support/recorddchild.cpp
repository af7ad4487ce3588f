/*
 * Runs a varnock-recordd server as a child process for tests, with its own temporary data folder,
 * an empty configuration and, for a postgres database, a random schema. start() launches it on a
 * free loopback port and reads its output until it reports the port, then sets environment guards
 * that point clients at it. stop() drops those guards and ends the process. admin() runs one-off
 * commands of the same binary with the same arguments and environment.
 */
#include "recorddchild.h"

#include "tempapphome.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>

RecorddChild::RecorddChild() = default;

void RecorddChild::setDatabase(const QString &db)
{
    // Each postgres database gets a fresh schema name, "t_" followed by a random 64-bit number in
    // hex; other databases use none.
    m_db = db;
    m_schema.clear();
    if (db.startsWith(QLatin1String("postgres")))
        m_schema
            = QStringLiteral("t_") + QString::number(QRandomGenerator::global()->generate64(), 16);
}

QStringList RecorddChild::commonArguments() const
{
    // An empty configuration: the machine's /etc/varnock/recordd.conf (an
    // installed package's) must not reach a test's server.
    QStringList args {QStringLiteral("--config"), QStringLiteral("/dev/null"),
                      QStringLiteral("--data"), m_data.path()};
    if (!m_db.isEmpty())
        args << QStringLiteral("--db") << m_db;
    if (!m_schema.isEmpty())
        args << QStringLiteral("--db-schema") << m_schema;
    return args;
}

QProcessEnvironment RecorddChild::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VARNOCK_API_KEY"), apiKey());
    // The environment and the --data argument point at the same temporary folder.
    env.insert(QStringLiteral("VARNOCK_HOME"), m_data.path());
    return env;
}

bool RecorddChild::admin(const QString &binDir, const QStringList &args, QString *output)
{
    QProcess p;
    p.setProcessEnvironment(environment());
    // The first argument stays the subcommand, followed by the common arguments and then the rest.
    p.start(QDir(binDir).filePath(QStringLiteral("varnock-recordd")),
            QStringList {args.value(0)} + commonArguments() + args.mid(1));
    // A timeout, a crash or a non-zero exit all count as failure; the output is collected in each
    // case.
    const bool ok
        = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    *output = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    return ok;
}

RecorddChild::~RecorddChild()
{
    stop();
}

QString RecorddChild::apiKey()
{
    return QStringLiteral("e2e-test-key-0123456789abcdef");
}

QString RecorddChild::adminKey()
{
    return QStringLiteral("e2e-admin-key-0123456789abcdef");
}

std::unique_ptr<ScopedEnv> RecorddChild::asAdmin()
{
    return std::make_unique<ScopedEnv>("VARNOCK_API_KEY", adminKey());
}

bool RecorddChild::start(const QString &binDir, QString *error)
{
    // Every failure appends what the server printed so far to the error text and then stops the
    // server.
    auto fail = [&](const QString &text) {
        if (error)
            *error = text + QStringLiteral("\n") + m_output;
        stop();
        return false;
    };
    const QString binary = QDir(binDir).filePath(QStringLiteral("varnock-recordd"));
    if (!QFileInfo(binary).isExecutable())
        return fail(QStringLiteral("varnock-recordd not built: ") + binary);
    if (!m_data.isValid())
        return fail(QStringLiteral("no temporary folder"));

    const QString adminKeyFile = m_data.filePath(QStringLiteral("admin.key"));
    QFile keyFile(adminKeyFile);
    if (!keyFile.open(QIODevice::WriteOnly) || keyFile.write(adminKey().toLatin1()) < 0)
        return fail(QStringLiteral("cannot write ") + adminKeyFile);
    keyFile.close();

    m_process.setProcessEnvironment(environment());
    m_process.setProgram(binary);
    // One test process stands for many installations: no read or write limit per address.
    m_process.setArguments(QStringList {QStringLiteral("serve"), QStringLiteral("--listen"),
                                        QStringLiteral("127.0.0.1:0"),
                                        QStringLiteral("--access-log"), m_accessLog,
                                        QStringLiteral("--threads"), QStringLiteral("16"),
                                        QStringLiteral("--admin-key-file"), adminKeyFile,
                                        QStringLiteral("--write-rate"), QStringLiteral("0"),
                                        QStringLiteral("--read-rate"), QStringLiteral("0")}
                           + commonArguments());
    // Port 0 lets the server choose a port; the one it took is read from its output below.
    m_process.start();
    if (!m_process.waitForStarted(10000))
        return fail(QStringLiteral("varnock-recordd did not start"));

    static const QRegularExpression listening(
        QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    QDeadlineTimer deadline(20000);
    // Output is read in 200 ms steps for up to 20 s and kept in m_output, so the pattern can match
    // across reads and a failure can report everything printed.
    while (!deadline.hasExpired()) {
        m_process.waitForReadyRead(200);
        m_output += QString::fromLocal8Bit(m_process.readAllStandardError());
        m_output += QString::fromLocal8Bit(m_process.readAllStandardOutput());
        const QRegularExpressionMatch m = listening.match(m_output);
        if (m.hasMatch()) {
            m_url = QStringLiteral("http://127.0.0.1:") + m.captured(1);
            // These guards are kept until stop(), which resets them before ending the process.
            m_serverEnv = std::make_unique<ScopedEnv>("VARNOCK_RECORD_SERVER", m_url);
            m_keyEnv = std::make_unique<ScopedEnv>("VARNOCK_API_KEY", apiKey());
            return true;
        }
        // A process that exits before reporting its port fails at once instead of waiting out the
        // deadline.
        if (m_process.state() == QProcess::NotRunning)
            return fail(QStringLiteral("varnock-recordd ended early"));
    }
    return fail(QStringLiteral("varnock-recordd did not listen in time"));
}

void RecorddChild::stop()
{
    m_serverEnv.reset();
    m_keyEnv.reset();
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        // Terminate asks first; after 5 s without an exit the process is killed and given 2 s
        // more.
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    m_url.clear();
}

bool RecorddChild::isRunning() const
{
    return m_process.state() == QProcess::Running;
}

QString RecorddChild::url() const
{
    return m_url;
}

QString RecorddChild::output() const
{
    return m_output;
}
