/*
 * Serves HTTP/1.1 with Boost.Asio and Beast. The acceptor admits each connection against a global
 * count and a per-address count, then gives it a Session on its own strand. The Session reads the
 * head and body under deadlines and decodes them into an HttpRequest. The handler then runs
 * inline, on the worker pool or on the heavy pool, and the reply is written back from the strand.
 * Answer bytes are charged to a shared OutputBudget: large text answers and stored files go out in
 * 64 KiB pieces, and file pieces are read on workers. A Session stays alive through the shared_ptr
 * each pending callback captures; its destructor returns the budget and the admission slot.
 */
#include "http/httpserver.h"

#include "http/outputbudget.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <sys/resource.h>
#ifdef __linux__
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace recordd {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Size of one piece. Text answers larger than this are split, and each file read asks for at most
// this many bytes; it is also what the budget holds for a file's piece buffer.
constexpr size_t kPiece = size_t(64) * 1024;

// Gives the value 0–15 of a hex digit in either case, or -1 so that percentDecode can leave a
// broken escape as it was typed.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// %XX escapes decoded; a broken escape stays as it is.
std::string percentDecode(std::string_view s, bool plusIsSpace)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // Two characters must follow the '%': "%41" becomes 'A', while a trailing "%4" or "%zz" is
        // copied literally.
        if (c == '%' && i + 2 < s.size()) {
            const int hi = hexValue(s[i + 1]);
            const int lo = hexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // The decoded byte may be any value, including '/' or NUL, because decoding
                // happens before the handlers see the path.
                out += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        // '+' turns into a space only where plusIsSpace is set (the query), so a path "/a+b" keeps
        // its plus.
        out += plusIsSpace && c == '+' ? ' ' : c;
    }
    return out;
}

// Splits at the first '?'. The path is decoded without the plus rule. The query is split on '&'
// and each item at its first '='. Empty items and empty keys are dropped, a key without '=' gets
// an empty value, and repeated keys all stay in the multimap: "?a=1&&b&=x&a=2" gives a→1, b→"",
// a→2.
void parseTarget(std::string_view target, HttpRequest *req)
{
    const size_t q = target.find('?');
    req->path = percentDecode(target.substr(0, q), false);
    if (q == std::string_view::npos)
        return;
    std::string_view query = target.substr(q + 1);
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        // The rest of the query is taken before any `continue`, so an empty item cannot make the
        // loop repeat forever.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (item.empty())
            continue;
        const size_t eq = item.find('=');
        std::string key = percentDecode(item.substr(0, eq), true);
        if (key.empty())
            continue;
        req->params.emplace(std::move(key),
                            eq == std::string_view::npos
                                ? std::string()
                                : percentDecode(item.substr(eq + 1), true));
    }
}

// Only plain digits are accepted: no sign, spaces or empty text. At most 19 digits keeps the value
// below 10^19, which fits in uint64_t, so the multiply cannot overflow.
bool parseNumber(std::string_view s, uint64_t *out)
{
    if (s.empty() || s.size() > 19)
        return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + uint64_t(c - '0');
    }
    *out = v;
    return true;
}

// Whole is answered with 200 and the whole file, Part with 206 and Content-Range, and
// Unsatisfiable with 416.
enum class RangeKind { Whole, Part, Unsatisfiable };

