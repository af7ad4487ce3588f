#pragma once

#include <memory>

// A TCP relay on 127.0.0.1 in front of one server, as far away as a chosen
// round trip: every chunk of bytes is passed on half a round trip after it
// arrived, in each direction, and a new connection's first bytes wait one
// round trip more, the TCP handshake's. So connection set-up, a TLS handshake
// and each request pay what they would over that distance. (Bandwidth is not
// limited.)
class LatencyRelay
{
public:
    LatencyRelay(int targetPort, int roundTripMs);
    ~LatencyRelay();
    LatencyRelay(const LatencyRelay &) = delete;
    LatencyRelay &operator=(const LatencyRelay &) = delete;

    // Listens on a free port of 127.0.0.1. False when it cannot.
    bool start();
    // Closes the listening socket and every relayed connection.
    void stop();
    int port() const;

    int acceptedConnections() const;
    // The most connections open through the relay at the same time.
    int peakConnections() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
