#pragma once

#include <QObject>
#include <QString>

class Table;

// The advertisements valid today for this product (CAdvertising on the record
// server), kept in cdsAdvertising and saved to data/Advertising.dat, which is
// the fallback when the server cannot be asked.
class AdvertisementStore : public QObject
{
    Q_OBJECT
public:
    explicit AdvertisementStore(QObject *parent = nullptr);

    // getAllAd: the list query and the picture downloads run on a worker; the
    // table is filled and saved on this object's thread, which then emits
    // finished(). A call while a load runs starts nothing. `table` defaults to
    // cdsAdvertising of the data module.
    void getAllAd(Table *table = nullptr);
    bool isLoading() const { return m_loading; }

    static QString filePath(); // data/Advertising.dat
    // "Please run the program again."
    static QString damagedFileMessage();

Q_SIGNALS:
    // true: the table holds the list just fetched or the saved one.
    void finished(bool ok);
    // The saved file was unreadable and has been deleted: the receiver shows
    // `message` and ends the program in order.
    void fatalFileError(const QString &message);

private:
    struct Fetched;
    static Fetched fetch();
    void apply(Table *table, const Fetched &fetched);

    bool m_loading = false;
};
