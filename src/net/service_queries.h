// Short service queries: the folder list, the login check, the update check, the social login and the
// banner.
#pragma once

#include "model/promo_data.h"
#include "net/web_operation.h"

#include <QString>
#include <atomic>
#include <mutex>

namespace pxh {

// The text of the reply root's first child element, decoded; nullopt when the reply is not "<xml" XML.
std::optional<QString> FirstChildText(const QString& AReply);

class TGetFoldersOperation : public TWebOperation {
public:
    using TWebOperation::TWebOperation;
    QString Folders() const;

protected:
    int DoExecute() override;

private:
    mutable std::mutex FLock;
    QString FFolders;
};

class TCheckLoginOperation : public TWebOperation {
public:
    // The service refused the user name or the password; any other failure is no verdict on them.
    static constexpr int ExitCodeRefused = -4;
    TCheckLoginOperation(TNetContextPtr AContext, const QString& AUserName, const QString& APassword);

protected:
    int DoExecute() override;

private:
    const QString FUserName;
    const QString FPassword;
};

class TCheckUpdateOperation : public TWebOperation {
public:
    struct TVersion {
        QString Version = QStringLiteral("0");
        QString URL;
        qint64 Size = 0;
    };
    TCheckUpdateOperation(TNetContextPtr AContext, bool AShowTip);
    TVersion Version() const;
    bool ShowTip() const { return FShowTip; }

protected:
    int DoExecute() override;

private:
    const bool FShowTip;
    mutable std::mutex FLock;
    TVersion FVersion;
};

class TLoginSocialOperation : public TWebOperation {
public:
    static constexpr int ExitCodeNoLogin = -3;
    struct TResponse {
        QString Login;
        QString Password;
        QString Msg;
    };
    TLoginSocialOperation(TNetContextPtr AContext, const QString& AKey);
    TResponse Response() const;
    // 1 to 256 characters, none of them blank or a control character.
    static bool IsValidKey(const QString& AKey);

protected:
    int DoExecute() override;

private:
    const QString FKey;
    mutable std::mutex FLock;
    TResponse FResponse;
};

// Asks for a page of the service without following a redirect: its status tells whether the service
// offers it at all, before the user waits in the browser for a sign-in that cannot come.
class TProbePageOperation : public TWebOperation {
public:
    TProbePageOperation(TNetContextPtr AContext, const QString& AUrl);
    // The reply's status; 0 until one came.
    long Status() const { return FStatus.load(); }

protected:
    int DoExecute() override;

private:
    const QString FUrl;
    std::atomic<long> FStatus{0};
};

// The banner with its areas and the space figures; the account's two pages go to the configuration.
class TGetPromoOperation : public TWebOperation {
public:
    using TWebOperation::TWebOperation;
    // Null until a reply was read.
    TIntrusivePtr<TPromoData> PromoData() const;

protected:
    int DoExecute() override;

private:
    mutable std::mutex FLock;
    TIntrusivePtr<TPromoData> FPromoData;
};

} // namespace pxh
