#pragma once

#include "foundation/table.h"

#include <QObject>

// Owns the program's in-memory tables. One per process, created at start-up
// (tests create their own); instance() is the current one.
//
// cdsAdvertising is created with the module. cdsPs4 and cdsCashGameSite are
// created by their users (the scan run, the shared game cache) through
// createPs4() / createCashGameSite(), which make the table once and then only
// empty it. The field lists are those of the game records section.
class TMyDataModule : public QObject
{
    Q_OBJECT
public:
    explicit TMyDataModule(QObject *parent = nullptr);
    ~TMyDataModule() override;

    static TMyDataModule *instance();

    Table *cdsPs4() const; // nullptr until created
    Table *cdsCashGameSite() const; // nullptr until created
    Table *cdsCashGameLocal() const;
    Table *cdsAdvertising() const;

    Table *createPs4(); // creates (first call) or empties (later calls)
    Table *createCashGameSite(); // creates (first call) or empties (later calls)

    static QVector<FieldDef> ps4Fields();
    static QVector<FieldDef> cashGameSiteFields();
    static QVector<FieldDef> cashGameLocalFields();
    static QVector<FieldDef> advertisingFields();

private:
    Table *m_ps4 = nullptr;
    Table *m_cashGameSite = nullptr;
    Table *m_cashGameLocal = nullptr;
    Table *m_advertising = nullptr;
};
