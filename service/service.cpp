// The service's core: start and stop, the replies, test-mode hooks and credentials every route group uses.
#include "service/local_identity.h"
#include "service/service_impl.h"
#include "service/text_util.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <dirent.h>
#include <iostream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pxh::service {

namespace {

// Wall-clock milliseconds since the Unix epoch; Describe stamps each log entry with it.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The raw, undecoded text after the first '?' of the target, e.g. "/a?x=1&y" gives "x=1&y"; a
// target without '?' gives an empty string.
std::string QueryOf(const httplib::Request& ARequest) {
    const auto mark = ARequest.target.find('?');
    return mark == std::string::npos ? std::string() : ARequest.target.substr(mark + 1);
}

// Ends the request's connection without a reply: the socket is found by its two ports.
void DropConnection(const httplib::Request& ARequest) {
    // Every open descriptor of this process is listed here, which ties the lookup to Linux's
    // /proc; without it nothing is dropped.
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return;
    while (dirent* entry = ::readdir(dir)) {
        const int fd = std::atoi(entry->d_name);
        // Skips the standard streams, and also "." and "..", which atoi turns into 0.
        if (fd <= 2)
            continue;
        sockaddr_storage local{}, peer{};
        socklen_t localLength = sizeof local, peerLength = sizeof peer;
        // Descriptors that are not connected sockets, the listening socket among them, fail one of
        // these calls and are passed over.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
            ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
            continue;
        // The port in host byte order for IPv4 and IPv6 addresses; any other family gives -1.
        auto port = [](const sockaddr_storage& A_) {
            if (A_.ss_family == AF_INET)
                return int(ntohs(reinterpret_cast<const sockaddr_in&>(A_).sin_port));
            if (A_.ss_family == AF_INET6)
                return int(ntohs(reinterpret_cast<const sockaddr_in6&>(A_).sin6_port));
            return -1;
        };
        // Both ports must match, since one local port serves many peers. shutdown, not close, ends
        // the exchange while the descriptor number stays owned by the server thread that will
        // close it; closing here would free a number that thread still uses.
        if (port(local) == ARequest.local_port && port(peer) == ARequest.remote_port)
            ::shutdown(fd, SHUT_RDWR);
    }
    ::closedir(dir);
}

std::string BuiltVersion() {
    std::string version = PIXHOARD_SERVICE_VERSION;
    // The program compares four-part versions.
    while (std::count(version.begin(), version.end(), '.') < 3)
        version += ".0";
    return version;
}

// The host of a Host header or an origin's authority, without its port, lower-cased.
std::string HostName(std::string_view AAuthority) {
    // A bracketed IPv6 host keeps its brackets, e.g. "[::1]:8080" gives "[::1]"; a '[' with no ']'
    // gives an empty name.
    if (!AAuthority.empty() && AAuthority.front() == '[')
        return ToLower(AAuthority.substr(0, AAuthority.find(']') + 1));
    // Everything before the first colon, e.g. "Example.com:80" gives "example.com"; without a
    // colon the whole authority is kept.
    return ToLower(AAuthority.substr(0, AAuthority.find(':')));
}

// A name a rebinding page cannot bring here: an address, localhost, or the name in the public root.
bool ServedHost(const std::string& AHost, const std::string& ARootHost) {
    // in6_addr is large enough to hold the result of either inet_pton call.
    in6_addr address{};
    // A dotted IPv4 literal, or a bracketed text whose inside parses as IPv6.
    const bool literal = ::inet_pton(AF_INET, AHost.c_str(), &address) == 1 ||
                         (AHost.size() > 2 && AHost.front() == '[' &&
                          ::inet_pton(AF_INET6, AHost.substr(1, AHost.size() - 2).c_str(), &address) == 1);
    // ARootHost has been through HostName too, so both sides are lower-cased and portless.
    return literal || AHost == "localhost" || AHost == ARootHost;
}

// The authority of an absolute URL ("http://host:port/path" gives "host:port").
std::string_view Authority(std::string_view AUrl) {
    // A URL without "://" has no authority and gives an empty view.
    const auto scheme = AUrl.find("://");
    if (scheme == std::string_view::npos)
        return {};
    AUrl.remove_prefix(scheme + 3);
    return AUrl.substr(0, AUrl.find('/'));
}

} // namespace

