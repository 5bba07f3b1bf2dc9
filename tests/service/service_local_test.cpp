// The routes for the program of the same user: the identity answer only the key's holder can give, and the
// account only that program may make.
#include "service/service_process.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <gtest/gtest.h>

namespace pxh::test {
namespace {

QByteArray Key(const TServiceProcess& AService) {
    QFile file(AService.DataDir() + "/service.key");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Hmac(const QByteArray& AKey, const QByteArray& AText) {
    return QMessageAuthenticationCode::hash(AText, AKey, QCryptographicHash::Sha256).toHex();
}

TEST(ServiceLocal, TheKeyStaysWithItsUserAndOnlyItsHolderAnswersTheNonce) {
    TServiceProcess service;
    const QByteArray key = Key(service);
    ASSERT_EQ(key.size(), 64);
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ((QFileInfo(service.DataDir() + "/service.key").permissions() & others).toInt(), 0)
        << "others can read the key";

    const QByteArray nonce = "0123456789abcdefXYZ";
    const TCurlResult answer = Curl({service.Root() + "local/identity?nonce=" + QString::fromLatin1(nonce)});
    EXPECT_EQ(answer.Status, 200);
    EXPECT_EQ(answer.Body, Hmac(key, "pixhoard-service identity\n" + nonce));

    struct TCase {
        const char* Name;
        QString Query;
    };
    const TCase refused[] = {
        {"no nonce", ""},
        {"short", "?nonce=abc"},
        {"not letters", "?nonce=%2F%2F%2F%2F%2F%2F%2F%2F%2F%2F%2F%2F%2F%2F%2F%2F"},
        {"too long", "?nonce=" + QString(129, 'a')},
    };
    for (const TCase& c : refused)
        EXPECT_EQ(Curl({service.Root() + "local/identity" + c.Query}).Status, 400) << c.Name;
}

TEST(ServiceLocal, OnlyTheKeysHolderMakesAnAccountAndAnExistingOneIsKept) {
    TServiceProcess service;
    const QByteArray key = Key(service);
    const QString password = "a-long-random-password-0123";
    auto make = [&](const QString& AName, const QString& APassword, const QByteArray& AProof) {
        return Curl({"-F", "name=" + AName, "-F", "password=" + APassword, "-F", "proof=" + AProof,
                     service.Root() + "local/account"})
            .Status;
    };
    auto proof = [&](const QString& AName, const QString& APassword) {
        return Hmac(key, "pixhoard-service account\n" + AName.toUtf8() + "\n" + APassword.toUtf8());
    };
    auto signsIn = [&](const QString& AName, const QString& APassword) {
        return Curl({"-H", QString::fromUtf8("Authorization: " + HexBasic(AName, APassword)),
                     service.Root() + "upload/?mode=authorize"})
                   .Status == 200;
    };
    struct TCase {
        const char* Name;
        QString User;
        QString Password;
        QByteArray Proof;
        int Status;
    };
    const TCase cases[] = {
        {"no proof", "alice", password, "", 403},
        {"a proof with another key", "alice", password, Hmac("not-the-key", "x"), 403},
        {"a proof of another password", "alice", password, proof("alice", "other-password-0123456"), 403},
        {"the guest's name", "guest", password, proof("guest", password), 400},
        {"a name with a slash", "a/b", password, proof("a/b", password), 400},
        {"a short password", "alice", "short", proof("alice", "short"), 400},
        {"made", "alice", password, proof("alice", password), 201},
        {"made again: the first password stays", "alice", "another-long-password-99",
         proof("alice", "another-long-password-99"), 409},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(make(c.User, c.Password, c.Proof), c.Status);
    }
    EXPECT_TRUE(signsIn("alice", password));
    EXPECT_FALSE(signsIn("alice", "another-long-password-99"));
}

} // namespace
} // namespace pxh::test
