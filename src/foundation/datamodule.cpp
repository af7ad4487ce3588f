/*
 * Holds the program's in-memory tables, their column layouts and one current instance reachable
 * through instance(). The advertising and local cash-game tables are built in the constructor. The
 * PS4 and cash-game-site tables are made by their create methods, which empty and reuse an
 * existing table, so the getters for those two return null until create has run. Each table is a
 * child of the module and is destroyed with it.
 */
#include "datamodule.h"

#include <QPointer>

namespace {

// A QPointer becomes null by itself once the module is destroyed, so instance() then returns null.
QPointer<TMyDataModule> g_instance;

// A text column with its maximum length; typed columns carry 0 as their length.
FieldDef text(const char *name, int maxLength)
{
    return {QString::fromLatin1(name), FieldType::Text, maxLength};
}

FieldDef typed(const char *name, FieldType type)
{
    return {QString::fromLatin1(name), type, 0};
}

} // namespace

TMyDataModule::TMyDataModule(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("TMyDataModule"));
    m_advertising = new Table(QStringLiteral("cdsAdvertising"), advertisingFields(), this);
    m_cashGameLocal = new Table(QStringLiteral("cdsCashGameLocal"), cashGameLocalFields(), this);
    // A module constructed later replaces an earlier one as the instance.
    g_instance = this;
}

TMyDataModule::~TMyDataModule()
{
    // Only the module that is still registered clears the instance, so destroying an older module
    // leaves a newer one in place.
    if (g_instance == this)
        g_instance = nullptr;
}

TMyDataModule *TMyDataModule::instance()
{
    return g_instance;
}

Table *TMyDataModule::cdsPs4() const
{
    return m_ps4;
}

Table *TMyDataModule::cdsCashGameSite() const
{
    return m_cashGameSite;
}

Table *TMyDataModule::cdsCashGameLocal() const
{
    return m_cashGameLocal;
}

Table *TMyDataModule::cdsAdvertising() const
{
    return m_advertising;
}

Table *TMyDataModule::createPs4()
{
    // An existing table is emptied rather than replaced, so a pointer obtained earlier stays valid
    // and sees the new rows.
    if (m_ps4)
        m_ps4->emptyTable();
    else
        m_ps4 = new Table(QStringLiteral("cdsPs4"), ps4Fields(), this);
    return m_ps4;
}

Table *TMyDataModule::createCashGameSite()
{
    if (m_cashGameSite)
        m_cashGameSite->emptyTable();
    else
        m_cashGameSite = new Table(QStringLiteral("cdsCashGameSite"), cashGameSiteFields(), this);
    return m_cashGameSite;
}

QVector<FieldDef> TMyDataModule::ps4Fields()
{
    return {
        text("title", 512),
        text("region", 5),
        typed("icon", FieldType::Binary),
        text("code", 10),
        text("urlImage", 1024),
        text("platform", 20),
        text("localVersion", 20),
        typed("state", FieldType::Integer),
        text("content", 512),
        text("category", 512),
        typed("PS4ProEnhanced", FieldType::Boolean),
        text("isVrType", 20),
        text("LastPatch", 20),
        text("HistoryPatch", 512),
        text("key", 512),
        typed("found", FieldType::Boolean),
        typed("error", FieldType::Boolean),
        text("path", 512),
        typed("image", FieldType::Binary),
    };
}

QVector<FieldDef> TMyDataModule::cashGameSiteFields()
{
    // Two columns per line; region allows 20 characters here but only 5 in the PS4 and local
    // layouts.
    return {
        text("id", 20),         text("title", 512),
        text("region", 20),     text("code", 10),
        text("urlImage", 1024), text("platform", 20),
        text("key", 512),       typed("found", FieldType::Boolean),
        text("version", 10),    typed("dateUpdate", FieldType::DateTime),
    };
}

QVector<FieldDef> TMyDataModule::cashGameLocalFields()
{
    return {
        text("title", 512),
        text("region", 5),
        text("code", 10),
        text("urlImage", 1024),
        text("platform", 20),
        text("key", 512),
        typed("found", FieldType::Boolean),
    };
}

QVector<FieldDef> TMyDataModule::advertisingFields()
{
    return {
        typed("active", FieldType::Boolean),
        text("adType", 20),
        text("hint", 1024),
        text("imageId", 20),
        typed("image", FieldType::Binary),
        text("link", 512),
        text("startDate", 20),
        text("endDate", 20),
        text("id", 20),
        typed("priority", FieldType::Integer),
    };
}