// Accepts an optional leading '-' and then digits only: no '+', spaces or exponent. At most 18
// characters means at most 18 digits, below the int64 limit, so stoll cannot go out of range. "-"
// alone, "" and "1e3" give nullopt; "-12" gives -12.
std::optional<int64_t> ParseNumber(const std::string& AText) {
    if (AText.empty() || AText.size() > 18)
        return std::nullopt;
    size_t i = AText[0] == '-' ? 1 : 0;
    if (i == AText.size())
        return std::nullopt;
    for (; i < AText.size(); ++i)
        if (AText[i] < '0' || AText[i] > '9')
            return std::nullopt;
    return std::stoll(AText);
}

void TService::TImpl::Xml(httplib::Response& ARes, int AStatus, const std::string& ABody) {
    ARes.status = AStatus;
    ARes.set_content(ABody, KXmlType);
}
void TService::TImpl::Html(httplib::Response& ARes, int AStatus, const std::string& ATitle,
                           const std::string& ABody) {
    ARes.status = AStatus;
    // Stops browsers from guessing another content type for the page.
    ARes.set_header("X-Content-Type-Options", "nosniff");
    ARes.set_content(HtmlPage(ATitle, ABody), KHtmlType);
}
void TService::TImpl::Refuse(httplib::Response& ARes, TLanguage ALanguage, const TRefusal& ARefusal) {
    Xml(ARes, ARefusal.Status, ErrorXml(ALanguage, ARefusal.Key));
    // The body may not have been read to its end; the connection cannot carry another request.
    ARes.set_header("Connection", "close");
}

TLoggedRequest TService::TImpl::Describe(const httplib::Request& ARequest) const {
    TLoggedRequest entry;
    // Address and port together name the connection, so log entries from one keep-alive connection
    // can be grouped.
    entry.Connection = ARequest.remote_addr + ":" + std::to_string(ARequest.remote_port);
    entry.TimeMs = NowMs();
    entry.Method = ARequest.method;
    entry.Path = ARequest.path;
    entry.Query = QueryOf(ARequest);
    // The pre-routing handler moved an upload's multipart Content-Type into KFormTypeHeader; this
    // flag lets the log restore it.
    const bool form = ARequest.has_header(KFormTypeHeader);
    for (const auto& [name, value] : ARequest.headers) {
        // REMOTE_ADDR, REMOTE_PORT, LOCAL_ADDR and LOCAL_PORT are entries httplib adds itself, not
        // headers the client sent.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT" ||
            name == KFormTypeHeader)
            continue;
        // The log shows the request as the client sent it.
        entry.Headers.emplace_back(
            name, form && name == "Content-Type" ? ARequest.get_header_value(KFormTypeHeader) : value);
    }
    entry.BodySize = int64_t(ARequest.body.size());
    return entry;
}

// Waits up to AMs but returns as soon as Stopping is set, so a scripted delay does not hold up
// Stop. It shares JanitorLock and JanitorWake with the janitor, and Stop's notify_all wakes both.
void TService::TImpl::Pause(int AMs) {
    std::unique_lock guard(JanitorLock);
    JanitorWake.wait_for(guard, std::chrono::milliseconds(AMs), [&] { return Stopping; });
}