// One range of "bytes=first-last", "bytes=first-" or "bytes=-suffix". Anything
// else (several ranges, other units) is answered with the whole file, as a
// server may.
RangeKind parseRange(std::string_view h, uint64_t size, uint64_t *first, uint64_t *last)
{
    constexpr std::string_view unit = "bytes=";
    // A missing "bytes=" prefix or a list of ranges falls back to the whole file rather than an
    // error.
    if (h.substr(0, unit.size()) != unit || h.find(',') != std::string_view::npos)
        return RangeKind::Whole;
    h.remove_prefix(unit.size());
    const size_t dash = h.find('-');
    if (dash == std::string_view::npos)
        return RangeKind::Whole;
    const std::string_view a = h.substr(0, dash);
    const std::string_view b = h.substr(dash + 1);
    uint64_t x = 0, y = 0;
    // Suffix form. With a size of 1200, "bytes=-500" gives 700–1199, and a suffix longer than the
    // file gives 0–1199. "bytes=-0" or an empty file is unsatisfiable.
    if (a.empty()) {
        if (!parseNumber(b, &y))
            return RangeKind::Whole;
        if (y == 0 || size == 0)
            return RangeKind::Unsatisfiable;
        *first = size - std::min(y, size);
        *last = size - 1;
        return RangeKind::Part;
    }
    // Unparsable numbers or a last byte before the first give the whole file, not a 416.
    if (!parseNumber(a, &x) || (!b.empty() && (!parseNumber(b, &y) || y < x)))
        return RangeKind::Whole;
    // A start at or past the end is unsatisfiable. With a size of 100, "bytes=100-" gives 416,
    // while "bytes=10-500" is clipped to 10–99.
    if (x >= size)
        return RangeKind::Unsatisfiable;
    *first = x;
    *last = b.empty() ? size - 1 : std::min(y, size - 1);
    return RangeKind::Part;
}

// Heavy requests' threads run at a lower priority: when the processors are
// short, small requests and the I/O threads go first. Linux sets it per thread.
void yieldToSmallRequests()
{
#ifdef __linux__
    // thread_local runs setpriority once per pool thread. On Linux, passing a thread id with
    // PRIO_PROCESS changes only that thread's nice value (10). A failure is ignored and leaves the
    // priority unchanged.
    thread_local const bool lowered = setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10) == 0;
    (void)lowered;
#endif
}

// Builds {"error":"…"} with the message inserted as is; the callers here pass fixed text.
std::string jsonError(const char *message)
{
    return std::string("{\"error\":\"") + message + "\"}";
}

} // namespace

// Shared state of one server: limits and callbacks, admission counters under the mutex, the output
// budget, the io_context with its acceptor, and the two thread pools.
struct HttpServer::Impl
{
    HttpLimits limits;
    Handler handler;
    IsQuick isQuick;
    Logger logger;
    Metrics &metrics;
    IsHeavy isHeavy;

    // Declared before the I/O context: sessions it still holds when it is
    // destroyed give their place back here.
    std::mutex mutex;
    // Open connections per untrusted address. An entry is erased when its count drops to zero, so
    // the map holds only addresses that have connections open.
    std::unordered_map<std::string, int> perAddress;
    // All open connections, trusted proxies included; it is compared with maxConnections.
    int total = 0;
    // Sessions hold answer bytes here and release them when an answer ends or the connection
    // closes; outputHeld() reports the total.
    OutputBudget budget;

    net::io_context ioc;
    tcp::acceptor acceptor {ioc};
    // Delays the next accept after an accept error.
    net::steady_timer acceptPause {ioc};
    // Declared after the I/O context: joined before it goes.
    net::thread_pool workers;
    net::thread_pool heavyWorkers;
    // Atomic because respond() reads it on the I/O threads while isRunning() may be called from
    // any thread.
    std::atomic<bool> running {false};
    // Set by a successful bind(); run() refuses to start without it.
    bool bound = false;

    Impl(const HttpLimits &l, Handler h, IsQuick q, Logger g, Metrics &m, IsHeavy v)
        : limits(l)
        , handler(std::move(h))
        , isQuick(std::move(q))
        , logger(std::move(g))
        , metrics(m)
        , isHeavy(std::move(v))
        , budget(l.outputBudget, l.slowReaderGrace)
        , workers(size_t(std::max(1, l.workers)))
        , heavyWorkers(size_t(std::max(1, l.heavyWorkers)))
    {
    }

    // Exact text comparison with the address's to_string form, so a proxy entry must be written
    // the same way to match.
    bool isTrusted(const std::string &address) const
    {
        for (const std::string &proxy : limits.trustedProxies) {
            if (proxy == address)
                return true;
        }
        return false;
    }

