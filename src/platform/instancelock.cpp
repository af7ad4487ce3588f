#include "platform/instancelock.h"

#include <QFile>
#include <QLockFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

InstanceLock::InstanceLock(const QString &path)
    : m_path(path)
{
}

#ifdef Q_OS_UNIX

InstanceLock::~InstanceLock()
{
    if (m_fd < 0)
        return;
    // Removed while still held: whoever opened it before fails the check in
    // tryLock() and makes a new one.
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
}

InstanceLock::Result InstanceLock::tryLock()
{
    if (m_fd >= 0)
        return Result::Locked;
    const QByteArray path = QFile::encodeName(m_path);
    // A holder that ends between our open and our lock has removed the file
    // we locked: then we try again on the new one.
    for (int attempt = 0; attempt < 5; ++attempt) {
        int fd;
        do {
            fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0)
            return errno == EACCES || errno == EPERM || errno == EROFS ? Result::PermissionError
                                                                       : Result::Error;
        int rc;
        do {
            rc = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            const int error = errno;
            ::close(fd);
            return error == EWOULDBLOCK ? Result::HeldElsewhere : Result::Error;
        }
        struct stat locked, named;
        if (::fstat(fd, &locked) == 0 && ::stat(path.constData(), &named) == 0
            && locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
            m_fd = fd;
            return Result::Locked;
        }
        ::close(fd);
    }
    return Result::Error;
}

bool InstanceLock::isLocked() const
{
    return m_fd >= 0;
}

#else

InstanceLock::~InstanceLock() = default;

InstanceLock::Result InstanceLock::tryLock()
{
    if (m_file && m_file->isLocked())
        return Result::Locked;
    m_file = std::make_unique<QLockFile>(m_path);
    // Never stale by age: only a lock whose owner is gone is taken over.
    m_file->setStaleLockTime(0);
    if (m_file->tryLock(0))
        return Result::Locked;
    switch (m_file->error()) {
    case QLockFile::LockFailedError:
        return Result::HeldElsewhere;
    case QLockFile::PermissionError:
        return Result::PermissionError;
    default:
        return Result::Error;
    }
}

bool InstanceLock::isLocked() const
{
    return m_file && m_file->isLocked();
}

#endif