// Runs the matching script, if any; true when it has answered (or withheld) the reply.
bool TService::TImpl::ApplyScript(const httplib::Request& ARequest, httplib::Response& ARes,
                                  const std::string& AMode) {
    if (!Settings.TestMode)
        return false;
    // Only parameter names are matched, never their values.
    std::vector<std::string> keys;
    for (const auto& [key, value] : ARequest.params)
        keys.push_back(key);
    auto script = Control.Match(ARequest.method, ARequest.path, AMode, keys);
    if (!script)
        return false;
    // The delay comes before any action, saPass included, so a script can slow a request and then
    // let the route answer it.
    if (script->DelayMs > 0)
        Pause(script->DelayMs);
    switch (script->Action) {
    case TScriptAction::saPass:
        return false;
    // Control.Stall runs before the drop. The 503 is only set on the response, and the client sees
    // the connection end.
    case TScriptAction::saStall:
        Control.Stall();
        DropConnection(ARequest);
        ARes.status = 503;
        return true;
    case TScriptAction::saDrop:
        DropConnection(ARequest);
        ARes.status = 503;
        return true;
    case TScriptAction::saReply:
        ARes.status = script->Status;
        for (const auto& [name, value] : script->Headers)
            ARes.set_header(name, value);
        ARes.set_content(script->Body, script->ContentType);
        return true;
    // Both cases send a Content-Length for the full body but write only its first Bytes, clamped
    // to the body size, and then end the response. With a 100-byte body and Bytes 40, the header
    // says 100 and 40 bytes arrive. The stall variant calls Control.Stall before ending.
    case TScriptAction::saStallBody:
    case TScriptAction::saDropBody: {
        ARes.status = script->Status;
        const bool stall = script->Action == TScriptAction::saStallBody;
        // The provider runs after this function has returned, so it holds its own shared copy of
        // the body.
        const auto body = std::make_shared<std::string>(script->Body);
        const size_t cut = std::min(script->Bytes, body->size());
        ARes.set_content_provider(body->size(), script->ContentType,
                                  [this, body, cut, stall](size_t AOffset, size_t, httplib::DataSink& ASink) {
                                      // Offsets below cut get everything up to cut in one write;
                                      // the next call, at cut or beyond, ends the response.
                                      if (AOffset < cut)
                                          return ASink.write(body->data() + AOffset, cut - AOffset);
                                      if (stall)
                                          Control.Stall();
                                      return false;
                                  });
        return true;
    }
    }
    // Reached only for an action the switch does not list; the route then answers normally.
    return false;
}

// Log and script step of every route but the upload, which logs after reading its form.
bool TService::TImpl::PreHandle(const httplib::Request& ARequest, httplib::Response& ARes) {
    if (!Settings.TestMode)
        return false;
    // Every screened request is logged, before the script may answer or drop it.
    Control.Log(Describe(ARequest));
    return ApplyScript(ARequest, ARes, ARequest.get_param_value("mode"));
}
std::optional<TRefusal> TService::TImpl::Screen(const httplib::Request& ARequest) const {
    if (ARequest.has_header("Host") &&
        !ServedHost(HostName(ARequest.get_header_value("Host")), HostName(Authority(Root))))
        return TRefusal{421, "This service does not serve that host name."};
    // Any method other than GET and HEAD counts as one that changes state.
    const bool changes = ARequest.method != "GET" && ARequest.method != "HEAD";
    // A browser names the page that sent a request; only our own pages may change anything.
    if (changes && ARequest.has_header("Origin")) {
        const auto origin = ARequest.get_header_value("Origin");
        const auto host = ARequest.get_header_value("Host");
        const auto rootAuthority = Authority(Root);
        const std::string rootOrigin(Root.data(),
                                     size_t(rootAuthority.data() + rootAuthority.size() - Root.data()));
        // The Origin must match the Host header under http or https, or the public root's origin.
        // A request with no Origin header, as a program sends, is not checked here.
        if (origin != "http://" + host && origin != "https://" + host && origin != rootOrigin)
            return TRefusal{403, "Requests from other sites are refused."};
    }
    // No client of ours compresses a request; inflating one would let a small request take much memory.
    if (const auto encoding = ToLower(ARequest.get_header_value("Content-Encoding"));
        !encoding.empty() && encoding != "identity")
        return TRefusal{415, "Encoded request bodies are refused."};
    // Control routes change accounts and show every request's credentials: only the test that started the
    // service, which can read its data folder, may use them. Fixture files are fetched by the program itself.
    if (Settings.TestMode && ARequest.path.rfind("/_test/", 0) == 0 &&
        ARequest.path.rfind("/_test/files/", 0) != 0 &&
        !ConstantTimeEquals(ARequest.get_header_value(KTestTokenHeader), TestToken))
        return TRefusal{403, "Control requests need the test token."};
    // The upload and the test disk routes take large bodies and are held only by the server-wide
    // BodyCap set in Start; every other route gets the small cap below.
    const bool upload = ARequest.method == "POST" && ARequest.path == "/upload/";
    const bool disk = Settings.TestMode && ARequest.path.rfind("/disk/", 0) == 0;
    if (!upload && !disk) {
        // The small cap is read from Content-Length, so a chunked body, whose length is not known
        // in advance, is refused instead.
        if (ARequest.has_header("Transfer-Encoding"))
            return TRefusal{411, "A body needs its length here."};
        // A Content-Length that is not a plain number, e.g. "12abc" or more than 18 characters,
        // counts as too large, as do negative ones. A missing header passes.
        const auto length = ParseNumber(ARequest.get_header_value("Content-Length"));
        if (ARequest.has_header("Content-Length") &&
            (!length || *length < 0 || size_t(*length) > Settings.SmallBodyCap))
            return TRefusal{413, "The request body is too large."};
    }
    return std::nullopt;
}

