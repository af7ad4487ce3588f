#pragma once

#include "links/packlinkprobe.h"

#include <QList>
#include <QObject>

#include <memory>
#include <vector>

// Turns the link of one part of a split package into the list of its part
// links. The probes run on a worker thread, one after another, and every row
// reaches the main thread as soon as its answer has arrived, so the window
// stays responsive however slow the server is. A new generation, or cancel(),
// stops the one under way: its remaining rows are never delivered.
class PackLinkGenerator : public QObject
{
    Q_OBJECT
public:
    explicit PackLinkGenerator(QObject *parent = nullptr);
    // Stops the probes under way and waits for their threads.
    ~PackLinkGenerator() override;

    // Removes the rows of an earlier generation and starts a new one. Returns
    // false, and probes nothing, for a link that is not http or https.
    bool generate(const QString &mainLink, int countPack);
    void cancel();

    bool isRunning() const { return m_running; }
    const QList<PackLinkRow> &rows() const { return m_rows; }
    // The number of the next part to probe; -1 while the only link is the
    // undivided one.
    int CountLink() const { return m_countLink; }
    // The links of every row from the top down, joined by a carriage return.
    QString allLinks() const { return PackLinks::joinLinks(m_rows); }

Q_SIGNALS:
    void cleared();
    void rowAdded(const PackLinkRow &row);
    void runningChanged(bool running);
    // A generation ran to its end (not sent for a cancelled one).
    void finished();

private:
    struct Job;
    void reapEndedJobs();
    void deliverRow(quint64 generation, const PackLinkRow &row);
    void deliverEnd(quint64 generation, int countLink);
    void setRunning(bool running);

    std::vector<std::unique_ptr<Job>> m_jobs;
    quint64 m_generation = 0;
    QList<PackLinkRow> m_rows;
    int m_countLink = -1;
    bool m_running = false;
};
