/*
 * Downloads an update archive over HTTP or HTTPS with libcurl on a worker thread and hands every
 * event back through post. A HEAD request (headRequest) first learns the status, size and range
 * support. transfer then splits the body into at most threadCount ranged parts. Each part is
 * written by onBody into its own part file, and one multi handle drives all of them. The parts are
 * then joined into part 0, which replaces the target file. Stopping works through one shared
 * atomic flag that both onProgress and the multi loop check. launch runs at most one worker at a
 * time, guarded by m_busy, which is cleared only by the worker's last posted step.
 */
#include "update/updatedownloader.h"

#include "foundation/endpoints.h"
#include "foundation/handover.h"
#include "foundation/savefile.h"
#include "net/curlrequest.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <curl/curl.h>

#include <vector>

namespace {

// Shortest wait for the next byte before a connection counts as dead.
constexpr long kIdleSeconds = 60;
// Bounds connection setup only; once bytes flow, the idle limit takes over.
constexpr long kConnectSeconds = 30;
// When the server announces no size, the archive still has a bound.
constexpr qint64 kUnannouncedLimit = qint64(1) << 30;

// Headers of the most recent response as onHeader parses them; a length of -1 means there was no
// valid Content-Length.
struct Answer
{
    long status = 0;
    qint64 length = -1;
    bool acceptRanges = false;
    QByteArray disposition;
};

// curl calls this once per header line. A status line resets the Answer, so headers of an earlier
// response in the same transfer (an interim 1xx) do not mix into the final one. Returning
// size*count tells curl the line was taken; any other value would abort. Example: "Content-Length:
// 1048576\r\n" is trimmed, the colon is found at 14, the name becomes "content-length" and the
// length becomes 1048576.
size_t onHeader(char *data, size_t size, size_t count, void *user)
{
    auto *a = static_cast<Answer *>(user);
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    if (line.startsWith("HTTP/")) {
        *a = Answer();
        return size * count;
    }
    const qsizetype colon = line.indexOf(':');
    // Skips the blank line that ends the headers, and any line without a name before the colon.
    if (colon <= 0)
        return size * count;
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "content-length") {
        bool ok = false;
        const qint64 n = value.toLongLong(&ok);
        // A negative or non-numeric value counts as not announced.
        a->length = ok && n >= 0 ? n : -1;
    } else if (name == "accept-ranges") {
        // Only "bytes" (in any case) enables ranges, so "none" or a missing header leaves ranges
        // off.
        a->acceptRanges = value.toLower() == "bytes";
    } else if (name == "content-disposition") {
        a->disposition = value;
    }
    return size * count;
}

// Ends a connection (also while it connects) once the transfer is asked to stop.
int onProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A nonzero return makes curl abort with CURLE_ABORTED_BY_CALLBACK; the flag is the job's
    // shared stop flag, so stop() and the destructor reach every open handle.
    return static_cast<std::atomic<bool> *>(user)->load() || net::transfersAborted() ? 1 : 0;
}

// The downloader's settings copied in launch, so the worker never reads the object's members; only
// stop is shared with the object, and progress is called on the worker thread.
struct Job
{
    QByteArray url;
    QList<QByteArray> headers;
    QString file;
    int threadCount = 2;
    qint64 minSegmentSize = 0;
    std::shared_ptr<std::atomic<bool>> stop;
    std::function<void(qint64, qint64, double, double, double)> progress;
};

// Owns one curl easy handle, its header list and its error buffer. curl keeps the addresses of
// answer and m_error, so copying is deleted, which also leaves Easy without moves.
class Easy
{
public:
    explicit Easy(const Job &job)
        : m_curl(curl_easy_init())
    {
        // The header list is built even when init failed, and the destructor frees it in either
        // case.
        for (const QByteArray &h : job.headers)
            m_headers = curl_slist_append(m_headers, h.constData());
        if (!m_curl)
            return;
        curl_easy_setopt(m_curl, CURLOPT_URL, job.url.constData());
        curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
        // curl writes a readable reason here when a call fails, and errorText prefers it.
        curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, m_error);
        curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "http,https");
        if (const QString authorities = Endpoints::caBundle(); !authorities.isEmpty())
            curl_easy_setopt(m_curl, CURLOPT_CAINFO, QFile::encodeName(authorities).constData());
        // An update comes from the record server itself: a redirect is not
        // followed anywhere, so no other host can hand us the archive.
        curl_easy_setopt(m_curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
        // Together with LOW_SPEED_TIME, a transfer that averages under 1 byte per second for 60
        // seconds is aborted as stalled.
        curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME, kIdleSeconds);
        curl_easy_setopt(m_curl, CURLOPT_TCP_KEEPALIVE, 1L);
        curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, m_headers);
        curl_easy_setopt(m_curl, CURLOPT_HEADERFUNCTION, onHeader);
        curl_easy_setopt(m_curl, CURLOPT_HEADERDATA, &answer);
        // Without this, curl never calls the xferinfo callback, and a stop would wait for the
        // transfer to end.
        curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, job.stop.get());
    }
    ~Easy()
    {
        if (m_curl)
            curl_easy_cleanup(m_curl);
        curl_slist_free_all(m_headers);
    }
    Easy(const Easy &) = delete;
    Easy &operator=(const Easy &) = delete;

    CURL *handle() const { return m_curl; }
    // Returns the buffer's text when curl filled it, else curl's generic text for the code.
    QString errorText(CURLcode rc) const
    {
        const QString detail = QString::fromUtf8(m_error).trimmed();
        return detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(rc)) : detail;
    }

    Answer answer;