TIdentity TService::TImpl::Identify(const httplib::Request& ARequest) const {
    // Without credentials the identity is the default-constructed one.
    if (!ARequest.has_header("Authorization"))
        return {};
    return Accounts.Authenticate(ARequest.get_header_value("Authorization"));
}

// Rows that answer a refused sign-in with a page, never with XML the program would take for a result.
bool TService::TImpl::RequireQueryCredentials(const TIdentity& AIdentity, httplib::Response& ARes,
                                              bool AChallengeWrong) {
    // True lets the caller go on; false means the 401 page has already been written.
    if (AIdentity.IsValid())
        return true;
    // The challenge is added when no credentials came, or when the caller asks for it on wrong
    // ones too; without it a browser does not prompt for a sign-in.
    if (AIdentity.Result == TAuthResult::arNone || AChallengeWrong)
        ARes.set_header("WWW-Authenticate", KRealm);
    Html(ARes, 401, "Sign-in required", "<p>This address needs a valid account.</p>");
    return false;
}

std::vector<std::string> TService::TImpl::FoldersOf(const TIdentity& AIdentity) const {
    // A guest owns no folders, so the account store is not asked.
    return AIdentity.IsGuest() ? std::vector<std::string>{} : Accounts.Folders(AIdentity.User);
}
void TService::TImpl::RegisterRoutes() {
    RegisterUploadRoutes();
    RegisterQueryRoutes();
    RegisterFileRoutes();
    RegisterLocalRoutes();
    // Control and disk routes exist only in test mode. Disk handlers get PreHandle, so they are
    // logged and scripted like the other routes.
    if (Settings.TestMode) {
        RegisterTestRoutes();
        Disk.Register(Server, Root, [this](const httplib::Request& AReq, httplib::Response& ARes) {
            return PreHandle(AReq, ARes);
        });
    }
}

void TService::TImpl::RunJanitor() {
    std::unique_lock guard(JanitorLock);
    while (!Stopping) {
        // Wakes every ten seconds, or at once when Stop sets Stopping.
        JanitorWake.wait_for(guard, std::chrono::seconds(10), [&] { return Stopping; });
        if (Stopping)
            break;
        // The lock is released during the sweep so that Pause and Stop are not held up by slow
        // work.
        guard.unlock();
        try {
            Uploads.Sweep(Settings.ReservationSeconds, Settings.ClaimSeconds);
            if (Intake && Intake->RestartIfDead())
                std::cerr << "pixhoard-service: the FTP intake had ended and was started again" << std::endl;
        } catch (const std::exception& error) {
            // A failed pass is logged and the loop goes on; the next pass tries again.
            std::cerr << "pixhoard-service: " << error.what() << std::endl;
        }
        guard.lock();
    }
}
TService::TService(TServiceSettings ASettings) {
    // Throws before any folder is made or any state is built.
    if (ASettings.DataDir.empty())
        throw std::invalid_argument("a data folder is needed");
    fs::create_directories(ASettings.DataDir);
    FImpl = std::make_unique<TImpl>(std::move(ASettings));
}

TService::~TService() {
    // A second Stop after an explicit one skips the joins, since the threads are no longer
    // joinable.
    Stop();
}

