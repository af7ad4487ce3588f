// Starts workers that wait for the record server and ends at once, to show
// that a worker still under way neither crashes nor holds up the exit, and
// that the program's background calls, and their threads to the end of their
// exit clean-up, are over before its statics and libraries are torn down.
#include "foundation/backgroundcall.h"
#include "net/espoobject.h"
#include "net/servertime.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<bool> g_staticsGone {false};
std::atomic<bool> g_threadEnded {false};

// Stands for the thread-exit clean-up of the libraries a worker used (for a
// Qt thread, glib's): slow, and after the work itself has ended.
struct SlowThreadExit
{
    void touch() { }
    ~SlowThreadExit()
    {
        QThread::msleep(200);
        g_threadEnded.store(true);
    }
};
thread_local SlowThreadExit t_slowExit;

// Torn down with the other statics after main returns.
struct StaticsWatch
{
    ~StaticsWatch()
    {
        if (!g_threadEnded.load()) {
            std::fputs("a worker thread was still ending when the statics were torn down\n",
                       stderr);
            std::_Exit(4);
        }
        g_staticsGone.store(true);
        QThread::msleep(100); // time for a worker still running to notice
    }
} g_watch;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    GetCurrentDate(QStringLiteral("/"));
    // A pool nobody destroys: only the end of background work at exit keeps
    // its call from outliving the statics.
    runInBackground(new WorkerPool, [] {
        t_slowExit.touch();
        TEspoObject espo(QStringLiteral("utils"));
        (void)espo.Execute(QStringLiteral("today"), RestMethod::Get);
        // Still busy for a while after its transfer was cut short at exit.
        for (int ms = 0; ms < 300; ++ms) {
            if (g_staticsGone.load()) {
                std::fputs("a background call ran on after the statics were torn down\n", stderr);
                std::_Exit(3);
            }
            QThread::msleep(1);
        }
    });
    QThread::msleep(300); // let the requests reach the server
    return 0;
}