private:
    CURL *m_curl;
    curl_slist *m_headers = nullptr;
    char m_error[CURL_ERROR_SIZE] = {};
};

// Builds "HTTP <status>", adds the reason phrase when net::standardReason knows one, and for 3xx
// adds a note. Example: a 302 yields "HTTP 302", the reason if one is known, then " (redirects are
// not followed)".
QString statusError(long status)
{
    const QByteArray reason = net::standardReason(status);
    QString text = QStringLiteral("HTTP %1").arg(status);
    if (!reason.isEmpty())
        text += QLatin1Char(' ') + QString::fromLatin1(reason);
    if (status >= 300 && status < 400)
        text += QStringLiteral(" (redirects are not followed)");
    return text;
}

// NOBODY turns the request into HEAD. When perform fails, statusCode stays 0 and error is set,
// which launch treats as no answer. Because redirects are not followed, a 3xx comes back here as
// the status.
UpdateDownloader::ResourceInfo headRequest(const Job &job)
{
    UpdateDownloader::ResourceInfo info;
    Easy easy(job);
    if (!easy.handle()) {
        info.error = QStringLiteral("Could not create an HTTP client");
        return info;
    }
    curl_easy_setopt(easy.handle(), CURLOPT_NOBODY, 1L);
    const CURLcode rc = curl_easy_perform(easy.handle());
    if (rc != CURLE_OK) {
        info.error = easy.errorText(rc);
        return info;
    }
    curl_easy_getinfo(easy.handle(), CURLINFO_RESPONSE_CODE, &info.statusCode);
    info.size = easy.answer.length;
    info.acceptRanges = easy.answer.acceptRanges;
    info.contentDisposition = easy.answer.disposition;
    return info;
}

// One connection's share of the file: bytes [from, from + want) into its part file.
struct Part
{
    qint64 from = 0;
    // Also -1 for an unranged download whose size is unknown.
    qint64 want = -1; // -1: as many as come, up to kUnannouncedLimit
    bool ranged = false;
    QFile file;
    std::unique_ptr<Easy> easy;
    // Set when a range request was answered with 200; the whole download is then redone over one
    // connection.
    bool rangeIgnored = false;
    QString error;
    // Stays Broken when the failure comes from curl's result and not from onBody.
    UpdateDownloader::Failure kind = UpdateDownloader::Failure::Broken;
    long status = 0;

    // Bytes in the part file so far, resumed ones included; 0 before the file is open.
    qint64 have() const { return file.isOpen() ? file.size() : 0; }
};

// Checks the status on every chunk: a ranged part needs 206 and an unranged one needs 200.
// Returning 0 makes curl abort with a write error, and the reason is kept in the Part. Example:
// want 500, 400 bytes already in the file and a chunk of 200 gives 600 > 500, so Oversized.
size_t onBody(char *data, size_t size, size_t count, void *user)
{
    auto *p = static_cast<Part *>(user);
    const size_t bytes = size * count;
    const auto n = qint64(bytes);
    long status = 0;
    curl_easy_getinfo(p->easy->handle(), CURLINFO_RESPONSE_CODE, &status);
    if (p->ranged && status == 200) {
        p->rangeIgnored = true;
        return 0;
    }
    if (status != (p->ranged ? 206 : 200)) {
        p->error = statusError(status);
        p->kind = UpdateDownloader::Failure::ServerStatus;
        p->status = status;
        return 0;
    }
    const qint64 limit = p->want >= 0 ? p->want : kUnannouncedLimit;
    if (p->file.size() + n > limit) {
        p->error = QStringLiteral("The server sent more bytes than it announced");
        p->kind = UpdateDownloader::Failure::Oversized;
        return 0;
    }
    if (p->file.write(data, n) != n) {
        p->error
            = QStringLiteral("Cannot write %1: %2").arg(p->file.fileName(), p->file.errorString());
        p->kind = UpdateDownloader::Failure::Disk;
        return 0;
    }
    return bytes;
}

