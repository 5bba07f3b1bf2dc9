// The sign-in through a social network: the service's page opens in the browser, the browser hands a
// one-time key back while the sign-in is pending, and the service turns the key into an account.
#pragma once

#include "engine/command_channel.h"
#include "model/pixhoard_config.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>

namespace pxh {

class TSocialSignIn {
public:
    enum class TState {
        ssIdle,
        ssWaiting,  // the browser page is open; a key line is taken until the pending window lapses
        ssChecking, // the key went to the service
        ssFailed    // the last attempt failed; Message() says why
    };
    struct TAnswer {
        bool Ok = false;
        QString Login;
        QString Password;
        // The service's own words when it refused the key; empty for any other failure.
        QString Message;
    };
    using TReply = std::function<void(const TAnswer&)>;
    struct TSetup {
        IConfigPtr Config;
        // Shared with the command channel: key lines are honoured only while it is armed. Required.
        TPendingSignIn* Pending = nullptr;
        std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
        // Queues the service's social login for AKey; AReply runs later, on the UI thread.
        std::function<void(const QString& AKey, TReply AReply)> Login;
        // After every change of State().
        std::function<void()> Changed;
    };

    // Raises EAssertionFailed without the pending sign-in.
    explicit TSocialSignIn(TSetup ASetup);
    TSocialSignIn(const TSocialSignIn&) = delete;
    TSocialSignIn& operator=(const TSocialSignIn&) = delete;

    // The user opened the sign-in page: the pending window starts now.
    void Start();
    // Disarms the pending window; an answer still on its way is ignored.
    void Cancel();
    // A key line the command channel accepted while the sign-in was pending.
    void KeyArrived(const QString& AKey);
    // The attempt now running; an answer about another one changes nothing.
    int Attempt() const { return *FAttempt; }
    // The sign-in page cannot lead anywhere: attempt AAttempt, while still waiting, fails with AMessage.
    void PageMissing(int AAttempt, const QString& AMessage);
    // A waiting sign-in whose window lapsed reads as idle.
    TState State() const;
    QString Message() const { return FMessage; }
    // Milliseconds until the pending window lapses; 0 when it is not running.
    qint64 MsLeft() const;

private:
    void SetState(TState AState, const QString& AMessage = QString());

    TSetup FSetup;
    TState FState = TState::ssIdle;
    QString FMessage;
    // Each attempt gets its own token, so a cancelled or superseded one cannot sign anybody in.
    std::shared_ptr<int> FAttempt = std::make_shared<int>(0);
};

} // namespace pxh
