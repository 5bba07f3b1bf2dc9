// The routes only the program of the same user can use: it checks who listens on the port before it sends
// anything, and makes its user's account on first start.
#include "service/local_identity.h"
#include "service/service_impl.h"
#include "service/text_util.h"

namespace pxh::service {

namespace {

constexpr const char* KPlainType = "text/plain; charset=utf-8";

bool AllOf(std::string_view AText, std::string_view AAllowed) {
    return AText.find_first_not_of(AAllowed) == std::string_view::npos;
}

constexpr std::string_view KLettersDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// A form field, sent urlencoded or as a part of a multipart form.
std::string Field(const httplib::Request& ARequest, const std::string& AName) {
    if (ARequest.has_param(AName))
        return ARequest.get_param_value(AName);
    if (ARequest.has_file(AName))
        return ARequest.get_file_value(AName).content;
    return {};
}

void Plain(httplib::Response& ARes, int AStatus, const std::string& AText) {
    ARes.status = AStatus;
    ARes.set_content(AText, KPlainType);
}

} // namespace

void TService::TImpl::RegisterLocalRoutes() {
    Server.Get("/local/identity", Route([this](const httplib::Request& AReq, httplib::Response& ARes) {
                   IdentityAnswer(AReq, ARes);
               }));
    Server.Post("/local/account", Route([this](const httplib::Request& AReq, httplib::Response& ARes) {
                    LocalAccount(AReq, ARes);
                }));
}

void TService::TImpl::IdentityAnswer(const httplib::Request& ARequest, httplib::Response& ARes) {
    const std::string nonce = ARequest.get_param_value("nonce");
    // A fresh nonce of the client's own: short ones could be answered from a table of earlier replies.
    if (nonce.size() < 16 || nonce.size() > 128 || !AllOf(nonce, KLettersDigits))
        return Plain(ARes, 400, "nonce: 16 to 128 letters and digits");
    Plain(ARes, 200, service::IdentityAnswer(ServiceKey, nonce));
}

void TService::TImpl::LocalAccount(const httplib::Request& ARequest, httplib::Response& ARes) {
    const std::string name = Field(ARequest, "name");
    const std::string password = Field(ARequest, "password");
    const std::string proof = Field(ARequest, "proof");
    if (!ConstantTimeEquals(proof, AccountProof(ServiceKey, name, password)))
        return Plain(ARes, 403, "only the program of this service's user may make accounts here");
    if (name.empty() || name.size() > 64 || !AllOf(name, std::string(KLettersDigits) + "._-") ||
        name == Settings.GuestUser || name == Settings.IntakeAccount)
        return Plain(ARes, 400, "name: 1 to 64 letters, digits, '.', '_' or '-', not a reserved one");
    if (password.size() < 16 || password.size() > 256)
        return Plain(ARes, 400, "password: 16 to 256 characters");
    // An existing account keeps its password: the caller picks another name.
    if (Accounts.Exists(name))
        return Plain(ARes, 409, "the account exists");
    Accounts.AddOrUpdate(name, password);
    Plain(ARes, 201, "created");
}

} // namespace pxh::service
