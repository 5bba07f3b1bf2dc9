// xcb hands out malloc'ed replies, errors and key-code lists; TXcbReply frees them on every path.
#pragma once

#include <cstdlib>
#include <memory>

namespace pxh {

struct TXcbFree {
    void operator()(void* APointer) const noexcept { std::free(APointer); }
};

template <class T> using TXcbReply = std::unique_ptr<T, TXcbFree>;

template <class T> TXcbReply<T> TakeReply(T* AReply) noexcept {
    return TXcbReply<T>(AReply);
}

} // namespace pxh
