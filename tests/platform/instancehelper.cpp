// A small program for the single-instance tests:
//   platform_instance_helper RUNTIME_DIR [--hold-lock MS] [FOLDER]
// As the first instance it prints "PRIMARY" and then "FOLDER <base64 of UTF-8>"
// for every folder handed to it. As a later instance it hands FOLDER over and
// exits 0 when delivered, 3 when nobody listened, 4 when not acknowledged.
// --hold-lock keeps the lock without listening for MS milliseconds first, as a
// first instance does while it is still starting.
#include "platform/singleinstance.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return 2;
    const QString runtimeDir = args.takeFirst();
    int holdMs = 0;
    if (args.size() >= 2 && args.first() == QLatin1String("--hold-lock")) {
        holdMs = args.at(1).toInt();
        args = args.mid(2);
    }
    const QString folder = args.value(0);

    SingleInstance instance(runtimeDir);
    // A first instance still starting holds the lock but does not listen yet;
    // it takes the lock once, as the program does, so that no later start can
    // slip in between.
    const SingleInstance::Role role = instance.start(holdMs > 0 ? SingleInstance::Listening::Later
                                                                : SingleInstance::Listening::Now);
    if (holdMs > 0) {
        if (role != SingleInstance::Role::Primary)
            return 5;
        std::printf("HOLDING\n");
        std::fflush(stdout);
        QThread::msleep(ulong(holdMs));
        instance.listen();
    }

    switch (role) {
    case SingleInstance::Role::Failed:
        return 2;
    case SingleInstance::Role::Secondary:
        switch (instance.SendParam(folder)) {
        case SingleInstance::HandOffResult::Delivered:
            return 0;
        case SingleInstance::HandOffResult::NoInstance:
            return 3;
        case SingleInstance::HandOffResult::Failed:
            return 4;
        }
        return 4;
    case SingleInstance::Role::Primary:
        break;
    }
    QObject::connect(&instance, &SingleInstance::folderReceived, [](const QString &received) {
        std::printf("FOLDER %s\n", received.toUtf8().toBase64().constData());
        std::fflush(stdout);
    });
    std::printf(instance.isListening() ? "PRIMARY\n" : "PRIMARY-DEAF\n");
    std::fflush(stdout);
    return app.exec();
}
