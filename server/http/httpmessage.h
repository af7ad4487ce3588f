#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace recordd {

// One request as the HTTP layer read it, with what the handlers look at.
struct HttpRequest
{
    std::string method; // GET, HEAD, POST, PUT, PATCH, ...
    std::string target; // as sent, for the access log
    std::string path; // percent-decoded, without the query
    std::multimap<std::string, std::string> params; // the decoded query
    std::string apiKey; // x-api-key
    std::string client; // the client's address (the peer, or the one a trusted proxy names)
    std::string body;
};

// The bytes of a stored file, read in pieces on a worker thread.
class BodySource
{
public:
    virtual ~BodySource() = default;
    virtual uint64_t size() const = 0;
    // Appends up to `length` bytes from `offset` to `out`; false on a failure.
    virtual bool read(uint64_t offset, size_t length, std::string *out) = 0;
};

struct HttpReply
{
    int status = 200;
    std::string contentType = "application/json; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::shared_ptr<BodySource> file; // set: the body is this file (HEAD and Range apply)
    bool close = false; // close the connection after this answer

    // For the access log: who asked, and the record a write made.
    const char *role = "-";
    std::string written;
};

} // namespace recordd
