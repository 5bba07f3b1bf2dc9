// The social sign-in's states: waiting for the browser, checking the key, and the answer.
#include "ui/menu_sign_in.h"

#include "base/interfaced_object.h"
#include "base/logger.h"

namespace pxh {

TSocialSignIn::TSocialSignIn(TSetup ASetup)
    : FSetup(std::move(ASetup)) {
    if (!FSetup.Pending)
        throw EAssertionFailed(QStringLiteral("The social sign-in needs the pending sign-in"));
}

void TSocialSignIn::Start() {
    // Bumping the token first makes any answer still on its way from an earlier attempt fall on a
    // stale number.
    ++*FAttempt;
    FSetup.Pending->Arm(FSetup.Now());
    ZRLogFormat("TSocialSignIn: browser sign-in pending for %d s", {TPendingSignIn::LifetimeSecs});
    SetState(TState::ssWaiting);
}

void TSocialSignIn::Cancel() {
    ++*FAttempt;
    FSetup.Pending->Clear();
    // Logged only when something was running, though Changed still fires for an idle cancel.
    if (FState != TState::ssIdle)
        ZRLog(QStringLiteral("TSocialSignIn: cancelled"));
    SetState(TState::ssIdle);
}

void TSocialSignIn::KeyArrived(const QString& AKey) {
    // The number this answer must still match; a Cancel, Start, PageMissing or newer key in the
    // meantime bumps it.
    const int attempt = ++*FAttempt;
    // One key per sign-in: a second one needs a new start.
    FSetup.Pending->Clear();
    SetState(TState::ssChecking);
    if (!FSetup.Login) {
        SetState(TState::ssFailed);
        return;
    }
    // Only a weak pointer to the token is captured, so once the object and its token are gone the
    // lock below fails before the captured this is touched.
    FSetup.Login(AKey, [weak = std::weak_ptr<int>(FAttempt), attempt, this](const TAnswer& AAnswer) {
        // Gone with its owner, cancelled, or overtaken by a newer attempt: the answer changes nothing.
        const std::shared_ptr<int> current = weak.lock();
        if (!current || *current != attempt)
            return;
        if (!AAnswer.Ok || AAnswer.Login.isEmpty()) {
            ZRLog(QStringLiteral("TSocialSignIn: the service refused the key"));
            SetState(TState::ssFailed, AAnswer.Message);
            return;
        }
        // Success writes the account only when a configuration is present, and ends in idle rather
        // than a state of its own; the owner learns of it through Changed.
        if (FSetup.Config) {
            FSetup.Config->SetPXHUser(AAnswer.Login);
            FSetup.Config->SetPXHPassword(AAnswer.Password);
            FSetup.Config->SetPXHUserActive(true);
        }
        ZRLog(QStringLiteral("TSocialSignIn: signed in as ") + AAnswer.Login);
        SetState(TState::ssIdle);
    });
}

void TSocialSignIn::PageMissing(int AAttempt, const QString& AMessage) {
    // State() reads a lapsed window as idle, so a late report about it is dropped too.
    if (AAttempt != *FAttempt || State() != TState::ssWaiting)
        return;
    ++*FAttempt;
    FSetup.Pending->Clear();
    ZRLog(QStringLiteral("TSocialSignIn: ") + AMessage);
    SetState(TState::ssFailed, AMessage);
}

TSocialSignIn::TState TSocialSignIn::State() const {
    // FState itself stays at waiting; only the reading changes once the pending window has lapsed.
    if (FState == TState::ssWaiting && !FSetup.Pending->IsPending(FSetup.Now()))
        return TState::ssIdle;
    return FState;
}

qint64 TSocialSignIn::MsLeft() const {
    if (State() != TState::ssWaiting)
        return 0;
    return std::max<qint64>(0, FSetup.Pending->MsLeft(FSetup.Now()));
}

void TSocialSignIn::SetState(TState AState, const QString& AMessage) {
    // The message is replaced on every change, so a state set without one clears the last
    // failure's text; Changed fires even when the state is the same.
    FState = AState;
    FMessage = AMessage;
    if (FSetup.Changed)
        FSetup.Changed();
}

} // namespace pxh