void TService::Start() {
    auto& impl = *FImpl;
    auto& settings = impl.Settings;
    auto& server = impl.Server;
    // Before the port is bound: a program that sees the port answer finds the key there already.
    impl.ServiceKey = LoadOrMakeServiceKey(settings.DataDir);
    server.Configure(settings.Connections, settings.Workers);
    // The payload limit for every route, the large-body routes included.
    server.set_payload_max_length(settings.BodyCap);
    server.set_keep_alive_max_count(100);
    // Records the listening socket's descriptor so that its backlog can be raised after binding.
    server.set_socket_options([&impl](int ASocket) {
        httplib::default_socket_options(ASocket);
        impl.ListenFd = ASocket;
    });
    // An exception escaping any handler becomes a 500 with the English "server_error" XML.
    // Standard exceptions are logged; others are not.
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& ARes, std::exception_ptr AError) {
            try {
                std::rethrow_exception(AError);
            } catch (const std::exception& exception) {
                std::cerr << "pixhoard-service: " << exception.what() << std::endl;
            } catch (...) {
            }
            TImpl::Xml(ARes, 500, ErrorXml(TLanguage::lEnglish, "server_error"));
        });
    // Runs before routing on every request, so Screen's refusals apply to every route alike.
    server.set_pre_routing_handler([&impl](const httplib::Request& AReq, httplib::Response& ARes) {
        // The request object is the server's own, not a const one.
        auto& request = const_cast<httplib::Request&>(AReq);
        if (const auto refusal = impl.Screen(request)) {
            ARes.status = refusal->Status;
            // The refusal's Key holds a plain message here, shown on a page titled with the
            // status.
            ARes.set_content(HtmlPage(std::to_string(refusal->Status), "<p>" + refusal->Key + "</p>"),
                             KHtmlType);
            // The body is left unread: the connection cannot carry another request.
            ARes.set_header("Connection", "close");
            return httplib::Server::HandlerResponse::Handled;
        }
        // A request without Content-Length or chunking has no body (RFC 9112, 6.3); httplib would wait for
        // one until the connection closes.
        if ((AReq.method == "PUT" || AReq.method == "POST" || AReq.method == "PATCH") &&
            !AReq.has_header("Content-Length") && !AReq.has_header("Transfer-Encoding"))
            request.set_header("Content-Length", "0");
        // httplib's own form parser looks at every byte of an upload; the upload route reads the body raw
        // and parses the form itself, so its form type is moved aside.
        request.headers.erase(KFormTypeHeader);
        // A multipart upload reaches its route as application/octet-stream, so httplib does not
        // parse the form; the original type, boundary included, waits in KFormTypeHeader.
        if (AReq.method == "POST" && AReq.path == "/upload/" && AReq.is_multipart_form_data()) {
            const auto type = AReq.get_header_value("Content-Type");
            request.headers.erase("Content-Type");
            request.set_header("Content-Type", "application/octet-stream");
            request.set_header(KFormTypeHeader, type);
        }
        // Lets normal routing go on.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_error_handler([](const httplib::Request&, httplib::Response& ARes) {
        // Only empty bodies are filled, e.g. a 404 gets a page titled "404"; a body a route wrote
        // is kept.
        if (ARes.body.empty())
            ARes.set_content(
                HtmlPage(std::to_string(ARes.status), "<p>" + std::to_string(ARes.status) + "</p>"),
                KHtmlType);
    });
    if (settings.Verbose)
        server.set_logger([](const httplib::Request& AReq, const httplib::Response& ARes) {
            // Paths only: queries may carry sign-in keys, and headers credentials.
            std::cerr << AReq.method << ' ' << AReq.path << ' ' << ARes.status << std::endl;
        });

    // Port 0 lets the system pick one; bind_to_any_port gives the port or -1, and a failed
    // bind_to_port gives -1 as well.
    impl.Port = settings.Port == 0
                    ? server.bind_to_any_port(settings.ListenAddress)
                    : (server.bind_to_port(settings.ListenAddress, settings.Port) ? settings.Port : -1);
    if (impl.Port <= 0)
        throw std::runtime_error("cannot listen on " + settings.ListenAddress + ":" +
                                 std::to_string(settings.Port));
    // httplib listens with a tiny backlog; bursts of clients need more.
    if (impl.ListenFd >= 0)
        ::listen(impl.ListenFd, 512);

    const bool ipv6 = settings.ListenAddress.find(':') != std::string::npos;
    impl.Root = settings.PublicRoot.empty()
                    ? "http://" + (ipv6 ? "[" + settings.ListenAddress + "]" : settings.ListenAddress) + ":" +
                          std::to_string(impl.Port) + "/"
                    : settings.PublicRoot;
    // The link helpers join ids straight onto Root, so it must end in '/'.
    if (impl.Root.back() != '/')
        impl.Root += '/';
    impl.Version = settings.Version.empty() ? BuiltVersion() : settings.Version;
    impl.VersionUrl = settings.VersionUrl.empty() ? impl.Root + "en/whatsnew.html" : settings.VersionUrl;
    impl.Banner.ImageUrl = impl.Root + "banner.png";
    impl.Banner.Areas = {{0, 0, 300, 60, impl.Root + "account.html"}};
    impl.Banner.AccountUrl = impl.Root + "account.html";
    impl.Banner.MyFilesUrl = impl.Root + "members.html";
    if (settings.TestMode) {
        // The token is written to the data folder with owner-only permissions; only a process that
        // can read it can pass Screen's check on control routes.
        impl.TestToken = RandomToken(32);
        fs::create_directories(settings.DataDir / "run");
        WriteFileAtomic(settings.DataDir / "run" / "test-token", impl.TestToken);
        fs::permissions(settings.DataDir / "run" / "test-token",
                        fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    }
    // After Root and TestToken are final, since Disk.Register is handed Root here and Screen reads
    // both.
    impl.RegisterRoutes();

    if (settings.StartIntake) {
        TFtpIntakeOptions options;
        options.Host = settings.ListenAddress;
        options.Port = settings.IntakePort;
        // FTP uploads land in the upload store's intake folder, where the store picks them up.
        options.Root = impl.Uploads.IntakeRoot();
        options.User = settings.IntakeAccount;
        options.Password = settings.IntakePassword;
        options.ExtraArguments = settings.IntakeArguments;
        impl.Intake = std::make_unique<TFtpIntake>(std::move(options));
        impl.Intake->Start();
    }
    // The socket is already bound, so clients may connect while this thread starts.
    impl.Listener = std::thread([&server] { server.listen_after_bind(); });
    // Ready means accepting; a stop before the accept loop runs would also be lost.
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Started only once the listener runs, so a Stop after Start always finds both threads.
    impl.Janitor = std::thread([&impl] { impl.RunJanitor(); });
}

