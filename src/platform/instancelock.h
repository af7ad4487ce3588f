#pragma once

#include <QString>

#include <memory>

class QLockFile;

// The lock that makes one process the first instance. On Unix it is an flock
// on a file: the kernel releases it when its holder ends, however it ends, so
// a file left by a crash holds nothing, and taking it writes nothing to disk
// (no sync at start-up). The holder removes the file when it ends normally.
// Holders that use QLockFile (which also flocks its file) are seen as holders.
// Elsewhere it is a QLockFile whose owner, when gone, is taken over.
class InstanceLock
{
public:
    enum class Result {
        Locked, // we hold it
        HeldElsewhere, // another process holds it
        PermissionError, // the file may not be created or opened
        Error, // any other failure
    };

    explicit InstanceLock(const QString &path);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    Result tryLock();
    bool isLocked() const;
    QString path() const { return m_path; }

private:
    QString m_path;
#ifdef Q_OS_UNIX
    int m_fd = -1;
#else
    std::unique_ptr<QLockFile> m_file;
#endif
};
