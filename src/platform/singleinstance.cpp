#include "platform/singleinstance.h"

#include "foundation/eventlog.h"
#include "platform/handoffrecord.h"
#include "platform/instancelock.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <algorithm>

namespace {

const QString kClassName = QStringLiteral("SingleInstance");

// The acknowledgement: the receiver's process id, 8 bytes little-endian.
constexpr int AckSize = 8;
// A client that connects and then stalls is dropped after this long.
constexpr int ReceiveTimeoutMs = 5000;
// Pause between connection attempts while the first instance is starting.
constexpr int RetryPauseMs = 50;

} // namespace

QString SingleInstance::instanceName()
{
    return QStringLiteral("624A553E-5561-48F9-90C1-1A5AA7DBB4BD");
}

QString SingleInstance::defaultRuntimeDir()
{
    QString overridden = qEnvironmentVariable("VARNOCK_RUNTIME_DIR");
    if (!overridden.isEmpty())
        return overridden;
    // Per user and private (0700) on Linux; the local application data folder on Windows.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

SingleInstance::SingleInstance(const QString &runtimeDir, QObject *parent)
    : QObject(parent)
    , m_runtimeDir(runtimeDir.isEmpty() ? defaultRuntimeDir() : runtimeDir)
{
}

SingleInstance::~SingleInstance()
{
    // Stop listening before the lock goes, so a new first instance never
    // finds our socket after taking the lock.
    delete m_server;
    m_server = nullptr;
    m_lock.reset();
}

QString SingleInstance::lockFilePath() const
{
#ifdef Q_OS_UNIX
    // Not the ".lock" of earlier versions (a QLockFile): they would take a
    // file left by a crash of this one for a running instance.
    return QDir(m_runtimeDir).filePath(instanceName() + QStringLiteral(".flock"));
#else
    return QDir(m_runtimeDir).filePath(instanceName() + QStringLiteral(".lock"));
#endif
}

QString SingleInstance::serverName() const
{
#ifdef Q_OS_WIN
    // Pipe names are machine-wide: tie the name to the user's own folder.
    const QByteArray hash
        = QCryptographicHash::hash(QDir::cleanPath(m_runtimeDir).toUtf8(), QCryptographicHash::Sha1)
              .toHex()
              .left(16);
    return instanceName() + QLatin1Char('-') + QString::fromLatin1(hash);
#else
    // A full path keeps the socket inside the user's private runtime folder
    // instead of the shared temporary folder.
    return QDir(m_runtimeDir).filePath(instanceName() + QStringLiteral(".socket"));
#endif
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

SingleInstance::Role SingleInstance::start(Listening listening)
{
    if (m_lock && m_lock->isLocked())
        return Role::Primary;
    if (!QDir().mkpath(m_runtimeDir)) {
        m_error = QStringLiteral("Cannot create the folder %1").arg(m_runtimeDir);
        AddLog(kClassName, QStringLiteral("start.Error"), m_error, true);
        return Role::Failed;
    }
    m_lock = std::make_unique<InstanceLock>(lockFilePath());
    switch (m_lock->tryLock()) {
    case InstanceLock::Result::Locked:
        if (listening == Listening::Now)
            listen();
        return Role::Primary;
    case InstanceLock::Result::HeldElsewhere:
        return Role::Secondary;
    case InstanceLock::Result::PermissionError:
        m_error = QStringLiteral("No permission to create the lock file %1").arg(lockFilePath());
        break;
    case InstanceLock::Result::Error:
        m_error = QStringLiteral("Cannot create the lock file %1").arg(lockFilePath());
        break;
    }
    AddLog(kClassName, QStringLiteral("start.Error"), m_error, true);
    return Role::Failed;
}

void SingleInstance::listen()
{
    if (m_server || !(m_lock && m_lock->isLocked()))
        return;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    // A socket left by a crashed instance; it is ours to remove since we hold the lock.
    QLocalServer::removeServer(serverName());
    if (!m_server->listen(serverName())) {
        // We still run as the only instance; later starts just cannot hand over.
        m_error = m_server->errorString();
        AddLog(kClassName, QStringLiteral("listen.Error"), m_error, true);
    }
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(ReceiveTimeoutMs, socket, [socket] {
            AddLog(kClassName, QStringLiteral("receive.Error"), QStringLiteral("Timed out"), true);
            socket->abort();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void SingleInstance::onReadyRead(QLocalSocket *socket)
{
    // The record collects in a property of its socket. Never read more than
    // the header announces, and never more than HandOffRecord::MaxDataSize.
    QByteArray record = socket->property("record").toByteArray();
    if (socket->property("done").toBool()) {
        socket->readAll();
        return;
    }
    if (record.size() < HandOffRecord::HeaderSize)
        record += socket->read(HandOffRecord::HeaderSize - record.size());
    if (record.size() < HandOffRecord::HeaderSize) {
        socket->setProperty("record", record);
        return;
    }
    const std::optional<quint32> cbData = HandOffRecord::dataSize(record);
    if (!cbData) {
        AddLog(kClassName, QStringLiteral("receive.Error"),
               QStringLiteral("Malformed record header"), true);
        socket->abort();
        return;
    }
    const qint64 total = HandOffRecord::HeaderSize + qint64(*cbData);
    record += socket->read(total - record.size());
    if (record.size() < total) {
        socket->setProperty("record", record);
        return;
    }
    socket->setProperty("record", QVariant());
    socket->setProperty("done", true);

    const std::optional<QString> folder = HandOffRecord::decode(record);
    if (!folder) {
        AddLog(kClassName, QStringLiteral("receive.Error"),
               QStringLiteral("Record without terminating null"), true);
        socket->abort();
        return;
    }
    QPointer<QLocalSocket> guard(socket);
    Q_EMIT folderReceived(*folder);
    if (!guard)
        return;
    char ack[AckSize];
    qToLittleEndian<quint64>(quint64(QCoreApplication::applicationPid()), ack);
    socket->write(ack, AckSize);
    socket->disconnectFromServer(); // flushes the acknowledgement first
}

SingleInstance::HandOffResult SingleInstance::SendParam(const QString &folder, int connectWindowMs,
                                                        int ackTimeoutMs)
{
    AddLog(QStringLiteral("Utility"), QStringLiteral("SendParam.param"), folder, true);
    const QByteArray record = HandOffRecord::encode(folder);
    if (record.size() - HandOffRecord::HeaderSize > int(HandOffRecord::MaxDataSize)) {
        AddLog(QStringLiteral("Utility"), QStringLiteral("SendParam.Error"),
               QStringLiteral("Folder text too long"), true);
        return HandOffResult::Failed;
    }

    QLocalSocket socket;
    QElapsedTimer clock;
    clock.start();
    // The first instance may hold the lock but not listen yet: retry briefly.
    for (;;) {
        socket.connectToServer(serverName());
        const int remaining = std::max(1, connectWindowMs - int(clock.elapsed()));
        if (socket.waitForConnected(remaining))
            break;
        socket.abort();
        if (clock.elapsed() + RetryPauseMs > connectWindowMs) {
            AddLog(QStringLiteral("Utility"), QStringLiteral("SendParam.Error"),
                   QStringLiteral("No running instance: %1").arg(socket.errorString()), true);
            return HandOffResult::NoInstance;
        }
        QThread::msleep(RetryPauseMs);
    }

    clock.restart();
    const auto left = [&] { return std::max(1, ackTimeoutMs - int(clock.elapsed())); };
    socket.write(record);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(left()))
            break;
    }
    QByteArray ack;
    while (ack.size() < AckSize && clock.elapsed() < ackTimeoutMs) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(left()))
            break;
        ack += socket.read(AckSize - ack.size());
    }
    if (ack.size() < AckSize) {
        AddLog(QStringLiteral("Utility"), QStringLiteral("SendParam.Error"),
               QStringLiteral("Not acknowledged: %1").arg(socket.errorString()), true);
        return HandOffResult::Failed;
    }
    // The receiver's process id stands where the window handle was logged.
    const quint64 receiver = qFromLittleEndian<quint64>(ack.constData());
    AddLog(QStringLiteral("Utility"), QStringLiteral("SendParam"), QString::number(receiver), true);
    return HandOffResult::Delivered;
}