    // Checks the global cap first, then the per-address cap. Trusted proxies skip the per-address
    // count entirely. Counts rise only on success, so a refused connection needs no leave(). With
    // connectionsPerAddress = 256, an address's 257th connection is refused.
    bool admit(const std::string &address, bool trusted)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (total >= limits.maxConnections)
            return false;
        if (!trusted) {
            int &n = perAddress[address];
            if (n >= limits.connectionsPerAddress)
                return false;
            ++n;
        }
        ++total;
        return true;
    }

    // Undoes admit(); it must get the same trusted flag. The Session destructor calls it for each
    // admitted connection.
    void leave(const std::string &address, bool trusted)
    {
        std::lock_guard<std::mutex> lock(mutex);
        --total;
        if (trusted)
            return;
        const auto it = perAddress.find(address);
        if (it != perAddress.end() && --it->second <= 0)
            perAddress.erase(it);
    }

    void accept();
};

namespace {

// One per accepted connection. Its cycle is waitForRequest → readHead → onHead → readBody → onBody
// → respond → the write path → afterAnswer. From there it either waits for the next request or
// goes to lingerAndClose. Callbacks on the stream run on the connection's strand; handler runs and
// file reads run on the pools and post back to it.
class Session : public std::enable_shared_from_this<Session>
{
public:
    Session(HttpServer::Impl &server, tcp::socket &&socket, std::string peer, bool trusted)
        : m_server(server)
        , m_stream(std::move(socket))
        , m_buffer(server.limits.maxHead + 4096)
        , m_peer(std::move(peer))
        , m_trusted(trusted)
    {
        m_server.metrics.connectionOpened();
    }

    // Runs when the last shared_ptr from a callback or posted task is dropped. It releases any
    // budget still held, counts the close and gives the admission slot back.
    ~Session()
    {
        if (m_answer)
            m_server.budget.release(m_answer);
        m_server.metrics.connectionClosed();
        m_server.leave(m_peer, m_trusted);
    }

    void start()
    {
        // Moves the first step onto the stream's executor, the strand made in accept(), so the
        // session's work starts there.
        net::dispatch(m_stream.get_executor(),
                      [self = shared_from_this()] { self->waitForRequest(); });
    }

private:
    const HttpLimits &limits() const { return m_server.limits; }

    // An idle connection waits for the first byte of its next request for a
    // short while only.
    void waitForRequest()
    {
        // Bytes left over from a pipelined previous request skip the idle wait and start a head
        // read at once.
        if (m_buffer.size() > 0)
            return readHead();
        m_stream.expires_after(limits().idleTimeout);
        // Only the first byte waits under idleTimeout; once it comes, readHead switches to
        // requestTimeout.
        m_stream.async_read_some(m_buffer.prepare(4096),
                                 [self = shared_from_this()](beast::error_code ec, size_t n) {
                                     if (ec)
                                         return self->close();
                                     self->m_buffer.commit(n);
                                     self->readHead();
                                 });
    }

    // From the first byte on, head and body share one deadline.
    void readHead()
    {
        // The request's time for the access log counts from its first byte.
        m_started = Clock::now();
        m_stream.expires_after(limits().requestTimeout);
        // The request and the Beast parser are made fresh for each message, since a parser serves
        // only one message.
        m_request = HttpRequest();
        m_request.client = m_peer;
        m_parser.emplace();
        m_parser->header_limit(std::uint32_t(limits().maxHead));
        // maxBody for now; onHead may narrow it by API key once the head is known.
        m_parser->body_limit(limits().maxBody);
        http::async_read_header(
            m_stream, m_buffer, *m_parser,
            [self = shared_from_this()](beast::error_code ec, size_t) { self->onHead(ec); });
    }