// RangeIgnored is reported ahead of any error, so the caller retries without ranges.
enum class Outcome { Done, Failed, Stopped, RangeIgnored };

// The first reason a transfer failed.
struct Why
{
    UpdateDownloader::Failure kind = UpdateDownloader::Failure::None;
    long status = 0;

    // Only the first reason sticks; later calls are ignored.
    void note(UpdateDownloader::Failure k, long s = 0)
    {
        if (kind == UpdateDownloader::Failure::None) {
            kind = k;
            status = s;
        }
    }
};

// Downloads size bytes into part files, joins them and replaces job.file. Example: size 1,000,000
// and minSegmentSize 262,144 give 3 segments, bounded by threadCount 2 to two parts of share
// 500,000. A size of 300,000 gives a single part. Each failure appends to errors and notes a Why.
Outcome transfer(const Job &job, qint64 size, bool ranged, QStringList *errors, Why *why)
{
    int count = 1;
    if (ranged && size > 0 && job.minSegmentSize > 0)
        count = int(qBound(qint64(1), size / job.minSegmentSize, qint64(job.threadCount)));
    std::vector<std::unique_ptr<Part>> parts;
    const qint64 share = count > 1 ? size / count : size;
    for (int i = 0; i < count; ++i) {
        auto p = std::make_unique<Part>();
        p->from = share * i;
        // The last part takes the remainder: with size 1,000,001 in two parts, part 1 wants
        // 500,001.
        p->want = size < 0 ? -1 : (i + 1 == count ? size - p->from : share);
        p->ranged = ranged;
        p->file.setFileName(UpdateDownloader::partFile(job.file, i));
        // Without ranges a part cannot resume; nor can one longer than its share.
        QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Append;
        // Append keeps bytes from an earlier run. Truncate is used when there are no ranges, and
        // when a leftover file is longer than this part's want.
        if (!ranged || QFileInfo(p->file.fileName()).size() > p->want)
            mode = QIODevice::WriteOnly | QIODevice::Truncate;
        if (!p->file.open(mode)) {
            errors->append(QStringLiteral("Cannot write %1: %2")
                               .arg(p->file.fileName(), p->file.errorString()));
            why->note(UpdateDownloader::Failure::Disk);
            return Outcome::Failed;
        }
        parts.push_back(std::move(p));
    }
    // A single unranged part never resumes, so parts of other splits go.
    for (int i = count; QFile::exists(UpdateDownloader::partFile(job.file, i)); ++i)
        QFile::remove(UpdateDownloader::partFile(job.file, i));

    CURLM *multi = curl_multi_init();
    // Bytes already on disk before this session, so the speed counts only new bytes.
    qint64 resumed = 0;
    for (auto &p : parts) {
        resumed += p->have();
        // A part that is already complete gets no handle; its easy stays null, and the loops below
        // skip it.
        if (p->want >= 0 && p->have() == p->want)
            continue;
        p->easy = std::make_unique<Easy>(job);
        CURL *c = p->easy->handle();
        if (!c) {
            errors->append(QStringLiteral("Could not create an HTTP client"));
            why->note(UpdateDownloader::Failure::Unreachable);
            curl_multi_cleanup(multi);
            return Outcome::Failed;
        }
        if (ranged) {
            // Asks only for what is missing. Example: from 500,000, want 500,000 and 120,000 on
            // disk gives "620000-999999".
            const QByteArray range = QByteArray::number(p->from + p->have()) + '-'
                + QByteArray::number(p->from + p->want - 1);
            curl_easy_setopt(c, CURLOPT_RANGE, range.constData());
        }
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, p.get());
        // Lets the completion loop map a finished handle back to its Part.
        curl_easy_setopt(c, CURLOPT_PRIVATE, p.get());
        curl_multi_add_handle(multi, c);
    }

    QElapsedTimer clock;
    clock.start();
    // Starts 1000 ms back, so the first unforced report goes out at once.
    qint64 lastReport = -1000;
    // Runs at most every 100 ms unless forced. Example: 600,000 received, 100,000 resumed and 2 s
    // elapsed give 250,000 B/s; with total 1,000,000, the remaining time is 1.6 s. When the size
    // is unknown, total equals received and the remaining time is 0.
    auto report = [&](bool force) {
        if (!force && clock.elapsed() - lastReport < 100)
            return;
        lastReport = clock.elapsed();
        qint64 received = 0;
        for (const auto &p : parts)
            received += p->have();
        const double elapsed = clock.elapsed() / 1000.0;
        const double speed = elapsed > 0 ? (received - resumed) / elapsed : 0.0;
        const qint64 total = size >= 0 ? size : received;
        const double remaining = speed > 0 ? (total - received) / speed : 0.0;
        job.progress(received, total, speed, elapsed, remaining);
    };

    bool stopped = false;
    // Starts at 1 only to enter the loop; curl_multi_perform sets the real count.
    int running = 1;
    while (running > 0) {
        // Checked on every pass, so a stop is seen after at most one poll wait.
        if (job.stop->load() || net::transfersAborted()) {
            stopped = true;
            break;
        }
        // A multi-level error ends the loop like completion; each part is then judged by its error
        // and its size.
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            break;
        report(false);
        if (running > 0)
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    int left = 0;
    // A part whose callback already set a reason keeps it. A part with rangeIgnored stays without
    // an error, so the retry is not logged as a failure.
    while (CURLMsg *m = curl_multi_info_read(multi, &left)) {
        if (m->msg != CURLMSG_DONE)
            continue;
        Part *p = nullptr;
        curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char **>(&p));
        if (!p || m->data.result == CURLE_OK)
            continue;
        if (p->error.isEmpty() && !p->rangeIgnored)
            p->error = p->easy->errorText(m->data.result);
    }
    // Handles leave the multi before it is cleaned up; the Easy objects are freed later with the
    // parts.
    for (auto &p : parts) {
        if (p->easy)
            curl_multi_remove_handle(multi, p->easy->handle());
    }
    curl_multi_cleanup(multi);
    // A write the disk refused surfaces here at the latest (buffered bytes).
    for (auto &p : parts) {
        if (!p->file.flush() && p->error.isEmpty()) {
            p->error = QStringLiteral("Cannot write %1: %2")
                           .arg(p->file.fileName(), p->file.errorString());
            p->kind = UpdateDownloader::Failure::Disk;
        }
    }
    report(true);

    // Stopped outranks every other result, and RangeIgnored outranks errors.
    if (stopped)
        return Outcome::Stopped;
    for (const auto &p : parts) {
        if (p->rangeIgnored)
            return Outcome::RangeIgnored;
    }
    for (const auto &p : parts) {
        if (!p->error.isEmpty()) {
            errors->append(p->error);
            why->note(p->kind, p->status);
        } else if (p->want >= 0 && p->have() != p->want) {
            errors->append(QStringLiteral("The transfer ended early"));
            why->note(UpdateDownloader::Failure::Broken);
        }
    }
    if (!errors->isEmpty())
        return Outcome::Failed;

    // Joined into the first part, which then takes the archive's name.
    QFile &first = parts.front()->file;
    // Appends each later part, in index order, to the first part, which is still open for writing,
    // and deletes each part once it is copied.
    for (size_t i = 1; i < parts.size(); ++i) {
        QFile &next = parts[i]->file;
        next.close();
        if (!next.open(QIODevice::ReadOnly)) {
            errors->append(QStringLiteral("Cannot read %1").arg(next.fileName()));
            why->note(UpdateDownloader::Failure::Disk);
            return Outcome::Failed;
        }
        // Copies in 64 KiB blocks.
        char buffer[1 << 16];
        qint64 n;
        while ((n = next.read(buffer, sizeof buffer)) > 0) {
            if (first.write(buffer, n) != n) {
                errors->append(QStringLiteral("Cannot write %1").arg(first.fileName()));
                why->note(UpdateDownloader::Failure::Disk);
                return Outcome::Failed;
            }
        }
        next.close();
        next.remove();
    }
    // Complete on the disk before it takes the archive's name.
    const QString joined = first.fileName();
    SaveFailure failure;
    // syncAndClose finishes the joined file on disk, then replaceFile puts it in place of
    // job.file; either failure fills failure with a path and the system's text.
    if (!syncAndClose(first, &failure) || !replaceFile(joined, job.file, &failure)) {
        errors->append(QStringLiteral("Cannot write %1: %2").arg(failure.path, failure.systemText));
        why->note(UpdateDownloader::Failure::Disk);
        return Outcome::Failed;
    }
    return Outcome::Done;
}

} // namespace

