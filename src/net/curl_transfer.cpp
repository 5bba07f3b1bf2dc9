// The libcurl easy handle behind every network operation.
#include "net/curl_transfer.h"

#include "base/localizer.h"
#include "base/system_utils.h"
#include "base/text_ids.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <curl/curl.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pxh {

namespace {

// Called from each TImpl constructor, so libcurl is set up before the first easy handle exists;
// call_once keeps it to a single call even when transfers are built on several threads at once.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Owns a curl header list; curl_slist_append returns null on failure and leaves the old list
// intact, so List is replaced only on success and the destructor frees whatever was built. The
// list must live until curl_easy_perform returns.
struct TSlist {
    curl_slist* List = nullptr;
    TSlist() = default;
    TSlist(const TSlist&) = delete;
    TSlist& operator=(const TSlist&) = delete;
    ~TSlist() { curl_slist_free_all(List); }
    void Append(const QString& ALine) {
        if (curl_slist* next = curl_slist_append(List, ALine.toUtf8().constData()))
            List = next;
        else
            throw std::bad_alloc();
    }
};

// Owns the multipart body of PostForm; it is freed when PostForm returns, after Finish has run the
// request.
struct TMime {
    curl_mime* Mime = nullptr;
    explicit TMime(CURL* AEasy)
        : Mime(curl_mime_init(AEasy)) {
        if (!Mime)
            throw std::bad_alloc();
    }
    TMime(const TMime&) = delete;
    TMime& operator=(const TMime&) = delete;
    ~TMime() { curl_mime_free(Mime); }
};

// Opens the file for binary reading; File stays null when that fails, and every caller checks it
// before use.
struct TFileHandle {
    FILE* File = nullptr;
    explicit TFileHandle(const QString& APath)
        : File(std::fopen(QFile::encodeName(APath).constData(), "rb")) {}
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    ~TFileHandle() {
        if (File)
            std::fclose(File);
    }
};

QString HostOf(const QString& AUrl) {
    const qsizetype start = AUrl.indexOf(QLatin1String("://"));
    QString rest = start >= 0 ? AUrl.mid(start + 3) : AUrl;
    return rest.left(rest.indexOf('/'));
}

// Connects ASocket to AAddress within ATimeoutMs; false when it did not.
bool ConnectWithin(curl_socket_t ASocket, const curl_sockaddr& AAddress, long ATimeoutMs) {
    // Non-blocking, so connect returns at once with EINPROGRESS and poll alone bounds the wait.
    const int flags = ::fcntl(ASocket, F_GETFL, 0);
    if (flags < 0 || ::fcntl(ASocket, F_SETFL, flags | O_NONBLOCK) != 0)
        return false;
    if (::connect(ASocket, &AAddress.addr, AAddress.addrlen) == 0)
        return true;
    if (errno != EINPROGRESS)
        return false;
    // A signal restarts the wait with the full time-out; poll returning 0 means the time-out
    // passed.
    pollfd wait{ASocket, POLLOUT, 0};
    int ready;
    do
        ready = ::poll(&wait, 1, int(ATimeoutMs));
    while (ready < 0 && errno == EINTR);
    // Writable only means the attempt ended; SO_ERROR says whether it succeeded.
    int error = 0;
    socklen_t size = sizeof error;
    return ready == 1 && ::getsockopt(ASocket, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

} // namespace

// Case-insensitive match on "name:"; the first matching line wins. Asking for "Content-Length"
// with the line "content-length: 42" gives "42"; an absent header gives an empty array.
QByteArray THttpReply::Header(const QByteArray& AName) const {
    const QByteArray wanted = AName.toLower() + ':';
    for (const QByteArray& line : Headers)
        if (line.toLower().startsWith(wanted))
            return line.mid(wanted.size()).trimmed();
    return {};
}

// The easy handle and the state of the current request; Prepare resets it before each request, and
// every curl callback gets this object through its *DATA option.
struct TCurlTransfer::TImpl {
    CURL* Easy = nullptr;
    char ErrorText[CURL_ERROR_SIZE] = {};
    THttpReply Reply;
    // The most body bytes this request may receive; Prepare takes it from the settings and Get may
    // override it.
    qint64 Cap = 0;
    bool CapExceeded = false;
    // Points at the owner's FProgress, set once in the TCurlTransfer constructor, so a later
    // SetProgress takes effect without touching TImpl.
    const TTransferProgress* Progress = nullptr;
    QString Url;
    // The FTP control connection (or the proxy's) is connected here, within its own short time-out;
    // curl's connect time-out then covers the server's greeting and login, which may be slow on purpose.
    long FtpConnectMs = 0;
    curl_socket_t PreConnected = CURL_SOCKET_BAD;

    // Curl calls this for every socket it needs. Returning CURL_SOCKET_BAD makes curl's connect
    // fail, which Perform reports as a failed connection.
    static curl_socket_t OnOpenSocket(void* AUser, curlsocktype APurpose, curl_sockaddr* AAddress) {
        auto* self = static_cast<TImpl*>(AUser);
        const curl_socket_t socket =
            ::socket(AAddress->family, AAddress->socktype | SOCK_CLOEXEC, AAddress->protocol);
        // Only the first connection: data connections and an active-mode listener are curl's own.
        if (socket == CURL_SOCKET_BAD || self->PreConnected != CURL_SOCKET_BAD ||
            APurpose != CURLSOCKTYPE_IPCXN)
            return socket;
        // Curl never learns of this socket, so it must be closed here.
        if (!ConnectWithin(socket, *AAddress, self->FtpConnectMs)) {
            ::close(socket);
            return CURL_SOCKET_BAD;
        }
        self->PreConnected = socket;
        return socket;
    }

    // CURL_SOCKOPT_ALREADY_CONNECTED makes curl skip its own connect for the socket OnOpenSocket
    // already connected; every other socket connects normally.
    static int OnSocketOptions(void* AUser, curl_socket_t ASocket, curlsocktype) {
        auto* self = static_cast<TImpl*>(AUser);
        return ASocket == self->PreConnected ? CURL_SOCKOPT_ALREADY_CONNECTED : CURL_SOCKOPT_OK;
    }

    TImpl() {
        GlobalInit();
        Easy = curl_easy_init();
        if (!Easy)
            throw ETransfer(LocalizedFormat(txtTheConnectionToFailed,
                                            {QStringLiteral("libcurl"), QStringLiteral("curl_easy_init")}));
    }
    TImpl(const TImpl&) = delete;
    TImpl& operator=(const TImpl&) = delete;
    ~TImpl() { curl_easy_cleanup(Easy); }

    // The cap is checked before appending, so Body never exceeds Cap: with Cap 100 and 90 bytes
    // held, a 16-byte chunk gives 106 > 100, the flag is set and nothing is kept.
    static size_t OnWrite(char* AData, size_t ASize, size_t ACount, void* AUser) {
        auto* self = static_cast<TImpl*>(AUser);
        const size_t bytes = ASize * ACount;
        if (self->Reply.Body.size() + qint64(bytes) > self->Cap) {
            self->CapExceeded = true;
            return 0; // makes curl fail with CURLE_WRITE_ERROR
        }
        self->Reply.Body.append(AData, qsizetype(bytes));
        return bytes;
    }

    // Curl passes every header line of every response, including redirects, the proxy's CONNECT
    // answer and interim replies; clearing at each status line leaves those of the last response.
    // The empty line ending a header block is dropped.
    static size_t OnHeader(char* AData, size_t ASize, size_t ACount, void* AUser) {
        auto* self = static_cast<TImpl*>(AUser);
        const size_t bytes = ASize * ACount;
        const QByteArray line = QByteArray(AData, qsizetype(bytes)).trimmed();
        if (line.startsWith("HTTP/"))
            self->Reply.Headers.clear(); // only the final response's headers count
        else if (!line.isEmpty())
            self->Reply.Headers.append(line);
        return bytes;
    }

    // Reports the upload while it is unfinished or while nothing has been received, else the
    // download. After a PUT of 10 bytes: (10, 10) until the first reply byte, then download
    // numbers. Answering 1 aborts with CURLE_ABORTED_BY_CALLBACK.
    static int OnProgress(void* AUser, curl_off_t ADownTotal, curl_off_t ADownNow, curl_off_t AUpTotal,
                          curl_off_t AUpNow) {
        auto* self = static_cast<TImpl*>(AUser);
        if (!self->Progress || !*self->Progress)
            return 0;
        const bool receiving = ADownNow > 0 || ADownTotal > 0;
        const bool sending = AUpTotal > 0 && AUpNow < AUpTotal;
        const bool keepGoing = (sending || !receiving) ? (*self->Progress)(AUpNow, AUpTotal)
                                                       : (*self->Progress)(ADownNow, ADownTotal);
        return keepGoing ? 0 : 1;
    }

    // BeforeSend runs first, so what it raises leaves the handle untouched and nothing is sent.
    // curl_easy_reset then drops every option of the previous request on this handle, so each
    // request has only what is set below.
    void Prepare(const TTransferSettings& ASettings, const QString& AUrl, bool AFtp) {
        if (ASettings.BeforeSend)
            ASettings.BeforeSend(AUrl);
        curl_easy_reset(Easy);
        Reply = THttpReply();
        CapExceeded = false;
        ErrorText[0] = 0;
        Url = AUrl;
        Cap = ASettings.ReplyCap;
        const QByteArray urlBytes = AUrl.toUtf8();
        curl_easy_setopt(Easy, CURLOPT_URL, urlBytes.constData());
        curl_easy_setopt(Easy, CURLOPT_ERRORBUFFER, ErrorText);
        curl_easy_setopt(Easy, CURLOPT_NOSIGNAL, 1L);
        // FTP requests may use FTP alone, others HTTP(S) alone; redirects may never leave HTTP(S).
        curl_easy_setopt(Easy, CURLOPT_PROTOCOLS_STR, AFtp ? "ftp" : "http,https");
        curl_easy_setopt(Easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(Easy, CURLOPT_CONNECTTIMEOUT_MS, ASettings.ConnectTimeoutMs);
        // Cleared so the first connection of each FTP request is connected by OnOpenSocket again;
        // the socket callbacks are installed only for FTP since the reset removed them.
        PreConnected = CURL_SOCKET_BAD;
        if (AFtp) {
            FtpConnectMs = ASettings.FtpConnectTimeoutMs;
            curl_easy_setopt(Easy, CURLOPT_OPENSOCKETFUNCTION, &TImpl::OnOpenSocket);
            curl_easy_setopt(Easy, CURLOPT_OPENSOCKETDATA, this);
            curl_easy_setopt(Easy, CURLOPT_SOCKOPTFUNCTION, &TImpl::OnSocketOptions);
            curl_easy_setopt(Easy, CURLOPT_SOCKOPTDATA, this);
        }
        // Large files go out in 1 MiB pieces: a sixteenth of the system calls of curl's 64 KiB.
        curl_easy_setopt(Easy, CURLOPT_UPLOAD_BUFFERSIZE, 1L << 20);
        // Fewer than one byte per second for StallSeconds ends the transfer with
        // CURLE_OPERATION_TIMEDOUT; for FTP the same limit bounds each wait for a control reply.
        curl_easy_setopt(Easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(Easy, CURLOPT_LOW_SPEED_TIME, ASettings.StallSeconds);
        if (AFtp)
            curl_easy_setopt(Easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, ASettings.StallSeconds);
        const QByteArray agent = ASettings.UserAgent.toUtf8();
        if (!agent.isEmpty())
            curl_easy_setopt(Easy, CURLOPT_USERAGENT, agent.constData());
        curl_easy_setopt(Easy, CURLOPT_WRITEFUNCTION, &TImpl::OnWrite);
        curl_easy_setopt(Easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(Easy, CURLOPT_HEADERFUNCTION, &TImpl::OnHeader);
        curl_easy_setopt(Easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(Easy, CURLOPT_XFERINFOFUNCTION, &TImpl::OnProgress);
        curl_easy_setopt(Easy, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(Easy, CURLOPT_NOPROGRESS, 0L);
        // Certificates are verified; an extra CA file adds to the system store instead of replacing it.
        curl_easy_setopt(Easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(Easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!ASettings.ExtraCAFile.isEmpty()) {
            curl_easy_setopt(Easy, CURLOPT_CAINFO, QFile::encodeName(ASettings.ExtraCAFile).constData());
            if (QFileInfo(QStringLiteral("/etc/ssl/certs")).isDir())
                curl_easy_setopt(Easy, CURLOPT_CAPATH, "/etc/ssl/certs");
        }
        const TProxySettings& proxy = ASettings.Proxy;
        // FTP goes through a CONNECT tunnel so its commands reach the server itself.
        if (proxy.Active && !proxy.Host.isEmpty()) {
            const QByteArray proxyUrl =
                QStringLiteral("http://%1:%2").arg(proxy.Host).arg(proxy.Port).toUtf8();
            curl_easy_setopt(Easy, CURLOPT_PROXY, proxyUrl.constData());
            if (AFtp)
                curl_easy_setopt(Easy, CURLOPT_HTTPPROXYTUNNEL, 1L);
            if (proxy.Authorization) {
                curl_easy_setopt(Easy, CURLOPT_PROXYUSERNAME, proxy.User.toUtf8().constData());
                curl_easy_setopt(Easy, CURLOPT_PROXYPASSWORD, proxy.Password.toUtf8().constData());
                // Lets curl use whichever authentication scheme the proxy offers.
                curl_easy_setopt(Easy, CURLOPT_PROXYAUTH, long(CURLAUTH_ANY));
            }
        } else {
            curl_easy_setopt(Easy, CURLOPT_PROXY, ""); // no proxy from the environment either
        }
    }

    // Runs the prepared transfer; raises for every failure of the transfer itself (not for HTTP statuses).
    void Perform(const TTransferSettings& ASettings) {
        // The status and the CONNECT status are read even on failure, since a proxy's 407 can end
        // the transfer as an error.
        const CURLcode code = curl_easy_perform(Easy);
        long status = 0;
        curl_easy_getinfo(Easy, CURLINFO_RESPONSE_CODE, &status);
        long connectStatus = 0;
        curl_easy_getinfo(Easy, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
        Reply.Status = status;
        if (const char* type = nullptr;
            curl_easy_getinfo(Easy, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
            Reply.ContentType = type;
        const QString host = HostOf(Url);
        // A transfer that completed with 407 from an active proxy still means rejected proxy
        // credentials; every other HTTP status is left to the caller.
        if (code == CURLE_OK) {
            if (ASettings.Proxy.Active && (status == 407 || connectStatus == 407))
                throw ETransfer(LocalizedText(txtTheProxyServerRefusedTheUserNameOr));
            return;
        }
        // Curl's own text for this request when it wrote one, else the generic text of the code.
        const QString detail = QString::fromUtf8(ErrorText[0] ? ErrorText : curl_easy_strerror(code));
        switch (code) {
        case CURLE_ABORTED_BY_CALLBACK:
            throw ETransferCancelled(LocalizedText(txtUploadingAborted));
        // A write error becomes the size message only when OnWrite refused the data; other write
        // errors fall to the checks below.
        case CURLE_WRITE_ERROR:
            if (CapExceeded)
                throw ETransfer(LocalizedFormat(txtTheReplyFromIsLargerThanAllowed, {host}));
            break;
        case CURLE_OPERATION_TIMEDOUT:
            throw ETransfer(LocalizedFormat(txtStoppedAnsweringNothingArrivedForSeconds,
                                            {host, QString::number(ASettings.StallSeconds)}));
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CONNECT_ERROR:
            throw ETransfer(LocalizedFormat(txtTheCertificateOfIsNotTrusted, {host, detail}));
        case CURLE_LOGIN_DENIED:
            throw ETransfer(LocalizedFormat(txtTheFTPServerRefusedTheUserNameOr, {host}));
        case CURLE_REMOTE_ACCESS_DENIED:
        case CURLE_UPLOAD_FAILED:
        case CURLE_QUOTE_ERROR:
            throw ETransfer(LocalizedFormat(txtTheServerRefusedTheFolderOrTheFile, {host, detail}));
        default:
            break;
        }
        // Codes without their own message: a proxy 407 comes first, then the generic message with
        // host and detail.
        if (ASettings.Proxy.Active && (status == 407 || connectStatus == 407))
            throw ETransfer(LocalizedText(txtTheProxyServerRefusedTheUserNameOr));
        throw ETransfer(LocalizedFormat(txtTheConnectionToFailed, {host, detail}));
    }

    // Sets the headers, runs the request and hands over its reply.
    THttpReply Finish(const TTransferSettings& ASettings, const QStringList& AHeaders) {
        // The header list must outlive Perform, which it does as a local here; the reply is moved
        // out, and the next Prepare replaces it anyway.
        TSlist headers;
        SetHeaders(headers, AHeaders);
        Perform(ASettings);
        return std::move(Reply);
    }

    // Logs in to the FTP server and goes to the folder with one CWD.
    void SetFtpLogin(const TFtpTarget& ATarget) {
        // Passive mode unless the target says otherwise; "-" makes curl use active mode with its
        // default local address.
        curl_easy_setopt(Easy, CURLOPT_USERNAME, ATarget.User.toUtf8().constData());
        curl_easy_setopt(Easy, CURLOPT_PASSWORD, ATarget.Password.toUtf8().constData());
        // The whole folder is changed to with one CWD instead of one per segment.
        curl_easy_setopt(Easy, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
        if (!ATarget.Passive)
            curl_easy_setopt(Easy, CURLOPT_FTPPORT, "-");
    }

    // The caller's own Accept, in any case, replaces DefaultAccept.
    void SetHeaders(TSlist& AList, const QStringList& AHeaders) {
        bool hasAccept = false;
        for (const QString& line : AHeaders) {
            AList.Append(line);
            hasAccept = hasAccept || line.startsWith(QLatin1String("Accept:"), Qt::CaseInsensitive);
        }
        if (!hasAccept)
            AList.Append(QStringLiteral("Accept: ") + QLatin1String(DefaultAccept));
        // curl would otherwise send "Expect: 100-continue" and wait for it on large bodies.
        AList.Append(QStringLiteral("Expect:"));
        curl_easy_setopt(Easy, CURLOPT_HTTPHEADER, AList.List);
    }
};

TCurlTransfer::TCurlTransfer(TTransferSettings ASettings)
    : FImpl(std::make_unique<TImpl>())
    , FSettings(std::move(ASettings)) {
    FImpl->Progress = &FProgress;
}

TCurlTransfer::~TCurlTransfer() = default;

// An ACap above zero replaces the settings' ReplyCap that Prepare just set; the default -1 keeps
// it. Up to five redirects are followed, over HTTP(S) only.
THttpReply TCurlTransfer::Get(const QString& AUrl, const QStringList& AHeaders, qint64 ACap) {
    FImpl->Prepare(FSettings, AUrl, false);
    if (ACap > 0)
        FImpl->Cap = ACap;
    curl_easy_setopt(FImpl->Easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(FImpl->Easy, CURLOPT_MAXREDIRS, 5L);
    return FImpl->Finish(FSettings, AHeaders);
}

// Text parts are given to curl as bytes; file parts are read by curl while sending. The mime
// structure stays alive until Finish returns.
THttpReply TCurlTransfer::PostForm(const QString& AUrl, const QStringList& AHeaders,
                                   const std::vector<TFormPart>& AParts) {
    FImpl->Prepare(FSettings, AUrl, false);
    TMime mime(FImpl->Easy);
    for (const TFormPart& part : AParts) {
        curl_mimepart* added = curl_mime_addpart(mime.Mime);
        if (!added)
            throw std::bad_alloc();
        curl_mime_name(added, part.Name.toUtf8().constData());
        if (part.FilePath.isEmpty()) {
            const QByteArray value = part.Value.toUtf8();
            curl_mime_data(added, value.constData(), size_t(value.size()));
        } else {
            // Streamed from disk as curl sends it: a large file is never held in memory.
            if (curl_mime_filedata(added, QFile::encodeName(part.FilePath).constData()) != CURLE_OK)
                throw ETransfer(LocalizedFormat(txtCannotReadTheFile, {part.FilePath}));
            curl_mime_filename(added, part.FileName.toUtf8().constData());
            if (!part.ContentType.isEmpty())
                curl_mime_type(added, part.ContentType.toUtf8().constData());
        }
    }
    curl_easy_setopt(FImpl->Easy, CURLOPT_MIMEPOST, mime.Mime);
    return FImpl->Finish(FSettings, AHeaders);
}

// The file opens after Prepare, so BeforeSend has already run when a missing file is reported.
THttpReply TCurlTransfer::PutFile(const QString& AUrl, const QStringList& AHeaders, const QString& APath) {
    FImpl->Prepare(FSettings, AUrl, false);
    TFileHandle file(APath);
    if (!file.File)
        throw ETransfer(LocalizedFormat(txtCannotReadTheFile, {APath}));
    curl_easy_setopt(FImpl->Easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(FImpl->Easy, CURLOPT_READDATA, file.File);
    curl_easy_setopt(FImpl->Easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(GetFileSize(APath)));
    return FImpl->Finish(FSettings, AHeaders);
}

// Other methods get an empty body of size 0 under the custom verb, so curl reads no data; GET
// keeps curl's default request.
THttpReply TCurlTransfer::Send(const QByteArray& AMethod, const QString& AUrl, const QStringList& AHeaders) {
    FImpl->Prepare(FSettings, AUrl, false);
    if (AMethod != "GET") {
        curl_easy_setopt(FImpl->Easy, CURLOPT_CUSTOMREQUEST, AMethod.constData());
        curl_easy_setopt(FImpl->Easy, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(FImpl->Easy, CURLOPT_POSTFIELDSIZE, 0L);
    }
    return FImpl->Finish(FSettings, AHeaders);
}

QString TCurlTransfer::FtpUrl(const TFtpTarget& ATarget) {
    QString url = QStringLiteral("ftp://%1:%2/").arg(ATarget.Host).arg(ATarget.Port);
    QString folder = ATarget.Folder;
    if (folder.startsWith('/')) {
        url += QStringLiteral("%2F");
        folder = folder.mid(1);
    }
    for (const QString& segment : folder.split('/', Qt::SkipEmptyParts))
        url += URLEncode(segment) + '/';
    return url + URLEncode(ATarget.Name);
}

// The file is opened before Prepare, so a missing file fails before BeforeSend runs or any
// connection is made.
void TCurlTransfer::FtpStore(const TFtpTarget& ATarget, const QString& APath) {
    TFileHandle file(APath);
    if (!file.File)
        throw ETransfer(LocalizedFormat(txtCannotReadTheFile, {APath}));
    FImpl->Prepare(FSettings, FtpUrl(ATarget), true);
    FImpl->SetFtpLogin(ATarget);
    curl_easy_setopt(FImpl->Easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(FImpl->Easy, CURLOPT_READDATA, file.File);
    curl_easy_setopt(FImpl->Easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(GetFileSize(APath)));
    FImpl->Perform(FSettings);
}

// With Name cleared the URL ends at the folder, and NOBODY makes curl log in and change folder
// without a listing or a transfer.
void TCurlTransfer::FtpCheck(const TFtpTarget& ATarget) {
    TFtpTarget folder = ATarget;
    folder.Name.clear();
    FImpl->Prepare(FSettings, FtpUrl(folder), true);
    FImpl->SetFtpLogin(ATarget);
    curl_easy_setopt(FImpl->Easy, CURLOPT_NOBODY, 1L);
    FImpl->Perform(FSettings);
}

} // namespace pxh
