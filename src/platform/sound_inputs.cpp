// Lists the PulseAudio sources and the server's default source through a short-lived private main loop.
#include "platform/sound_inputs.h"

#include <QElapsedTimer>
#include <memory>
#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

namespace pxh {

namespace {

// Deleter for the main loop. The context pointer is declared after the loop, so it is destroyed
// first: the context is disconnected and released while its loop still exists.
struct TLoopFree {
    void operator()(pa_mainloop* ALoop) const noexcept { pa_mainloop_free(ALoop); }
};
struct TContextFree {
    void operator()(pa_context* AContext) const noexcept {
        pa_context_disconnect(AContext);
        pa_context_unref(AContext);
    }
};

// State shared with both callbacks through their user-data pointer. The query counts as complete
// only when Pending falls back to zero.
struct TQuery {
    TAudioInputs Inputs;
    int Pending = 0; // introspection calls not yet answered
    bool Failed = false;
};

// Answers pa_context_get_server_info. A reply with no default source leaves DefaultName empty, but
// the request still counts as answered.
void OnServerInfo(pa_context*, const pa_server_info* AInfo, void* AUserData) {
    auto& query = *static_cast<TQuery*>(AUserData);
    if (AInfo && AInfo->default_source_name)
        query.Inputs.DefaultName = QString::fromUtf8(AInfo->default_source_name);
    --query.Pending;
}

// Called once for each source, then once more with a nonzero AEol. Only that last call lowers
// Pending, so the whole list counts as one request.
void OnSourceInfo(pa_context*, const pa_source_info* AInfo, int AEol, void* AUserData) {
    auto& query = *static_cast<TQuery*>(AUserData);
    if (AEol != 0) {
        --query.Pending;
        return;
    }
    if (AInfo && AInfo->name)
        query.Inputs.Names.append(QString::fromUtf8(AInfo->name));
}

// Runs the loop until ADone holds, the context fails, or the time is up; false unless ADone held.
template <class TDone>
bool RunUntil(pa_mainloop* ALoop, pa_context* AContext, const QElapsedTimer& ATimer, int ATimeoutMs,
              TDone ADone) {
    while (!ADone()) {
        const pa_context_state_t state = pa_context_get_state(AContext);
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
            return false;
        // The remaining time bounds each wait. pa_mainloop_prepare takes microseconds, so 1500 ms
        // left becomes a 1500000 µs timeout, and no pass can outlast the shared deadline.
        const qint64 left = ATimeoutMs - ATimer.elapsed();
        if (left <= 0 || pa_mainloop_prepare(ALoop, int(left * 1000)) < 0 || pa_mainloop_poll(ALoop) < 0 ||
            pa_mainloop_dispatch(ALoop) < 0)
            return false;
    }
    return true;
}

} // namespace

TAudioInputs QuerySoundInputs(int ATimeoutMs) {
    QElapsedTimer timer;
    timer.start();
    // Declared first: the callbacks write into it until the context is gone.
    TQuery query;
    const std::unique_ptr<pa_mainloop, TLoopFree> loop(pa_mainloop_new());
    if (!loop)
        return {};
    const std::unique_ptr<pa_context, TContextFree> context(
        pa_context_new(pa_mainloop_get_api(loop.get()), "Pixhoard"));
    // PA_CONTEXT_NOAUTOSPAWN: when no server runs, the connection fails instead of starting one.
    if (!context || pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return {};
    if (!RunUntil(loop.get(), context.get(), timer, ATimeoutMs,
                  [&] { return pa_context_get_state(context.get()) == PA_CONTEXT_READY; }))
        return {};

    // Both requests go out before the loop runs. Each one issued raises Pending, and its callback
    // lowers it. Unreferencing drops only this handle; it does not cancel the request.
    for (pa_operation* operation : {pa_context_get_server_info(context.get(), OnServerInfo, &query),
                                    pa_context_get_source_info_list(context.get(), OnSourceInfo, &query)}) {
        if (!operation)
            return {};
        ++query.Pending;
        pa_operation_unref(operation);
    }
    // One timer covers connecting and answering, so a slow connection leaves less time for the
    // replies.
    if (!RunUntil(loop.get(), context.get(), timer, ATimeoutMs, [&] { return query.Pending == 0; }))
        return {};
    return query.Inputs;
}

} // namespace pxh