// The stop flag is shared by pointer with each Job, so it outlives the object while a worker holds
// it.
UpdateDownloader::UpdateDownloader(QObject *parent)
    : QObject(parent)
    , m_stop(std::make_shared<std::atomic<bool>>(false))
{
}

// The stop makes onProgress and the multi loop return, so the join waits only until the current
// tick.
UpdateDownloader::~UpdateDownloader()
{
    m_stop->store(true);
    if (m_worker.joinable())
        m_worker.join();
}

// Example: "update.zip" with index 1 gives "update.zip.part1".
QString UpdateDownloader::partFile(const QString &file, int index)
{
    return file + QStringLiteral(".part") + QString::number(index);
}

// Sums the part files from index 0 upward and stops at the first one that is missing.
qint64 UpdateDownloader::savedBytes(const QString &file)
{
    qint64 saved = 0;
    for (int i = 0; QFileInfo::exists(partFile(file, i)); ++i)
        saved += QFileInfo(partFile(file, i)).size();
    return saved;
}

void UpdateDownloader::post(std::function<void()> step)
{
    // Every event and state change from the worker reaches the object through here.
    queueToThreadOf(this, std::move(step));
}

void UpdateDownloader::getResourceInfo()
{
    launch(false);
}

void UpdateDownloader::start()
{
    launch(true);
}