    void onHead(beast::error_code ec)
    {
        if (ec)
            return readFailed(ec);
        const auto &head = m_parser->get();
        m_request.method = std::string(head.method_string());
        m_request.target = std::string(head.target());
        size_t bodyLimit = limits().maxBody;
        // The per-key limit is asked for only when a body is still to come, and min keeps it at or
        // below maxBody. With maxBody 1 MiB and 64 KiB for a key, "Content-Length: 100000" is
        // refused with 413 before any body is read.
        if (limits().bodyLimit && !m_parser->is_done()) {
            const beast::string_view key = head["x-api-key"];
            bodyLimit = std::min(bodyLimit, limits().bodyLimit({key.data(), key.size()}));
        }
        // Known from the head: refused before a byte of it is read.
        if (const auto length = m_parser->content_length(); length && *length > bodyLimit)
            return refuse(413, "the request body is too large");
        // A chunked body has no Content-Length; the parser enforces this limit while reading, and
        // a body_limit error becomes 413 in readFailed.
        m_parser->body_limit(bodyLimit);
        // 100 Continue is sent only after the size check, so a client waiting for it with an
        // oversized body gets the 413 instead. The text is static so its buffer outlives the
        // asynchronous write.
        if (beast::iequals(head[http::field::expect], "100-continue")) {
            static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            return net::async_write(m_stream, net::buffer(kContinue),
                                    [self = shared_from_this()](beast::error_code ec, size_t) {
                                        if (ec)
                                            return self->close();
                                        self->readBody();
                                    });
        }
        readBody();
    }

    void readBody()
    {
        http::async_read(
            m_stream, m_buffer, *m_parser,
            [self = shared_from_this()](beast::error_code ec, size_t) { self->onBody(ec); });
    }

    void readFailed(beast::error_code ec)
    {
        // A timeout is counted as a slow client whether the head or the body was late.
        if (ec == beast::error::timeout)
            m_server.metrics.countSlowClient();
        if (ec == http::error::body_limit)
            return refuse(413, "the request body is too large");
        if (ec == http::error::header_limit)
            return refuse(431, "the request head is too large");
        // Time-outs and closed connections get no answer; a malformed request does.
        if (ec.category() == http::make_error_code(http::error::bad_method).category()
            && ec != http::error::end_of_stream && ec != http::error::partial_message)
            return refuse(400, "malformed request");
        close();
    }

    void onBody(beast::error_code ec)
    {
        if (ec)
            return readFailed(ec);
        auto &message = m_parser->get();
        // The target is decoded only after the whole message has arrived.
        parseTarget(m_request.target, &m_request);
        m_request.apiKey = std::string(message["x-api-key"]);
        if (m_trusted) {
            // The proxy appends the address it saw last.
            const beast::string_view header = message["x-forwarded-for"];
            const std::string_view forwarded(header.data(), header.size());
            const size_t comma = forwarded.rfind(',');
            std::string_view last
                = comma == std::string_view::npos ? forwarded : forwarded.substr(comma + 1);
            while (!last.empty() && last.front() == ' ')
                last.remove_prefix(1);
            while (!last.empty() && last.back() == ' ')
                last.remove_suffix(1);
            if (!last.empty())
                m_request.client = std::string(last.substr(0, 64));
        }
        // The Range header and the keep-alive choice are copied now because the parser is reset
        // just below.
        m_range = std::string(message[http::field::range]);
        m_keepAlive = message.keep_alive();
        m_request.body = std::move(message.body());
        m_parser.reset();
        // Handler time is not bounded by the request deadline; each write sets its own.
        m_stream.expires_never();

        if (limits().refuseEarly) {
            // Runs on the I/O thread, and its reply skips the handler entirely.
            if (std::optional<HttpReply> refusal = limits().refuseEarly(m_request)) {
                m_reply = std::move(*refusal);
                return respond();
            }
        }
        // A quick request's handler runs right here on the I/O thread, which it holds for as long
        // as it runs.
        if (m_server.isQuick(m_request)) {
            m_reply = run(m_request);
            return respond();
        }
        // Without an isHeavy callback every request goes to the ordinary workers; `heavy` is found
        // by comparing pool addresses.
        auto &pool = m_server.isHeavy && m_server.isHeavy(m_request) ? m_server.heavyWorkers
                                                                     : m_server.workers;
        net::post(pool, [self = shared_from_this(), heavy = &pool == &m_server.heavyWorkers] {
            if (heavy)
                yieldToSmallRequests();
            self->m_reply = self->run(self->m_request);
            // The reply is filled in on the worker, and respond() is posted back to the stream's
            // executor so that all writes start from the strand.
            net::post(self->m_stream.get_executor(), [self] { self->respond(); });
        });
    }

