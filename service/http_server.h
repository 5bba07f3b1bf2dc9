// THttpServer: httplib's server on connections of its own, which read the socket in large pieces, keep what
// they read ahead across the requests of a connection and send replies without waiting on Nagle's algorithm.
#pragma once

#include <functional>
#include <httplib.h>
#include <memory>
#include <string>

namespace pxh::service {

// One accepted connection for all the requests it carries.
class TConnectionStream final : public httplib::Stream {
public:
    TConnectionStream(int ASocket, int AReadTimeoutMs, int AWriteTimeoutMs);

    bool is_readable() const override;
    bool is_writable() const override;
    // What was read ahead first; a read as large as the read-ahead buffer goes to the socket directly.
    ssize_t read(char* AData, size_t ASize) override;
    // Sends everything or fails, as a blocking socket would.
    ssize_t write(const char* AData, size_t ASize) override;
    void get_remote_ip_and_port(std::string& AIp, int& APort) const override;
    void get_local_ip_and_port(std::string& AIp, int& APort) const override;
    int socket() const override { return FSocket; }

    // True once the next request has begun to arrive; false when the connection closes, stays idle for
    // AIdleMs or AStopping says so.
    bool WaitForRequest(int AIdleMs, const std::function<bool()>& AStopping);

private:
    // recv with the read time-out; 0 at the connection's end, -1 on failure or time-out.
    ssize_t Receive(char* AData, size_t ASize);

    int FSocket;
    int FReadTimeoutMs;
    int FWriteTimeoutMs;
    std::unique_ptr<char[]> FBuffer;
    size_t FBegin = 0;
    size_t FEnd = 0;
};

class THttpServer : public httplib::Server {
public:
    // The connection of the request the calling thread is handling, or nullptr: a handler that reads a
    // plain body straight from it gets it in large pieces instead of httplib's small ones.
    static TConnectionStream* CurrentConnection();

private:
    bool process_and_close_socket(socket_t ASocket) override;
};

} // namespace pxh::service
