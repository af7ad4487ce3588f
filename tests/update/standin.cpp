// Stands in for the program in the installer tests: appends "<pid> <version>"
// (version.txt beside it) to started.txt beside it and waits. Asked to end,
// its main thread ends first while another thread keeps the process, and so
// the mapped executable, alive a moment longer: the window in which a copy
// over the executable fails with "Text file busy". Ends by itself after a
// minute, so nothing is left behind.

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include <pthread.h>
#include <unistd.h>

int main(int, char **argv)
{
    std::string self = argv[0];
    char link[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", link, sizeof link - 1);
    if (n > 0)
        self.assign(link, size_t(n));
    const std::string folder = self.substr(0, self.rfind('/') + 1);

    std::string version = "(none)";
    std::ifstream(folder + "version.txt") >> version;
    std::ofstream(folder + "started.txt", std::ios::app) << getpid() << ' ' << version << '\n';

    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, nullptr);
    timespec minute = {60, 0};
    sigtimedwait(&term, nullptr, &minute);

    std::thread([]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        _exit(0);
    }).detach();
    pthread_exit(nullptr);
}
