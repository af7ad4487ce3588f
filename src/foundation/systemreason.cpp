/*
 * Turns errno values into short translated phrases for user messages. A code that is not listed
 * shows its number in a general phrase.
 */
#include "foundation/systemreason.h"

#include <QCoreApplication>

#include <cerrno>

QString systemReason(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return QCoreApplication::translate("SystemReason", "the folder does not exist");
    case EACCES:
    case EPERM:
        return QCoreApplication::translate("SystemReason", "permission denied");
    case ENOSPC:
#ifdef EDQUOT
    // Only where the platform defines EDQUOT: an exhausted quota reads as a full disk.
    case EDQUOT:
#endif
        return QCoreApplication::translate("SystemReason", "the disk is full");
    case EROFS:
        return QCoreApplication::translate("SystemReason", "the disk is read-only");
    case ENAMETOOLONG:
        return QCoreApplication::translate("SystemReason", "the name is too long");
    default:
        return QCoreApplication::translate("SystemReason", "the disk could not be written (%1)")
            .arg(error);
    }
}

QString systemReadReason(int error)
{
    // Missing-file and permission codes share the write wording. Any other code, ENOSPC included,
    // gets the read phrase with its number.
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
        return systemReason(error);
    default:
        return QCoreApplication::translate("SystemReason", "the disk could not be read (%1)")
            .arg(error);
    }
}