    // Catches any exception from the handler, prints it to stderr and answers 500 with a JSON
    // error, so the worker task returns a reply.
    HttpReply run(const HttpRequest &request)
    {
        try {
            return m_server.handler(request);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "varnock-recordd: request failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "varnock-recordd: request failed\n");
        }
        HttpReply reply;
        reply.status = 500;
        reply.body = jsonError("internal error");
        return reply;
    }

    // Answers a request that cannot be read on, then closes the connection.
    void refuse(int status, const char *message)
    {
        // The parser is dropped and keep-alive is turned off, so afterAnswer goes to
        // lingerAndClose and drains whatever body the client still sends.
        m_parser.reset();
        m_reply = HttpReply();
        m_reply.status = status;
        m_reply.body = jsonError(message);
        m_reply.close = true;
        m_keepAlive = false;
        m_range.clear();
        respond();
    }

    // Milliseconds since the request's first byte. For a refusal during the head, m_request holds
    // only the client address.
    void log(int status, uint64_t bytes)
    {
        const double ms
            = std::chrono::duration<double, std::milli>(Clock::now() - m_started).count();
        m_server.logger(m_request, m_reply, status, bytes, ms);
    }

    // set() replaces a field that already exists, so a reply header named Content-Type overrides
    // contentType. keep_alive() writes the Connection field that m_close calls for.
    template<class Message> void setHead(Message &m, int status)
    {
        m.version(11);
        m.result(unsigned(status));
        m.set(http::field::content_type, m_reply.contentType);
        for (const auto &[name, value] : m_reply.headers)
            m.set(name, value);
        m.keep_alive(!m_close);
    }

    void respond()
    {
        // The connection closes after this answer when the reply asks, when the client did not
        // keep alive, or when the server is not running. A HEAD gets the real Content-Length but
        // no body.
        m_close = m_reply.close || !m_keepAlive || !m_server.running;
        m_head = m_request.method == "HEAD";
        if (m_reply.file)
            return respondFile();
        respondText(m_reply.status, std::move(m_reply.body));
    }

    // The budget's view of this connection's answers; it may close us.
    const std::shared_ptr<OutputBudget::Answer> &budgetAnswer()
    {
        // Made once per session and reused for each answer. Its callback holds only a weak
        // pointer, so the budget does not keep a closed session alive. It posts close() onto the
        // session's executor from whatever thread the budget calls it on.
        if (!m_answer) {
            m_answer = std::make_shared<OutputBudget::Answer>([weak = weak_from_this(),
                                                               executor = m_stream.get_executor(),
                                                               &metrics = m_server.metrics] {
                metrics.countSlowClient();
                net::post(executor, [weak] {
                    if (const auto self = weak.lock())
                        self->close();
                });
            });
        }
        return m_answer;
    }

    // An answer the server cannot give now: small, outside the budget, and
    // the connection closes after it.
    void respondRefusal(int status, const char *message)
    {
        // Sent outside the budget, so a 503 can go out even when the budget is full. It replaces
        // the reply's headers with Retry-After: 1.
        m_close = true;
        m_reply.headers = {{"Retry-After", "1"}};
        m_reply.contentType = "application/json; charset=utf-8";
        respondText(status, jsonError(message), false);
    }

    // Holds max(size, capacity) bytes until afterAnswer or close releases them; a HEAD holds
    // nothing because no body goes out. With connectionOutput at 16 MiB, a 20 MiB page gets a 503
    // instead.
    void respondText(int status, std::string body, bool budgeted = true)
    {
        const size_t size = body.size();
        if (budgeted && !m_head) {
            if (size > limits().connectionOutput)
                return respondRefusal(503, "the answer is too large; ask for fewer records");
            // What the text really takes: a page grown by appending has spare capacity.
            if (!m_server.budget.hold(budgetAnswer(), std::max(size, body.capacity())))
                return respondRefusal(503, "the server is busy; try again later");
        }
        // Answers over 64 KiB go in pieces; a HEAD is always one message with a Content-Length and
        // no body.
        if (size > kPiece && !m_head)
            return respondInPieces(status, std::move(body));
        m_text.emplace();
        setHead(*m_text, status);
        if (!m_head)
            m_text->body() = std::move(body);
        // Set after the body so that a HEAD still announces the size the GET would send.
        m_text->content_length(size);
        log(status, size);
        // A text answer up to 64 KiB must be taken whole within one writeTimeout.
        m_stream.expires_after(limits().writeTimeout);
        http::async_write(m_stream, *m_text,
                          [self = shared_from_this()](beast::error_code ec, size_t) {
                              // Frees the message before the connection moves on.
                              self->m_text.reset();
                              if (ec)
                                  return self->writeFailed(ec);
                              self->afterAnswer();
                          });
    }

