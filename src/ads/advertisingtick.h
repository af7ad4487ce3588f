#pragma once

#include <QObject>
#include <QPointer>

class AdRotation;
class AdvertisementStore;
class Table;

// The connection monitor's advertisement steps, run on a tick that finds the
// connection up: while no advertisement is loaded, report the start, load the
// advertisements and, once they are there, start the menu banner ("MAIN",
// 15 s). The start is reported once per run, however many ticks find the
// table still empty.
class AdvertisingTick : public QObject
{
    Q_OBJECT
public:
    AdvertisingTick(AdvertisementStore *store, AdRotation *menuBanner, QObject *parent = nullptr);

    // `table` defaults to cdsAdvertising of the data module.
    void run(Table *table = nullptr);

    bool startReported() const { return m_startReported; }

private:
    void onLoaded(bool ok);

    QPointer<AdvertisementStore> m_store;
    QPointer<AdRotation> m_menuBanner;
    bool m_startReported = false;
};