void UpdateDownloader::stop()
{
    m_stop->store(true);
}

void UpdateDownloader::launch(bool download)
{
    // Calls are ignored while a transfer's events are still pending.
    if (m_busy)
        return;
    if (m_worker.joinable())
        m_worker.join();
    m_busy = true;
    m_errors.clear();
    m_failure = Failure::None;
    m_failureStatus = 0;
    // Cleared before the settings are copied, so a stop from an earlier run does not end this one.
    m_stop->store(false);
    Job job;
    job.url = net::encodeUrl(m_url);
    job.headers = m_headers;
    job.file = m_localFile;
    job.threadCount = m_threadCount;
    job.minSegmentSize = m_minSegmentSize;
    job.stop = m_stop;
    job.progress
        = [this](qint64 received, qint64 total, double speed, double elapsed, double remaining) {
              post([=]() { Q_EMIT dataItemProceed(received, total, speed, elapsed, remaining); });
          };
    // A download also starts with HEAD, for the status, the size and range support.
    m_worker = std::thread([this, job, download]() {
        if (!download) {
            const ResourceInfo info = headRequest(job);
            post([this, info]() { Q_EMIT resourceInfoReady(info); });
        } else {
            QStringList errors;
            Why why;
            Status status = Status::Failed;
            const ResourceInfo info = headRequest(job);
            // Checked first, so a stop that cut the HEAD short is reported as Stopped and not as
            // Unreachable.
            if (job.stop->load()) {
                status = Status::Stopped;
            } else if (info.statusCode == 0) {
                errors.append(info.error);
                why.note(Failure::Unreachable);
            } else if (info.statusCode != 200) {
                errors.append(statusError(info.statusCode));
                why.note(Failure::ServerStatus, info.statusCode);
            } else {
                // Ranges are used only when they are offered and the size is known and positive.
                const bool ranged = info.acceptRanges && info.size > 0;
                Outcome outcome = transfer(job, info.size, ranged, &errors, &why);
                bool warned = false;
                if (outcome == Outcome::RangeIgnored) {
                    // The server offered ranges and then sent whole files: done
                    // again over one connection, and said so.
                    warned = true;
                    // errors is still empty here, because RangeIgnored returns before anything is
                    // appended. The unranged pass truncates part 0 and deletes the other parts.
                    outcome = transfer(job, info.size, false, &errors, &why);
                }
                status = outcome == Outcome::Stopped ? Status::Stopped
                    : outcome == Outcome::Failed     ? Status::Failed
                    : warned                         ? Status::FinishedWithWarnings
                                                     : Status::Success;
            }
            // State is set on the owner's thread before statusChanged, so handlers that read
            // errors() or failure() see this run. A failure with no noted reason becomes Broken.
            post([this, errors, status, why]() {
                m_errors = errors;
                m_failure = status == Status::Failed ? why.kind : Failure::None;
                if (status == Status::Failed && m_failure == Failure::None)
                    m_failure = Failure::Broken;
                m_failureStatus = why.status;
                Q_EMIT statusChanged(status);
            });
        }
        // The worker's last posted step: it joins the worker and only then clears m_busy.
        post([this]() {
            if (m_worker.joinable())
                m_worker.join();
            m_busy = false;
        });
    });
}
