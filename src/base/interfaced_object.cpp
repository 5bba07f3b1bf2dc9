// Reference counting, the destroy-time check and the class names of TInterfacedObjectKVB.
#include "base/interfaced_object.h"

#include "base/logger.h"

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace pxh {

QString ClassNameOf(const std::type_info& AType) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(AType.name(), nullptr, nullptr, &status),
                                                std::free);
    QString text = QString::fromUtf8(status == 0 && name ? name.get() : AType.name());
    // Drop the namespaces of the outermost name, keeping those inside template arguments.
    const qsizetype angle = text.indexOf(QLatin1Char('<'));
    // Searches backwards from the first '<', so only the outer name is trimmed:
    // "pxh::TList<pxh::TItem>" has '<' at 10, the "::" found is at 3, and the result is
    // "TList<pxh::TItem>".
    const qsizetype colons = text.lastIndexOf(QLatin1String("::"), angle < 0 ? -1 : angle);
    return colons < 0 ? text : text.mid(colons + 2);
}

TInterfacedObjectKVB::~TInterfacedObjectKVB() {
    // Objects that do not free themselves may be destroyed with references still counted, because
    // those references never delete them.
    if (FAutoDestroy && FRefCount.load(std::memory_order_acquire) != 0) {
        std::fprintf(stderr, "Invalid pointer operation: %s destroyed with %d references\n",
                     qPrintable(ClassName()), static_cast<int>(FRefCount.load()));
        std::abort();
    }
}

std::int32_t TInterfacedObjectKVB::AddRef() const noexcept {
    return FRefCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::int32_t TInterfacedObjectKVB::Release() const noexcept {
    // The acquire half makes every other holder's writes visible before the object is deleted or
    // DoZeroRefCount runs.
    const std::int32_t count = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0) {
        auto* self = const_cast<TInterfacedObjectKVB*>(this);
        // When FManaged is unset (the object was not made by MakeInterfaced, or its construction
        // has not finished), a count of 0 calls DoZeroRefCount instead of deleting.
        if (FAutoDestroy && FManaged) {
            delete self;
        } else {
            try {
                self->DoZeroRefCount();
            } catch (...) {
                // Release is noexcept, so an exception escaping DoZeroRefCount would terminate the
                // program; it is logged instead.
                ZRLogException(std::current_exception(), QStringLiteral("TInterfacedObjectKVB.Release"));
            }
        }
    }
    // Returns the local copy, so nothing of a deleted object is read.
    return count;
}

} // namespace pxh
