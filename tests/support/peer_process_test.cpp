// The peer helper against small shell peers: ready lines, early ends, missing programs, stops, chatty peers,
// and the skip macro under CI.
#include "support/peer_process.h"
#include "support/skip.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cctype>
#include <csignal>
#include <gtest/gtest-spi.h>
#include <optional>
#include <thread>

namespace pxh::test {
namespace {

using namespace std::chrono_literals;

// The default pattern captures the number after "ready", which Port() reads back.
TPeerProcess::TOptions Shell(const QString& AScript, const QString& APattern = R"(ready (\d+))") {
    return {.Program = "/bin/sh", .Arguments = {"-c", AScript}, .ReadyPattern = APattern};
}

bool Alive(qint64 APid) {
    // Signal 0 only asks whether the pid exists; nothing is delivered.
    return APid > 0 && ::kill(pid_t(APid), 0) == 0;
}

struct TStartCase {
    const char* Name;
    TPeerProcess::TOptions Options;
    bool Ready;
    int Port;           // when ready
    const char* Reason; // in Error() when not ready
};

class PeerStart : public ::testing::TestWithParam<TStartCase> {};

TEST_P(PeerStart, ReadyOnlyOnItsLine) {
    TPeerProcess::TOptions options = GetParam().Options;
    // Short enough that the silent case ends in about 3 s, which is also the "within 3 s" its
    // reason expects.
    options.ReadyTimeout = 3s;
    TPeerProcess peer(options);
    EXPECT_EQ(peer.Ready(), GetParam().Ready) << peer.Error().toStdString();
    EXPECT_FALSE(peer.Missing());
    if (GetParam().Ready) {
        EXPECT_EQ(peer.Port(), GetParam().Port);
        const qint64 pid = peer.Pid();
        EXPECT_TRUE(Alive(pid));
        peer.Stop();
        // The scripts exec sleep, so the pid checked is the process that keeps running, and Stop()
        // must end it.
        EXPECT_FALSE(Alive(pid));
    } else {
        EXPECT_TRUE(peer.Error().contains(GetParam().Reason)) << peer.Error().toStdString();
        // A peer the helper gave up on does not run on behind the test.
        EXPECT_FALSE(peer.Running());
    }
}

TPeerProcess::TOptions OutputOnly(TPeerProcess::TOptions AOptions) {
    AOptions.ReadyFrom = TPeerProcess::TReadyFrom::OutputOnly;
    return AOptions;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PeerStart,
    ::testing::Values(
        TStartCase{"line after other output",
                   Shell("echo starting; sleep 0.2; echo 'ready 4711'; exec sleep 30"), true, 4711, ""},
        TStartCase{"line on standard error", Shell("echo 'ready 4712' >&2; exec sleep 30"), true, 4712, ""},
        TStartCase{"standard error ignored when asked", OutputOnly(Shell("echo 'ready 4713' >&2; exit 0")),
                   false, 0, "before it was ready"},
        TStartCase{"ends first, with its exit code and output", Shell("echo 'cannot bind'; exit 2"), false, 0,
                   "exit code 2"},
        TStartCase{"its output in the reason", Shell("echo 'cannot bind'; exit 2"), false, 0, "cannot bind"},
        TStartCase{"silent until the time-out", Shell("exec sleep 30"), false, 0, "within 3 s"}),
    [](const ::testing::TestParamInfo<TStartCase>& AInfo) {
        std::string name = AInfo.param.Name;
        // Test names may hold only letters, digits and underscores: "line after other output"
        // becomes "line_after_other_output".
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
            '_');
        return name;
    });

TEST(Peer, AMissingProgramIsToldApartFromOneThatFails) {
    TPeerProcess missing(
        {.Program = "pixhoard-no-such-peer", .ReadyPattern = "x", .Package = "pixhoard-peers"});
    EXPECT_TRUE(missing.Missing());
    EXPECT_FALSE(missing.Ready());
    EXPECT_TRUE(missing.Error().contains("Debian package pixhoard-peers")) << missing.Error().toStdString();
    // Stop() on a program that never started answers -1.
    EXPECT_EQ(missing.Stop(), -1);

    // /bin/sh exists, so a script that exits 1 is a failing peer, not a missing one.
    TPeerProcess failing(Shell("exit 1"));
    EXPECT_FALSE(failing.Missing());
    EXPECT_FALSE(failing.Ready());
}

TEST(Peer, StopAnswersTheExitCodeOfItsTermHandler) {
    // The TERM trap makes the shell exit with 3, which Stop() must report.
    TPeerProcess peer(Shell("trap 'exit 3' TERM; echo 'ready 1'; while :; do sleep 0.05; done"));
    ASSERT_TRUE(peer.Ready()) << peer.Error().toStdString();
    EXPECT_TRUE(peer.Running());
    EXPECT_EQ(peer.Stop(), 3);
    EXPECT_FALSE(peer.Running());
    EXPECT_EQ(peer.Stop(), 3); // a second stop changes nothing
}

TEST(Peer, APeerThatIgnoresTermIsKilledAfterTheStopTimeOut) {
    TPeerProcess::TOptions options = Shell("trap '' TERM; echo 'ready 1'; while :; do sleep 0.05; done");
    options.StopTimeout = 300ms;
    TPeerProcess peer(options);
    ASSERT_TRUE(peer.Ready()) << peer.Error().toStdString();
    const qint64 pid = peer.Pid();
    // The shell ignores TERM, so only the kill after 300 ms ends it, and Stop() answers -1.
    EXPECT_EQ(peer.Stop(), -1);
    EXPECT_FALSE(Alive(pid));
}

TEST(Peer, APeerThatEndsByItselfIsSeenToEnd) {
    // read hits end of file on the null-device input, so the shell exits with 4.
    TPeerProcess peer(Shell("echo 'ready 1'; read line; exit 4"));
    ASSERT_TRUE(peer.Ready()) << peer.Error().toStdString();
    // Its standard input is empty, so it ends right after the ready line.
    EXPECT_TRUE(peer.WaitForEnd(10s));
    EXPECT_EQ(peer.Stop(), 4);
}

TEST(Peer, AChattyPeerNeverBlocksOnItsOutput) {
    QTemporaryDir dir;
    const QString done = dir.filePath("done");
    // A megabyte after the ready line: far more than a pipe holds while nobody reads it.
    TPeerProcess peer(
        Shell("echo 'ready 1'; head -c 1000000 /dev/zero | tr '\\0' x; touch '" + done + "'; exec sleep 30"));
    ASSERT_TRUE(peer.Ready()) << peer.Error().toStdString();
    bool written = false;
    // Waits up to 500 x 20 ms = 10 s for the script to finish writing.
    for (int i = 0; i < 500 && !written; ++i) {
        written = QFile::exists(done);
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(written);
    EXPECT_GE(peer.Output().size(), 1000000);
}

TEST(Peer, APeerThatAnnouncesNothingIsReadyByItsCheck) {
    QTemporaryDir dir;
    const QString flag = dir.filePath("up");
    // No ReadyPattern: the empty pattern matches at once, so readiness rests on the check alone.
    TPeerProcess peer({.Program = "/bin/sh",
                       .Arguments = {"-c", "sleep 0.2; touch '" + flag + "'; exec sleep 30"},
                       .ReadyCheck = [&] { return QFile::exists(flag); }});
    EXPECT_TRUE(peer.Ready()) << peer.Error().toStdString();
    EXPECT_TRUE(QFile::exists(flag));
}

void SkipForAMissingProgram() {
    PXH_SKIP("frobnicator is not installed (Debian package frob)");
}

TEST(SkipMacro, FailsWithTheReasonUnderCI) {
    // The CI variable is saved and put back afterwards, so later tests see the environment as it
    // was.
    const std::optional<QByteArray> before =
        qEnvironmentVariableIsSet("CI") ? std::optional(qgetenv("CI")) : std::nullopt;
    qputenv("CI", "true");
    // The statement given to EXPECT_FATAL_FAILURE cannot use local variables, hence the separate
    // function; it must produce one fatal failure with this text.
    EXPECT_FATAL_FAILURE(SkipForAMissingProgram(), "frobnicator is not installed (Debian package frob)");
    if (before)
        qputenv("CI", *before);
    else
        qunsetenv("CI");
}

} // namespace
} // namespace pxh::test
