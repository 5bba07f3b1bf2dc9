// TConnectionLimits: the deadlines and sizes that keep one slow or greedy client from holding the service.
#pragma once

#include <cstddef>

namespace pxh::service {

// How long a connection may take, and how slowly it may move, before the service ends it.
struct TConnectionLimits {
    int HeadMs = 10000;           // a request's head, from its first byte (or the connection's start)
    int IdleMs = 5000;            // between the requests of a kept-alive connection
    int ProgressWindowMs = 10000; // of waiting on the peer, in which it must move ProgressBytes
    size_t ProgressBytes = 16384;
    size_t HeadCap = 64 * 1024; // bytes of one head
    size_t HeaderCountCap = 100;
    size_t WaitingCap = 512; // connections waiting for a head; the oldest goes first beyond it
};

} // namespace pxh::service