    // A large answer goes out in pieces, each taken within the write time-out,
    // so that the budget sees how fast its reader takes it.
    void respondInPieces(int status, std::string body)
    {
        // The head is written as an empty-body response with an explicit length; the body then
        // follows as raw bytes.
        m_fileHead.emplace();
        setHead(*m_fileHead, status);
        m_fileHead->content_length(body.size());
        log(status, body.size());
        m_body = std::move(body);
        m_offset = 0;
        m_stream.expires_after(limits().writeTimeout);
        http::async_write(m_stream, *m_fileHead,
                          [self = shared_from_this()](beast::error_code ec, size_t) {
                              self->m_fileHead.reset();
                              if (ec)
                                  return self->close();
                              self->nextTextPiece();
                          });
    }

    void nextTextPiece()
    {
        if (m_offset >= m_body.size()) {
            // Swapping with an empty string frees the capacity, not just the contents.
            std::string().swap(m_body);
            return afterAnswer();
        }
        const size_t length = std::min(kPiece, size_t(m_body.size() - m_offset));
        m_stream.expires_after(limits().writeTimeout);
        net::async_write(m_stream, net::buffer(m_body.data() + m_offset, length),
                         [self = shared_from_this()](beast::error_code ec, size_t n) {
                             if (ec)
                                 return self->close();
                             self->m_offset += n;
                             // Reports each piece taken, so the bytes this answer holds shrink as
                             // the reader keeps up; m_answer exists because respondText held
                             // through it.
                             self->m_server.budget.sent(self->m_answer, n);
                             self->nextTextPiece();
                         });
    }

    void respondFile()
    {
        const uint64_t size = m_reply.file->size();
        // For an empty file first = last = 0, and the length below comes out 0.
        uint64_t first = 0, last = size ? size - 1 : 0;
        int status = 200;
        // With a size of 1000, "bytes=200-" gives 206 with "bytes 200-999/1000" and 800 bytes; no
        // Range header means the whole file with 200.
        switch (m_range.empty() ? RangeKind::Whole : parseRange(m_range, size, &first, &last)) {
        case RangeKind::Unsatisfiable:
            m_reply.file.reset();
            m_reply.headers = {{"Content-Range", "bytes */" + std::to_string(size)}};
            m_reply.contentType = "application/json; charset=utf-8";
            return respondText(416, jsonError("the range is outside the file"));
        case RangeKind::Part:
            status = 206;
            m_reply.headers.emplace_back("Content-Range",
                                         "bytes " + std::to_string(first) + '-'
                                             + std::to_string(last) + '/' + std::to_string(size));
            break;
        case RangeKind::Whole:
            break;
        }
        // Both bounds are inclusive: 200–999 gives 800.
        const uint64_t length = size ? last - first + 1 : 0;
        m_reply.headers.emplace_back("Accept-Ranges", "bytes");
        m_fileHead.emplace();
        setHead(*m_fileHead, status);
        m_fileHead->content_length(length);
        m_offset = first;
        // With nothing remaining, a HEAD goes from its head straight to afterAnswer.
        m_remaining = m_head ? 0 : length;
        log(status, length);
        m_stream.expires_after(limits().writeTimeout);
        http::async_write(m_stream, *m_fileHead,
                          [self = shared_from_this()](beast::error_code ec, size_t) {
                              self->m_fileHead.reset();
                              if (ec)
                                  return self->writeFailed(ec);
                              self->nextPiece();
                          });
    }

