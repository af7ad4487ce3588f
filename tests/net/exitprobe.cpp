// Starts a server-time worker and ends at once, to show that a worker still
// waiting for the record server neither crashes nor holds up the exit.
#include "net/servertime.h"

#include <QCoreApplication>
#include <QThread>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    GetCurrentDate(QStringLiteral("/"));
    QThread::msleep(300); // let the request reach the server
    return 0;
}
