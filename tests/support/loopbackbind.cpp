/*
 * Binds through httplib while a temporary socket-options callback captures the listening socket,
 * then restores the default options and calls listen again with SOMAXCONN.
 */
#include "loopbackbind.h"

#include <sys/socket.h>

int bindLoopback(httplib::Server &server, int port)
{
    socket_t listening = INVALID_SOCKET;
    server.set_tcp_nodelay(true);
    server.set_socket_options([&listening](socket_t sock) {
        httplib::default_socket_options(sock);
        listening = sock;
    });
    // A requested port is returned as given on success; 0 lets the library choose one.
    const int bound = port > 0 ? (server.bind_to_port("127.0.0.1", port) ? port : -1)
                               : server.bind_to_any_port("127.0.0.1");
    server.set_socket_options(httplib::default_socket_options);
    if (bound > 0 && listening != INVALID_SOCKET)
        ::listen(listening, SOMAXCONN); // listening again only raises the backlog
    return bound;
}
