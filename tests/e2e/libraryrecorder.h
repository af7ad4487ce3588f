#pragma once

#include "scan/gamelibrary.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>

// Connects to every window-facing signal of a game library controller and
// keeps what it was told, in order, as the shell would see it.
struct LibraryRecorder
{
    explicit LibraryRecorder(GameLibrary &library)
        : lib(library)
    {
        QObject::connect(&lib, &GameLibrary::message,
                         [this](const QString &text) { messages.append(text); });
        // The buttons as they stand while each count is shown.
        QObject::connect(&lib, &GameLibrary::countTextChanged, [this](const QString &text) {
            counts.append(text);
            buttonsAtCount.append(allButtonsEnabled());
        });
        auto buttonChanged = [this](bool) {
            if (!buttonsAtCount.isEmpty())
                buttonsAtCount.last() = allButtonsEnabled();
        };
        QObject::connect(&lib, &GameLibrary::findGameEnabledChanged, buttonChanged);
        QObject::connect(&lib, &GameLibrary::checkUpdateEnabledChanged, buttonChanged);
        QObject::connect(&lib, &GameLibrary::gameInfoEnabledChanged, buttonChanged);
        QObject::connect(&lib, &GameLibrary::settingsPageRequested,
                         [this] { ++settingsPageRequests; });
        QObject::connect(&lib, &GameLibrary::gameInfoRequested, [this] { ++gameInfoRequests; });
        QObject::connect(&lib, &GameLibrary::tableAttachedChanged,
                         [this](bool attached) { this->attached = attached; });
        QObject::connect(&lib, &GameLibrary::loadingPanelVisibleChanged,
                         [this](bool visible) { loadingVisible = visible; });
    }

    bool allButtonsEnabled() const
    {
        return lib.isFindGameEnabled() && lib.isCheckUpdateEnabled() && lib.isGameInfoEnabled();
    }

    // Lets the main thread run the completion steps until every worker ended.
    // Sleeps in an event loop (processEvents with a time limit would spin a
    // core the workers need) until the last sync completes or time runs out.
    bool waitForSyncs(int msecs = 30000)
    {
        if (lib.runningSyncs() > 0) {
            QEventLoop loop;
            QObject::connect(&lib, &GameLibrary::syncsFinished, &loop, &QEventLoop::quit);
            QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return lib.runningSyncs() == 0;
    }

    // Sleeps in an event loop until the scan run has ended (its last lookup).
    bool waitForScan(int msecs = 30000)
    {
        if (lib.isScanRunning()) {
            QEventLoop loop;
            QObject::connect(&lib, &GameLibrary::scanFinished, &loop, &QEventLoop::quit);
            QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return !lib.isScanRunning();
    }

    GameLibrary &lib;
    QStringList messages;
    QStringList counts;
    QList<bool> buttonsAtCount;
    int settingsPageRequests = 0;
    int gameInfoRequests = 0;
    bool attached = true;
    bool loadingVisible = false;
};