    // Each piece is read on a worker (the bytes may come from the database)
    // and written from here.
    void nextPiece()
    {
        if (m_remaining == 0) {
            m_reply.file.reset();
            return afterAnswer();
        }
        // At most 64 KiB, and less for the range's last piece.
        const size_t want = size_t(std::min<uint64_t>(kPiece, m_remaining));
        // One piece's buffer, reused for every piece of the file.
        if (!m_pieceHeld && !(m_pieceHeld = m_server.budget.hold(budgetAnswer(), kPiece)))
            return close();
        // File reads run on the ordinary workers, even for a heavy request.
        net::post(m_server.workers, [self = shared_from_this(), want] {
            self->m_piece.clear();
            const bool ok = self->m_reply.file->read(self->m_offset, want, &self->m_piece);
            net::post(self->m_stream.get_executor(), [self, ok] {
                // An empty piece or one longer than the rest of the range would break the promised
                // Content-Length. A shorter piece is accepted, and the next read starts at the new
                // offset.
                if (!ok || self->m_piece.empty() || self->m_piece.size() > self->m_remaining) {
                    // The promised length cannot be kept: end the connection.
                    std::fprintf(stderr, "varnock-recordd: a stored file could not be read\n");
                    return self->close();
                }
                self->m_stream.expires_after(self->limits().writeTimeout);
                net::async_write(self->m_stream, net::buffer(self->m_piece),
                                 [self](beast::error_code ec, size_t n) {
                                     if (ec)
                                         return self->writeFailed(ec);
                                     self->m_offset += n;
                                     self->m_remaining -= n;
                                     self->m_server.budget.sent(self->m_answer, n);
                                     self->nextPiece();
                                 });
            });
        });
    }

    // Resetting the reply drops its file source and body. With keep-alive the session waits for
    // the next request on the same buffer; otherwise it lingers.
    void afterAnswer()
    {
        if (m_answer)
            m_server.budget.release(m_answer);
        m_pieceHeld = false;
        std::string().swap(m_piece);
        m_reply = HttpReply();
        m_request = HttpRequest();
        if (!m_close)
            return waitForRequest();
        lingerAndClose();
    }

    // Closing at once could reset the connection before the client read the
    // answer when it is still sending (a refused body): take and drop what
    // comes for a while.
    void lingerAndClose()
    {
        beast::error_code ec;
        // Sending FIN tells the client the answer is complete, while reads continue until it
        // closes, an error occurs or requestTimeout passes.
        m_stream.socket().shutdown(tcp::socket::shutdown_send, ec);
        m_stream.expires_after(limits().requestTimeout);
        drain();
    }

    void drain()
    {
        // Drained bytes are thrown away, so the buffer never grows.
        m_buffer.clear();
        m_stream.async_read_some(m_buffer.prepare(4096),
                                 [self = shared_from_this()](beast::error_code ec, size_t) {
                                     if (ec)
                                         return self->close();
                                     self->drain();
                                 });
    }

    // A client that does not take its answer in time is a slow client too.
    void writeFailed(beast::error_code ec)
    {
        if (ec == beast::error::timeout)
            m_server.metrics.countSlowClient();
        close();
    }

    // Pending operations then finish with errors and drop their shared_ptrs, and the destructor
    // runs when the last one goes. Shutdown errors are ignored.
    void close()
    {
        if (m_answer)
            m_server.budget.release(m_answer);
        beast::error_code ec;
        m_stream.socket().shutdown(tcp::socket::shutdown_both, ec);
        m_stream.close();
    }

    HttpServer::Impl &m_server;
    beast::tcp_stream m_stream;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    std::optional<http::response<http::string_body>> m_text;
    std::optional<http::response<http::empty_body>> m_fileHead;
    const std::string m_peer;
    const bool m_trusted;

    HttpRequest m_request;
    HttpReply m_reply;
    std::string m_range;
    bool m_keepAlive = false;
    bool m_close = false;
    bool m_head = false;
    Clock::time_point m_started;
    // Position in m_body for a text answer sent in pieces, or in the file for a file answer.
    uint64_t m_offset = 0;
    // Bytes of the file's range still to send; zero for a HEAD.
    uint64_t m_remaining = 0;
    std::string m_piece;
    std::string m_body; // a large text answer being sent in pieces
    bool m_pieceHeld = false; // the budget holds m_piece's buffer
    std::shared_ptr<OutputBudget::Answer> m_answer;
};

} // namespace

