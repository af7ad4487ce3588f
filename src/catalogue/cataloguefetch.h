#pragma once

#include <QString>

// One answer of a catalogue site, with enough detail to tell a definite answer
// (the site said something about the title, even "not found") from a passing
// failure that must never be cached: no answer at all, a time-out, a server
// error, a rate-limit page or an empty body.
struct CataloguePage
{
    QString body;
    int status = 0; // HTTP status; 0 when no answer arrived
    bool answered = false; // an HTTP answer arrived (any status)

    bool failed() const { return !answered || status >= 500 || status == 429 || body.isEmpty(); }
};

// GETs a catalogue page like GetHtml does (same log line, same connection
// reporting, same time-outs), but keeps the status so callers can judge it.
[[nodiscard]] CataloguePage fetchCataloguePage(const QString &url);

// The title ID as it may appear in a catalogue address: percent-encoded, so a
// hostile ID cannot change the path or the query of the request.
QString encodeTitleIdForUrl(const QString &code);
