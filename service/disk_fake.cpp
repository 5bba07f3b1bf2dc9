// The cloud-disk fake's routes: folders, upload addresses, publishing, last uploads and disk information.
#include "service/disk_fake.h"

#include "service/replies.h"
#include "service/text_util.h"

#include <httplib.h>
#include <vector>

namespace pxh::service {

namespace {

// Every JSON reply goes through here: the status, then the serialised body with its UTF-8 content
// type.
void Json(httplib::Response& ARes, int AStatus, const nlohmann::json& ABody) {
    ARes.status = AStatus;
    ARes.set_content(ABody.dump(), "application/json; charset=utf-8");
}

void Error(httplib::Response& ARes, int AStatus, const std::string& AError, const std::string& AMessage) {
    // The message is sent under both "message" and "description".
    Json(ARes, AStatus, {{"error", AError}, {"message", AMessage}, {"description", AMessage}});
}

// Everything before the last slash: "a/b/c" gives "a/b", and "a" gives "", which is the disk's
// root and which ExistsLocked always treats as existing.
std::string Parent(const std::string& APath) {
    const auto slash = APath.rfind('/');
    return slash == std::string::npos ? std::string() : APath.substr(0, slash);
}

} // namespace

// "disk:/a/b/" loses its prefix and its outer slashes and becomes "a/b". "a//b" keeps an empty
// segment between its slashes, so it is refused. An empty path skips the loop and comes back as
// "", the root.
std::optional<std::string> TDiskFake::NormalisePath(std::string APath) {
    if (APath.rfind("disk:", 0) == 0)
        APath.erase(0, 5);
    while (!APath.empty() && APath.front() == '/')
        APath.erase(0, 1);
    while (!APath.empty() && APath.back() == '/')
        APath.pop_back();
    if (APath.find('\0') != std::string::npos)
        return std::nullopt;
    size_t start = 0;
    // start may equal the size so the segment after the last slash is checked too. find's npos is
    // clamped to the size, and start then passes it by one, which ends the loop.
    while (!APath.empty() && start <= APath.size()) {
        const auto end = std::min(APath.find('/', start), APath.size());
        const auto segment = APath.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..")
            return std::nullopt;
        start = end + 1;
    }
    return APath;
}

void TDiskFake::AddToken(const std::string& AToken, const std::string& ALogin) {
    std::lock_guard guard(FLock);
    // A token already present is pointed at the new login.
    FTokens[AToken] = ALogin;
}

void TDiskFake::SetInfo(const nlohmann::json& AInfo) {
    std::lock_guard guard(FLock);
    // update merges top-level members, so a later SetInfo overrides an earlier one's members of
    // the same name and leaves the others.
    FInfo.update(AInfo);
}

void TDiskFake::Reset() {
    std::lock_guard guard(FLock);
    // FSequence is not reset, so sequence numbers given after a Reset keep growing.
    FTree.clear();
    FTokens.clear();
    FUploadTargets.clear();
    FInfo = nlohmann::json::object();
}

std::optional<std::string> TDiskFake::Login(const httplib::Request& ARequest) const {
    const auto header = ARequest.get_header_value("Authorization");
    // Only "OAuth " followed by the token is accepted; any other scheme or no header gives
    // nullopt.
    if (header.rfind("OAuth ", 0) != 0)
        return std::nullopt;
    std::lock_guard guard(FLock);
    const auto it = FTokens.find(header.substr(6));
    // A bare "OAuth " is refused by its length even when a token of no characters was added.
    if (header.size() == 6 || it == FTokens.end())
        return std::nullopt;
    return it->second;
}

std::string TDiskFake::PublicUrl(const TNode& ANode) const {
    // Built on FRoot, so it matches the "/disk/d/" route that DownloadPublished serves.
    return FRoot + "disk/d/" + ANode.PublicKey;
}

nlohmann::json TDiskFake::ResourceJson(const std::string& APath, const TNode& ANode) const {
    // With no slash, rfind gives npos and npos + 1 wraps to 0, so the name is the whole path.
    nlohmann::json item = {{"path", "disk:/" + APath},
                           {"name", APath.substr(APath.rfind('/') + 1)},
                           {"type", ANode.Dir ? "dir" : "file"}};
    // Folders get no size; public_url appears only once Publish has given the node a key.
    if (!ANode.Dir)
        item["size"] = ANode.Data.size();
    if (!ANode.PublicKey.empty())
        item["public_url"] = PublicUrl(ANode);
    return item;
}

auto TDiskFake::ApiRoute(bool ANeedsPath, TApiHandler AHandler) {
    return [this, ANeedsPath, AHandler](const httplib::Request& AReq, httplib::Response& ARes) {
        // The pre-handler runs before the token check, so a script can answer a request that
        // carries no token.
        if (FPreHandler(AReq, ARes))
            return;
        const auto login = Login(AReq);
        if (!login)
            return Error(ARes, 401, "UnauthorizedError", "Не авторизован.");
        std::string path;
        if (ANeedsPath) {
            const auto normal = NormalisePath(AReq.get_param_value("path"));
            // A missing "path" reads as "", which would normalise to the root, so the parameter's
            // presence is checked as well.
            if (!AReq.has_param("path") || !normal)
                return Error(ARes, 400, "FieldValidationError", "Некорректные данные.");
            path = *normal;
        }
        // The lock is taken only after Login, which takes the same std::mutex itself. It is not
        // recursive, so locking first would deadlock. The handler then runs under this lock for
        // its whole run.
        std::lock_guard guard(FLock);
        (this->*AHandler)(AReq, ARes, path, *login);
    };
}

auto TDiskFake::OpenRoute(void (TDiskFake::*AHandler)(const httplib::Request&, httplib::Response&)) {
    return [this, AHandler](const httplib::Request& AReq, httplib::Response& ARes) {
        // These handlers take the lock themselves where they touch shared state.
        if (!FPreHandler(AReq, ARes))
            (this->*AHandler)(AReq, ARes);
    };
}

void TDiskFake::Register(httplib::Server& AServer, std::string ARoot, TPreHandler APreHandler) {
    // FApi is derived from FRoot, and handlers put it into each href they return. For example, the
    // upload href FApi + "put/" + id becomes FRoot + "disk/put/" + id, which the upload route
    // matches.
    FRoot = std::move(ARoot);
    FApi = FRoot + "disk/";
    FPreHandler = std::move(APreHandler);
    AServer.Put("/disk/v1/disk/resources", ApiRoute(true, &TDiskFake::CreateFolder));
    AServer.Get("/disk/v1/disk/resources", ApiRoute(true, &TDiskFake::ReadResource));
    AServer.Patch("/disk/v1/disk/resources", ApiRoute(true, &TDiskFake::PatchResource));
    AServer.Put("/disk/v1/disk/resources/publish", ApiRoute(true, &TDiskFake::Publish));
    AServer.Get("/disk/v1/disk/resources/upload", ApiRoute(true, &TDiskFake::UploadAddress));
    AServer.Get("/disk/v1/disk/resources/last-uploaded", ApiRoute(false, &TDiskFake::LastUploaded));
    AServer.Get("/disk/v1/disk", ApiRoute(false, &TDiskFake::DiskInfo));
    // The upload host takes no OAuth; the request log shows whether one arrived anyway.
    AServer.Put(R"(/disk/put/([A-Za-z0-9]+))", OpenRoute(&TDiskFake::ReceiveUpload));
    AServer.Get(R"(/disk/d/([A-Za-z0-9]+))", OpenRoute(&TDiskFake::DownloadPublished));
    AServer.Get("/disk/oauth/authorize", OpenRoute(&TDiskFake::Authorize));
}

void TDiskFake::CreateFolder(const httplib::Request&, httplib::Response& ARes, const std::string& APath,
                             const std::string&) {
    // Any node at the path, folder or file, gives 409.
    if (ExistsLocked(APath))
        return Error(ARes, 409, "DiskPathPointsToExistentDirectoryError",
                     "Ресурс \"" + APath + "\" уже существует.");
    const auto parent = FTree.find(Parent(APath));
    // The parent must exist and be a folder. For example, creating "a/b" before "a" exists gives
    // DiskPathDoesntExistsError. A top-level folder has the root as its parent, which ExistsLocked
    // always accepts.
    if (!ExistsLocked(Parent(APath)) || (parent != FTree.end() && !parent->second.Dir))
        return Error(ARes, 409, "DiskPathDoesntExistsError", "Указанного пути не существует.");
    // Each new node takes the next sequence number.
    FTree[APath] = TNode{true, {}, {}, ++FSequence};
    Json(ARes, 201,
         {{"href", FApi + "v1/disk/resources?path=disk:/" + APath}, {"method", "GET"}, {"templated", false}});
}

void TDiskFake::ReadResource(const httplib::Request& ARequest, httplib::Response& ARes,
                             const std::string& APath, const std::string&) {
    const auto it = FTree.find(APath);
    if (it == FTree.end())
        return Error(ARes, 404, "DiskNotFoundError", "Не удалось найти запрошенный ресурс.");
    auto item = ResourceJson(APath, it->second);
    // The exact-path read of the public link alone.
    if (ARequest.get_param_value("fields") == "public_url")
        item = it->second.PublicKey.empty() ? nlohmann::json::object()
                                            : nlohmann::json{{"public_url", item["public_url"]}};
    Json(ARes, 200, item);
}

void TDiskFake::PatchResource(const httplib::Request&, httplib::Response& ARes, const std::string&,
                              const std::string&) {
    // Accepts any patch and changes nothing.
    Json(ARes, 200, nlohmann::json::object());
}

void TDiskFake::Publish(const httplib::Request&, httplib::Response& ARes, const std::string& APath,
                        const std::string&) {
    const auto it = FTree.find(APath);
    if (it == FTree.end())
        return Error(ARes, 404, "DiskNotFoundError", "Не удалось найти запрошенный ресурс.");
    // The key is made only once, so publishing again keeps the same public URL. Folders can be
    // published too, but DownloadPublished serves only files.
    if (it->second.PublicKey.empty())
        it->second.PublicKey = RandomToken(16);
    Json(ARes, 200,
         {{"href", FApi + "v1/disk/resources?path=disk:/" + APath}, {"method", "GET"}, {"templated", false}});
}

void TDiskFake::UploadAddress(const httplib::Request& ARequest, httplib::Response& ARes,
                              const std::string& APath, const std::string&) {
    const auto parent = FTree.find(Parent(APath));
    // The same parent rule as CreateFolder.
    if (!ExistsLocked(Parent(APath)) || (parent != FTree.end() && !parent->second.Dir))
        return Error(ARes, 409, "DiskPathDoesntExistsError", "Указанного пути не существует.");
    // The flag is compared case-insensitively, so "True" also allows overwriting.
    const auto overwrite = ToLower(ARequest.get_param_value("overwrite"));
    // An existing node at the path, folder or file, is refused unless overwrite is "true".
    if (ExistsLocked(APath) && overwrite != "true")
        return Error(ARes, 409, "DiskResourceAlreadyExistsError", "Ресурс \"" + APath + "\" уже существует.");
    // Each call makes a new one-time id. The tree does not change until the PUT to that id
    // arrives.
    const std::string id = RandomToken(20);
    FUploadTargets[id] = APath;
    Json(ARes, 200, {{"href", FApi + "put/" + id}, {"method", "PUT"}, {"templated", false}});
}

void TDiskFake::LastUploaded(const httplib::Request& ARequest, httplib::Response& ARes, const std::string&,
                             const std::string&) {
    std::vector<std::pair<uint64_t, std::string>> files;
    for (const auto& [path, node] : FTree)
        if (!node.Dir)
            files.emplace_back(node.Sequence, path);
    // Sorting through reverse iterators orders the list by sequence, newest first.
    std::sort(files.rbegin(), files.rend());
    size_t limit = 20;
    if (ARequest.has_param("limit"))
        limit = size_t(std::max(0, std::atoi(ARequest.get_param_value("limit").c_str())));
    auto items = nlohmann::json::array();
    for (size_t i = 0; i < files.size() && i < limit; ++i)
        items.push_back(ResourceJson(files[i].second, FTree[files[i].second]));
    Json(ARes, 200, {{"items", items}, {"limit", limit}});
}

void TDiskFake::DiskInfo(const httplib::Request&, httplib::Response& ARes, const std::string&,
                         const std::string& ALogin) {
    size_t used = 0;
    // Folders hold no data, so only file bytes add up.
    for (const auto& [path, node] : FTree)
        used += node.Data.size();
    nlohmann::json info = {
        {"user", {{"login", ALogin}}}, {"total_space", 10737418240LL}, {"used_space", used}};
    // FInfo is merged last, so SetInfo can override any member here, used_space included.
    info.update(FInfo);
    Json(ARes, 200, info);
}

void TDiskFake::ReceiveUpload(const httplib::Request& ARequest, httplib::Response& ARes) {
    std::lock_guard guard(FLock);
    // The id comes from the route's capture group, the part after "/disk/put/".
    const auto it = FUploadTargets.find(ARequest.matches[1]);
    if (it == FUploadTargets.end())
        return Error(ARes, 404, "DiskNotFoundError", "Не удалось найти запрошенный ресурс.");
    auto& node = FTree[it->second];
    // The node is replaced whatever it held before, but it keeps its public key, so an existing
    // public link serves the new content. A fresh sequence number puts the file first in
    // LastUploaded.
    node = TNode{false, ARequest.body, node.PublicKey, ++FSequence};
    // Each upload address works once; a second PUT to it gets 404.
    FUploadTargets.erase(it);
    ARes.status = 201;
}

void TDiskFake::DownloadPublished(const httplib::Request& ARequest, httplib::Response& ARes) {
    std::lock_guard guard(FLock);
    // A linear scan of the whole tree; only a file whose key matches is served.
    for (const auto& [path, node] : FTree)
        if (!node.Dir && node.PublicKey == ARequest.matches[1].str()) {
            ARes.set_header("X-Content-Type-Options", "nosniff");
            ARes.set_content(node.Data, "application/octet-stream");
            return;
        }
    ARes.status = 404;
}

// The sign-in page: agreeing hands a fresh token back to the program through its browser link.
void TDiskFake::Authorize(const httplib::Request& ARequest, httplib::Response& ARes) {
    if (ARequest.get_param_value("response_type") != "token" ||
        ARequest.get_param_value("client_id").empty()) {
        ARes.status = 400;
        ARes.set_content(HtmlPage("Sign-in", "<p>response_type=token and client_id are needed.</p>"),
                         "text/html; charset=utf-8");
        return;
    }
    // Each approval adds a new token for the login "disk-user". OpenRoute holds no lock here, so
    // AddToken can take it.
    const std::string token = RandomToken(32);
    AddToken(token, "disk-user");
    const std::string link =
        "pxh://app/?yandex#access_token=" + token + "&token_type=bearer&expires_in=31536000";
    // The token travels in the link's fragment, and the link is escaped for the href attribute.
    ARes.set_content(HtmlPage("Sign-in", "<p><a href=\"" + HtmlEscape(link) + "\">Allow access</a></p>"),
                     "text/html; charset=utf-8");
}

} // namespace pxh::service
