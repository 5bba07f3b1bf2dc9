// The cloud-disk fake: the disk's REST routes over an in-memory tree, for tests of the disk uploads.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace pxh::service {

class TDiskFake {
public:
    // Logs and applies scripts; true when a script has answered the request instead.
    using TPreHandler = std::function<bool(const httplib::Request&, httplib::Response&)>;

    // Routes under "/disk/"; ARoot is the service's public root.
    void Register(httplib::Server& AServer, std::string ARoot, TPreHandler APreHandler);

    void AddToken(const std::string& AToken, const std::string& ALogin);
    // Overrides members of the disk information reply.
    void SetInfo(const nlohmann::json& AInfo);
    void Reset();

    // "disk:/a/b/" and "/a/b" both become "a/b"; nullopt for "..", "." or empty segments.
    static std::optional<std::string> NormalisePath(std::string APath);

private:
    // An API route's handler, called under the tree's lock with the normalised path (empty when the route
    // takes none) and the token's login.
    using TApiHandler = void (TDiskFake::*)(const httplib::Request&, httplib::Response&, const std::string&,
                                            const std::string&);

    // The pre-handler, the token, then the path when the route takes one.
    auto ApiRoute(bool ANeedsPath, TApiHandler AHandler);
    // The pre-handler only: the upload host, public downloads and the sign-in page take no token.
    auto OpenRoute(void (TDiskFake::*AHandler)(const httplib::Request&, httplib::Response&));

    void CreateFolder(const httplib::Request& ARequest, httplib::Response& ARes, const std::string& APath,
                      const std::string& ALogin);
    void ReadResource(const httplib::Request& ARequest, httplib::Response& ARes, const std::string& APath,
                      const std::string& ALogin);
    void PatchResource(const httplib::Request& ARequest, httplib::Response& ARes, const std::string& APath,
                       const std::string& ALogin);
    void Publish(const httplib::Request& ARequest, httplib::Response& ARes, const std::string& APath,
                 const std::string& ALogin);
    void UploadAddress(const httplib::Request& ARequest, httplib::Response& ARes, const std::string& APath,
                       const std::string& ALogin);
    void LastUploaded(const httplib::Request& ARequest, httplib::Response& ARes, const std::string& APath,
                      const std::string& ALogin);
    void DiskInfo(const httplib::Request& ARequest, httplib::Response& ARes, const std::string& APath,
                  const std::string& ALogin);
    void ReceiveUpload(const httplib::Request& ARequest, httplib::Response& ARes);
    void DownloadPublished(const httplib::Request& ARequest, httplib::Response& ARes);
    void Authorize(const httplib::Request& ARequest, httplib::Response& ARes);

    struct TNode {
        bool Dir = true;
        std::string Data;
        std::string PublicKey;
        uint64_t Sequence = 0;
    };

    std::optional<std::string> Login(const httplib::Request& ARequest) const;
    bool ExistsLocked(const std::string& APath) const { return APath.empty() || FTree.count(APath) != 0; }
    nlohmann::json ResourceJson(const std::string& APath, const TNode& ANode) const;
    std::string PublicUrl(const TNode& ANode) const;

    std::string FRoot;
    std::string FApi; // FRoot + "disk/"
    TPreHandler FPreHandler;
    mutable std::mutex FLock;
    std::map<std::string, TNode> FTree;
    std::map<std::string, std::string> FTokens;
    std::map<std::string, std::string> FUploadTargets;
    nlohmann::json FInfo = nlohmann::json::object();
    uint64_t FSequence = 0;
};

} // namespace pxh::service
