// What the log never shows: keys, tokens, passwords, and the password part of a link's user information.
#include "base/secret_mask.h"

#include <gtest/gtest.h>

using namespace pxh;

TEST(MaskSecrets, HidesEverySecretAndKeepsTheRest) {
    const struct {
        const char* Name;
        QString Text, Masked;
    } cases[] = {
        {"key line", "pxh://app?key=abc123", "pxh://app?key=***"},
        {"token in a fragment", "pxh://app/?yandex#access_token=T0K&expires_in=60",
         "pxh://app/?yandex#access_token=***&expires_in=60"},
        {"password in a query", "https://h/x?user=u&password=p4ss", "https://h/x?user=u&password=***"},
        {"user and password in a link", "pxh://app?op=download&url=https://alice:s3cret@example.org/a.png",
         "pxh://app?op=download&url=https://alice:***@example.org/a.png"},
        {"ftp link", "ftp://bob:pw@10.0.0.1:21/up", "ftp://bob:***@10.0.0.1:21/up"},
        {"user without a password", "https://alice@example.org/", "https://alice@example.org/"},
        {"a mail address is no link", "write to alice@example.org", "write to alice@example.org"},
        {"plain path", "/home/u/a b.png", "/home/u/a b.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MaskSecrets(c.Text), c.Masked) << c.Name;
}
