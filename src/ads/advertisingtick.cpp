/*
 * Runs the advertisement steps on a connection tick. It skips while the store is loading or the
 * table already has rows. Otherwise it reports the start once per object and asks the store to
 * load. When the store reports success, the menu banner starts on "MAIN" every 15 seconds.
 */
#include "ads/advertisingtick.h"

#include "ads/adrotation.h"
#include "ads/advertisementstore.h"
#include "ads/usagereports.h"
#include "foundation/datamodule.h"
#include "foundation/table.h"

AdvertisingTick::AdvertisingTick(AdvertisementStore *store, AdRotation *menuBanner, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_menuBanner(menuBanner)
{
    // Every finished signal of the store comes here, including loads started elsewhere.
    connect(store, &AdvertisementStore::finished, this, &AdvertisingTick::onLoaded);
}

void AdvertisingTick::run(Table *table)
{
    if (!table && TMyDataModule::instance())
        table = TMyDataModule::instance()->cdsAdvertising();
    // A load still under way answers this tick too.
    if (!m_store || m_store->isLoading()
        || (table && table->isActive() && table->totalRowCount() > 0))
        return;
    if (!m_startReported) {
        m_startReported = true;
        ExecuteProduct();
    }
    m_store->getAllAd(table);
}

void AdvertisingTick::onLoaded(bool ok)
{
    // A failed load leaves the banner untouched.
    if (ok && m_menuBanner)
        m_menuBanner->ShowAd(QStringLiteral("MAIN"), 15);
}