void HttpServer::Impl::accept()
{
    // Each accepted socket gets its own strand, so one connection's handlers never run at once
    // even with several I/O threads.
    acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
        // Once run() closes the acceptor, accepting stops.
        if (!acceptor.is_open())
            return;
        // Any accept error pauses 50 ms before trying again.
        if (ec) {
            // Out of file descriptors: wait a moment instead of spinning.
            acceptPause.expires_after(std::chrono::milliseconds(50));
            acceptPause.async_wait([this](beast::error_code) { accept(); });
            return;
        }
        beast::error_code endpointError;
        // If the peer address cannot be read, the socket is dropped unanswered and closes as it
        // goes out of scope.
        const tcp::endpoint peer = socket.remote_endpoint(endpointError);
        if (!endpointError) {
            const std::string address = peer.address().to_string();
            const bool trusted = isTrusted(address);
            if (admit(address, trusted)) {
                // Turns off Nagle's algorithm so small answers are not delayed; option errors are
                // ignored.
                socket.set_option(tcp::no_delay(true), endpointError);
                if (limits.sendBuffer > 0)
                    socket.set_option(net::socket_base::send_buffer_size(limits.sendBuffer),
                                      endpointError);
                std::make_shared<Session>(*this, std::move(socket), address, trusted)->start();
            } else {
                metrics.countRefusedConnection();
            }
        }
        // Arms the next accept after each connection, refused or not.
        accept();
    });
}

HttpServer::HttpServer(const HttpLimits &limits, Handler handler, IsQuick isQuick, Logger logger,
                       Metrics &metrics, IsHeavy isHeavy)
    : d(std::make_unique<Impl>(limits, std::move(handler), std::move(isQuick), std::move(logger),
                               metrics, std::move(isHeavy)))
{
}

HttpServer::~HttpServer()
{
    // Stops the I/O threads, then waits for the pools so that no worker task is still running when
    // Impl goes.
    stop();
    d->workers.join();
    d->heavyWorkers.join();
}

int HttpServer::bind(const std::string &host, int port, std::string *error)
{
    // Every open connection is a file descriptor; take all the system allows.
    rlimit files {};
    // Raises the soft descriptor limit to the hard one; a failure is ignored.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    beast::error_code ec;
    // The host must be a literal IP address; no name is resolved.
    const net::ip::address address = net::ip::make_address(host, ec);
    if (ec) {
        *error = "not an IP address: " + host;
        return -1;
    }
    // Port 0 lets the system pick one, and the real port is returned from local_endpoint below.
    const tcp::endpoint endpoint(address, std::uint16_t(port));
    d->acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        d->acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec)
        d->acceptor.bind(endpoint, ec);
    if (!ec)
        d->acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        *error = ec.message();
        // The acceptor is closed on failure, so bind() can be tried again.
        d->acceptor.close(ec);
        return -1;
    }
    d->bound = true;
    return d->acceptor.local_endpoint().port();
}

bool HttpServer::run()
{
    if (!d->bound)
        return false;
    d->running = true;
    d->accept();
    std::vector<std::thread> threads;
    // The calling thread plus ioThreads − 1 more run the I/O; an ioThreads of 1 or less uses the
    // calling thread only.
    for (int i = 1; i < d->limits.ioThreads; ++i)
        threads.emplace_back([this] { d->ioc.run(); });
    d->ioc.run();
    for (auto &t : threads)
        t.join();
    beast::error_code ec;
    // Closed only after every I/O thread has returned.
    d->acceptor.close(ec);
    d->running = false;
    return true;
}

void HttpServer::stop()
{
    // io_context::stop makes run() return without finishing open connections or handlers still
    // waiting to run.
    d->ioc.stop();
}

bool HttpServer::isRunning() const
{
    return d->running;
}

uint64_t HttpServer::outputHeld() const
{
    return d->budget.held();
}

} // namespace recordd
