#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>

#include <optional>

class Table;

// One advertisement of a banner's own list (cdsAdData).
struct AdItem
{
    QString hint;
    QString link;
    QByteArray image;
    QString id;
    int Priority = 0;
};

// What a banner frame (TfrmAdvertising) does, without its widgets: its own
// list of one placement's advertisements, copied from cdsAdvertising on the
// first ShowAd and ordered by Priority; the rotation timer; the shown
// advertisement's picture, hint and link; the click.
class AdRotation : public QObject
{
    Q_OBJECT
public:
    explicit AdRotation(QObject *parent = nullptr);

    // Fills the list from `source` (cdsAdvertising of the data module when
    // null) on the first call, then shows the first advertisement and rotates
    // every `Secend` seconds. Later calls restart at the first advertisement.
    void ShowAd(const QString &AdType, int Secend, Table *source = nullptr);

    // The frame's click: reports it and opens the link, when the shown
    // advertisement has a web link.
    void AdImageClick();

    bool isListCreated() const { return m_created; }
    const QVector<AdItem> &cdsAdData() const { return m_items; }
    int currentIndex() const { return m_current; } // -1 before the first ShowAd
    QTimer *tmrAd() { return &m_timer; }

    QImage picture() const { return m_picture; }
    QString hint() const { return m_hint; }
    QString Link() const { return m_link; }
    // The hand pointer shows, and a click does something, only for these.
    bool linkOpens() const { return isWebLink(m_link); }

    // An http or https address with a host: nothing else is handed to the
    // system (no files, scripts or other schemes from the server's data).
    static bool isWebLink(const QString &link);

Q_SIGNALS:
    // The picture, hint or link changed.
    void adChanged();

private:
    void fill(const QString &AdType, Table *source);
    void UpdateAd();
    void tmrAdTimer();

    QVector<AdItem> m_items;
    QVector<std::optional<QImage>> m_decoded; // per item, decoded when first shown
    bool m_created = false;
    int m_current = -1;
    QTimer m_timer;
    QImage m_picture;
    QString m_hint;
    QString m_link;
};

// Height of the games page banner for a window `width` wide: width ÷ 9.9,
// rounded to the nearest integer, halves to even.
int gamesBannerHeight(double width);
