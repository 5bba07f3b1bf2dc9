// THttpServer: httplib's server on connections of its own. A gate thread waits for each request's head, so
// an idle or dribbling connection holds no worker; workers read in large pieces and keep what they read
// ahead across the requests of a connection, and replies leave without waiting on Nagle's algorithm.
#pragma once

#include "service/connection_limits.h"

#include <cstddef>
#include <functional>
#include <httplib.h>
#include <memory>
#include <string>

namespace pxh::service {

// One accepted connection for the request a worker serves.
class TConnectionStream final : public httplib::Stream {
public:
    // AReadAhead: bytes the gate has read already, the head among them.
    TConnectionStream(int ASocket, const TConnectionLimits& ALimits, const std::string& AReadAhead);

    bool is_readable() const override;
    bool is_writable() const override;
    // What was read ahead first; a read as large as the read-ahead buffer goes to the socket directly.
    ssize_t read(char* AData, size_t ASize) override;
    // Sends everything or fails, as a blocking socket would.
    ssize_t write(const char* AData, size_t ASize) override;
    void get_remote_ip_and_port(std::string& AIp, int& APort) const override;
    void get_local_ip_and_port(std::string& AIp, int& APort) const override;
    int socket() const override { return FSocket; }

    // The bytes read ahead and not used yet: the beginning of the connection's next request.
    std::string Leftover() const;

private:
    // Waits for AEvents within what is left of the progress window; false when the peer let it pass.
    bool Await(short AEvents);
    // Counts moved bytes; a window that saw enough of them starts afresh.
    void Moved(size_t ABytes);
    // recv with the progress rule; 0 at the connection's end, -1 on failure or a stalled peer.
    ssize_t Receive(char* AData, size_t ASize);

    int FSocket;
    const TConnectionLimits& FLimits;
    char* FBuffer; // the worker's own read-ahead buffer
    size_t FBegin = 0;
    size_t FEnd = 0;
    int FWaitedMs = 0;
    size_t FWindowBytes = 0;
};

class THttpServer : public httplib::Server {
public:
    THttpServer();
    ~THttpServer() override;

    // Before listening: the limits and the number of workers that serve requests.
    void Configure(const TConnectionLimits& ALimits, size_t AWorkers);
    // After the listener has ended: closes waiting connections and ends the workers.
    void StopConnections();

    // The connection of the request the calling thread is handling, or nullptr: a handler that reads a
    // plain body straight from it gets it in large pieces instead of httplib's small ones.
    static TConnectionStream* CurrentConnection();

private:
    class TGate;

    // Runs on the accept thread: the new connection goes to the gate.
    bool process_and_close_socket(socket_t ASocket) override;
    // On a worker, once the gate has a whole head: one request, then back to the gate or closed.
    void Serve(int ASocket, const std::string& AReadAhead, size_t AServed);

    TConnectionLimits FLimits;
    size_t FWorkers = 8;
    std::unique_ptr<httplib::ThreadPool> FPool;
    std::unique_ptr<TGate> FGate;
};

} // namespace pxh::service