void TService::Stop() {
    if (!FImpl)
        return;
    auto& impl = *FImpl;
    {
        std::lock_guard guard(impl.JanitorLock);
        // Set under the lock so that the janitor and any paused request see it when woken.
        impl.Stopping = true;
        impl.JanitorWake.notify_all();
    }
    // Test control is shut down before the server stops.
    impl.Control.Shutdown();
    // The server's stop is followed by the listener join, then StopConnections, then the janitor
    // join, and the intake is stopped last.
    impl.Server.stop();
    if (impl.Listener.joinable())
        impl.Listener.join();
    impl.Server.StopConnections();
    if (impl.Janitor.joinable())
        impl.Janitor.join();
    if (impl.Intake)
        impl.Intake->Stop();
}

int TService::HttpPort() const {
    return FImpl->Port;
}
int TService::FtpPort() const {
    // Zero when no FTP intake was started.
    return FImpl->Intake ? FImpl->Intake->Port() : 0;
}
const std::string& TService::PublicRoot() const {
    return FImpl->Root;
}
std::string TService::IntakeHost() const {
    // The intake listens on the same address as the HTTP server.
    return FImpl->Settings.ListenAddress;
}
TAccountStore& TService::Accounts() {
    return FImpl->Accounts;
}
TUploadStore& TService::Uploads() {
    return FImpl->Uploads;
}
TTestControl& TService::TestControl() {
    return FImpl->Control;
}

} // namespace pxh::service
