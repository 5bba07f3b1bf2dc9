// End-to-end tests of pixhoard-service: the real binary on port 0, driven by curl as the program's peers are.
#include "service/service_process.h"
#include "support/temp_root.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <chrono>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <signal.h>
#include <thread>

namespace pxh::test {
namespace {

const QStringList KWithAccount = {"--test-mode", "--account", "alice:secret"};

QByteArray AliceAuthorization() {
    return "Authorization: " + HexBasic("alice", "secret");
}

QByteArray RandomBytes(qint64 ASize) {
    QByteArray bytes(ASize, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), int(ASize / 4));
    return bytes;
}

QString WriteFile(const QString& APath, const QByteArray& ABytes) {
    QFile file(APath);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ABytes);
    return APath;
}

QByteArray ReadFile(const QString& APath) {
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A child element's text of the reply's root "xml".
QString Element(const QByteArray& AXml, const char* AName) {
    pugi::xml_document doc;
    if (!doc.load_buffer(AXml.constData(), size_t(AXml.size())))
        return "<unparsable>";
    return QString::fromUtf8(doc.child("xml").child(AName).text().get());
}

// The form the program sends for an upload, in its field order.
QStringList UploadForm(const QByteArray& AAuthorization, const QString& AFile, const QString& AShownName,
                       const QStringList& AExtra = {}) {
    QStringList args = {"-H", QString::fromUtf8(AAuthorization),
                        "-F", "language=English",
                        "-F", "mode=upload",
                        "-F", "code=",
                        "-F", "title=Shot",
                        "-F", "folder=",
                        "-F", "orig_file=" + AShownName};
    for (const auto& field : AExtra)
        args << "-F" << field;
    if (!AFile.isEmpty())
        args << "-F"
             << "file=@" + AFile + ";type=image/jpeg";
    return args;
}

// The client's own reading of codeTemplates: decode three entities, then four "label||code<TAB>" entries.
QStringList LinkCodes(QString ATemplates) {
    ATemplates.replace("&gt;", ">", Qt::CaseInsensitive).replace("&lt;", "<", Qt::CaseInsensitive);
    ATemplates.replace("&quot;", "\"", Qt::CaseInsensitive);
    QStringList codes;
    for (int i = 0; i < 4; ++i) {
        if (const int bars = ATemplates.indexOf("||"); bars >= 0)
            ATemplates.remove(0, bars + 2);
        const int tab = ATemplates.indexOf('\t');
        codes << (tab >= 0 ? ATemplates.left(tab) : ATemplates);
        if (tab >= 0)
            ATemplates.remove(0, tab + 1);
    }
    return codes;
}

// A zip made by Python's zipfile, entries named and filled as given, in that order.
QString MakeZip(const QString& APath, const QList<QPair<QString, QByteArray>>& AEntries) {
    QStringList args = {"-c",
                        "import sys, zipfile\n"
                        "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                        "for name, data in zip(sys.argv[2::2], sys.argv[3::2]):\n"
                        "    z.writestr(zipfile.ZipInfo(name), data)\n"
                        "z.close()\n",
                        APath};
    for (const auto& [name, data] : AEntries)
        args << name << QString::fromLatin1(data);
    QProcess python;
    python.start("/usr/bin/python3", args);
    EXPECT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return APath;
}

TEST(ServiceTest, UploadedPictureComesBackByteForByteAsAPicture) {
    TServiceProcess service;
    // A real PNG padded to exactly the guest limit, which is still allowed.
    QImage image(1000, 1000, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(image.scanLine(y)), image.width());
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    ASSERT_LE(png.size(), 3145728);
    png.append(QByteArray(3145728 - png.size(), '\0'));
    // The program sends its temporary name and "image/jpeg": neither may decide the served type.
    const QString file = WriteFile(service.WorkDir() + "/clip-temp.tmp", png);

    const auto reply =
        Curl(UploadForm(GuestAuthorization(), file, "screen.png") << service.Root() + "upload/");
    ASSERT_EQ(reply.ExitCode, 0);
    ASSERT_EQ(reply.Status, 200) << reply.Body.toStdString();
    ASSERT_TRUE(reply.Body.startsWith("<xml>")) << reply.Body.toStdString();
    EXPECT_TRUE(reply.Header("Content-Type").startsWith("text/xml"));
    const QString url = Element(reply.Body, "url");
    ASSERT_TRUE(url.startsWith(service.Root() + "f/")) << url.toStdString();
    EXPECT_EQ(Element(reply.Body, "folders"), "");
    const QStringList codes = LinkCodes(Element(reply.Body, "codeTemplates"));
    EXPECT_EQ(codes[2], url) << "the IM code is the plain link";
    EXPECT_TRUE(codes[0].contains("<img src=\"" + url + "\"")) << codes[0].toStdString();
    for (const auto& code : codes)
        EXPECT_FALSE(code.contains('&')) << code.toStdString();

    const auto served = Curl({url});
    EXPECT_EQ(served.Status, 200);
    EXPECT_EQ(served.Header("Content-Type"), "image/png");
    EXPECT_EQ(served.Header("X-Content-Type-Options"), "nosniff");
    EXPECT_TRUE(served.Body == png) << "served " << served.Body.size() << " bytes";

    const auto qr = Curl({Element(reply.Body, "qrcode")});
    EXPECT_EQ(qr.Header("Content-Type"), "image/png");
    EXPECT_FALSE(QImage::fromData(qr.Body, "PNG").isNull());
}

TEST(ServiceTest, LargeFileTravelsThroughReservationAndTheFtpIntake) {
    TServiceProcess service(KWithAccount);
    ASSERT_GT(service.FtpPort(), 0);
    const QByteArray bytes = RandomBytes(50 * 1024 * 1024);
    const QString file = WriteFile(service.WorkDir() + "/big.tmp", bytes);
    const QString endpoint = service.Root() + "upload/";
    const QString auth = QString::fromUtf8(AliceAuthorization());

    const auto reserved =
        Curl({"-H", auth, "-F", "language=English", "-F", "mode=reserve", "-F", "code=", "-F", "title=Big",
              "-F", "folder=Work", "-F", "orig_file=big.mp4", "-F", "size=52428800", endpoint});
    ASSERT_EQ(reserved.Status, 200) << reserved.Body.toStdString();
    const QString url = Element(reserved.Body, "url");
    const QString social = Element(reserved.Body, "socialurl");
    EXPECT_EQ(Element(reserved.Body, "qrcode"), "");
    EXPECT_EQ(Element(reserved.Body, "folders"), "Work");
    const auto waiting = Curl({url});
    EXPECT_EQ(waiting.Status, 200);
    EXPECT_TRUE(waiting.Body.contains("still being uploaded"));

    const QString intake =
        QString("ftp://pixhoard:pebbleton@127.0.0.1:%1/incoming/clip4711.uploaded2").arg(service.FtpPort());
    const auto stored = Curl({"-T", file, intake});
    ASSERT_EQ(stored.ExitCode, 0);
    // The name is taken until it is claimed: nobody can overwrite the file meanwhile.
    EXPECT_NE(Curl({"-T", file, intake}).ExitCode, 0);

    const QStringList claim = {"-H",    auth,
                               "-F",    "language=English",
                               "-F",    "mode=upload",
                               "-F",    "title=Big",
                               "-F",    "folder=Work",
                               "-F",    "orig_file=big.mp4",
                               "-F",    "socialurl=" + social,
                               "-F",    "ftp_file=/incoming/clip4711.uploaded2",
                               endpoint};
    const auto uploaded = Curl(claim);
    ASSERT_EQ(uploaded.Status, 200) << uploaded.Body.toStdString();
    EXPECT_EQ(Element(uploaded.Body, "url"), url) << "the reserved link is the upload's link";

    const auto served = Curl({url});
    EXPECT_EQ(served.Status, 200);
    EXPECT_TRUE(served.Body == bytes) << "served " << served.Body.size() << " bytes";
    const auto again = Curl(claim);
    EXPECT_GE(again.Status, 400) << "a file is claimed once";
    EXPECT_LT(again.Status, 500);
}

struct TBadRequest {
    const char* Name;
    QStringList Args;
    int Status;
    bool ErrorXml = true;
};

TEST(ServiceTest, BadRequestsAreRefusedAndChangeNothingOnDisk) {
    TServiceProcess service(KWithAccount);
    const QString root = service.Root();
    const QString endpoint = root + "upload/";
    const QString guest = QString::fromUtf8(GuestAuthorization());
    const QString alice = QString::fromUtf8(AliceAuthorization());
    const QString work = service.WorkDir();
    const QString small = WriteFile(work + "/small.txt", "hello");
    const QString oversized = WriteFile(work + "/over.bin", QByteArray(3145729, 'x'));
    const QString longTitle = WriteFile(work + "/title.txt", QByteArray(70 * 1024, 't'));
    const QString truncated =
        WriteFile(work + "/truncated.txt",
                  "--XYZ\r\nContent-Disposition: form-data; name=\"mode\"\r\n\r\nupload\r\n--XY");
    const QString withNul =
        WriteFile(work + "/nul.txt",
                  QByteArray("--XYZ\r\nContent-Disposition: form-data; name=\"mode\"\r\n\r\nupload\r\n"
                             "--XYZ\r\nContent-Disposition: form-data; name=\"ftp_file\"\r\n\r\n"
                             "/incoming/clip1.uploaded2\0/../../x\r\n--XYZ--\r\n",
                             150));
    const QString notUtf8 =
        WriteFile(work + "/latin1.txt",
                  "--XYZ\r\nContent-Disposition: form-data; name=\"mode\"\r\n\r\nupload\r\n"
                  "--XYZ\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nCaf\xE9\r\n"
                  "--XYZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a\"\r\n\r\nbytes\r\n"
                  "--XYZ--\r\n");
    const QString evilZip = MakeZip(work + "/evil.zip", {{"ok.txt", "fine"}, {"../escape.txt", "bad"}});
    const QString absoluteZip = MakeZip(work + "/absolute.zip", {{"/etc/evil.txt", "bad"}});
    // A few KiB that unpack to 10 MiB: more than a guest may store.
    const QString zipBomb = work + "/bomb.zip";
    QProcess python;
    python.start("/usr/bin/python3", {"-c",
                                      "import sys, zipfile\n"
                                      "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                      "    z.writestr('zeros.txt', b'0' * (10 << 20))\n",
                                      zipBomb});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_LT(QFileInfo(zipBomb).size(), 100000);

    // State that must survive: an upload and a reservation of alice.
    ASSERT_EQ(Curl(UploadForm(AliceAuthorization(), small, "kept.txt") << endpoint).Status, 200);
    const auto reservation =
        Curl({"-H", alice, "-F", "mode=reserve", "-F", "orig_file=r.bin", "-F", "size=600000", endpoint});
    ASSERT_EQ(reservation.Status, 200);
    const QString aliceSocial = Element(reservation.Body, "socialurl");
    const QString multipart = "Content-Type: multipart/form-data; boundary=XYZ";

    const std::vector<TBadRequest> cases = {
        {"not multipart", {"-H", guest, "-d", "mode=upload&orig_file=a", endpoint}, 400},
        {"truncated multipart",
         {"-H", guest, "-H", multipart, "--data-binary", "@" + truncated, endpoint},
         400},
        {"missing mode", {"-H", guest, "-F", "title=x", "-F", "file=@" + small, endpoint}, 400},
        {"unknown mode", {"-H", guest, "-F", "mode=delete", "-F", "file=@" + small, endpoint}, 400},
        {"repeated field",
         {"-H", guest, "-F", "mode=upload", "-F", "mode=upload", "-F", "file=@" + small, endpoint},
         400},
        {"file and ftp_file",
         {"-H", guest, "-F", "mode=upload", "-F", "ftp_file=/incoming/clip1.uploaded2", "-F",
          "file=@" + small, endpoint},
         400},
        {"neither file nor ftp_file",
         {"-H", guest, "-F", "mode=upload", "-F", "orig_file=a.txt", endpoint},
         400},
        {"second file part",
         {"-H", guest, "-F", "mode=upload", "-F", "file=@" + small, "-F", "other=@" + small, endpoint},
         400},
        {"oversized text field",
         {"-H", guest, "-F", "mode=upload", "-F", "title=<" + longTitle, "-F", "file=@" + small, endpoint},
         413},
        {"oversized header",
         {"-H", guest, "-H", "X-Filler: " + QString(9000, 'h'), "-F", "mode=upload", "-F", "file=@" + small,
          endpoint},
         400,
         false},
        {"ftp_file with ..",
         {"-H", guest, "-F", "mode=upload", "-F", "ftp_file=/incoming/../accounts.json", endpoint},
         400},
        {"absolute ftp_file",
         {"-H", guest, "-F", "mode=upload", "-F", "ftp_file=/etc/passwd", endpoint},
         400},
        {"NUL in ftp_file", {"-H", guest, "-H", multipart, "--data-binary", "@" + withNul, endpoint}, 400},
        {"ftp_file that never arrived",
         {"-H", guest, "-F", "mode=upload", "-F", "ftp_file=/incoming/clip1.uploaded2", endpoint},
         404},
        {"title that is not UTF-8",
         {"-H", guest, "-H", multipart, "--data-binary", "@" + notUtf8, endpoint},
         400},
        {"zip entry with ..",
         {"-H", alice, "-F", "mode=upload", "-F", "extract=1", "-F", "file=@" + evilZip, endpoint},
         400},
        {"absolute zip entry",
         {"-H", alice, "-F", "mode=upload", "-F", "extract=1", "-F", "file=@" + absoluteZip, endpoint},
         400},
        {"guest zip that unpacks beyond a guest's upload",
         {"-H", guest, "-F", "mode=upload", "-F", "extract=1", "-F", "file=@" + zipBomb, endpoint},
         413},
        {"bad expiry",
         {"-H", guest, "-F", "mode=upload", "-F", "expire=soon", "-F", "file=@" + small, endpoint},
         400},
        {"no credentials", {"-F", "mode=upload", "-F", "file=@" + small, endpoint}, 401},
        {"wrong password",
         {"-H", "Authorization: " + QString::fromUtf8(HexBasic("alice", "wrong")), "-F", "mode=upload", "-F",
          "file=@" + small, endpoint},
         401},
        {"guest over the limit",
         {"-H", guest, "-F", "mode=upload", "-F", "file=@" + oversized, endpoint},
         413},
        {"unknown reservation",
         {"-H", guest, "-F", "mode=upload", "-F", "socialurl=" + root + "s/AAAAAAAAAA", "-F",
          "file=@" + small, endpoint},
         404},
        {"another account's reservation",
         {"-H", guest, "-F", "mode=upload", "-F", "socialurl=" + aliceSocial, "-F", "file=@" + small,
          endpoint},
         403},
        {"discard of another account's reservation",
         {"-H", guest, "-F", "mode=discard", "-F", "socialurl=" + aliceSocial, endpoint},
         403},
        {"unknown query", {"-H", guest, endpoint + "?mode=nonsense"}, 400},
        {"path traversal in a link", {"--path-as-is", root + "f/../accounts.json"}, 404, false},
    };

    const QStringList before = service.Listing();
    for (const auto& item : cases) {
        SCOPED_TRACE(item.Name);
        const auto reply = Curl(item.Args);
        EXPECT_EQ(reply.ExitCode, 0);
        EXPECT_EQ(reply.Status, item.Status) << reply.Body.left(300).toStdString();
        if (item.ErrorXml) {
            EXPECT_TRUE(reply.Body.startsWith("<xml><url>error</url><message>"))
                << reply.Body.left(300).toStdString();
        }
        EXPECT_EQ(service.Listing(), before);
    }
    // The reservation is still alive after every attempt on it.
    EXPECT_TRUE(Curl({Element(reservation.Body, "url")}).Body.contains("still being uploaded"));
}

// The most memory a process has held so far, in KiB.
long PeakRssKiB(qint64 APid) {
    for (const QByteArray& line : ReadFile(QString("/proc/%1/status").arg(APid)).split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

TEST(ServiceTest, ALargeUploadTakesMemoryThatDoesNotGrowWithTheFile) {
    TServiceProcess service({"--account", "alice:secret"});
    const QString endpoint = service.Root() + "upload/";
    // The password is checked in full once, with a large working set of its own: not the upload's.
    ASSERT_EQ(Curl({"-H", QString::fromUtf8(AliceAuthorization()), endpoint + "?mode=getfolders"}).Status,
              200);
    const long before = PeakRssKiB(service.Pid());
    ASSERT_GT(before, 0);
    // A file of holes: it costs the test no disk, and the service still reads and stores every byte.
    constexpr qint64 kSize = qint64(256) << 20;
    const QString file = service.WorkDir() + "/big.tmp";
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.resize(kSize));
    }
    const auto reply = Curl(UploadForm(AliceAuthorization(), file, "big.bin") << endpoint);
    ASSERT_EQ(reply.Status, 200) << reply.Body.toStdString();
    const QString id = Element(reply.Body, "url").section('/', -1);
    EXPECT_EQ(QFileInfo(service.DataDir() + "/uploads/" + id + "/content").size(), kSize);
    EXPECT_LT(PeakRssKiB(service.Pid()) - before, 64 * 1024) << "the file is " << kSize / 1024 << " KiB";
}

TEST(ServiceTest, TwoHundredConcurrentUploadsEachServeTheirOwnBytes) {
    TServiceProcess service;
    constexpr int kClients = 8;
    constexpr int kPerClient = 25;
    const QString endpoint = service.Root() + "upload/";
    std::vector<std::unique_ptr<QProcess>> clients;
    for (int c = 0; c < kClients; ++c) {
        QStringList args;
        for (int i = 0; i < kPerClient; ++i) {
            const int n = c * kPerClient + i;
            const QString file = WriteFile(
                QString("%1/in-%2.txt").arg(service.WorkDir()).arg(n),
                QString("upload %1 %2\n").arg(n).arg(QRandomGenerator::global()->generate64()).toUtf8());
            if (i > 0)
                args << "--next";
            args << "-sS"
                 << "-o" << QString("%1/reply-%2.xml").arg(service.WorkDir()).arg(n)
                 << UploadForm(GuestAuthorization(), file, QString("n%1.txt").arg(n)) << endpoint;
        }
        clients.push_back(std::make_unique<QProcess>());
        clients.back()->start("curl", args);
    }
    for (auto& client : clients) {
        ASSERT_TRUE(client->waitForFinished(240000));
        EXPECT_EQ(client->exitCode(), 0) << client->readAllStandardError().toStdString();
    }

    QStringList fetch;
    QSet<QString> links;
    for (int n = 0; n < kClients * kPerClient; ++n) {
        const QString url =
            Element(ReadFile(QString("%1/reply-%2.xml").arg(service.WorkDir()).arg(n)), "url");
        ASSERT_TRUE(url.startsWith(service.Root() + "f/")) << n;
        links.insert(url);
        fetch << "-o" << QString("%1/out-%2.txt").arg(service.WorkDir()).arg(n) << url;
    }
    EXPECT_EQ(links.size(), kClients * kPerClient);
    QProcess getter;
    getter.start("curl", QStringList{"-sS", "--fail"} + fetch);
    ASSERT_TRUE(getter.waitForFinished(240000));
    EXPECT_EQ(getter.exitCode(), 0);
    for (int n = 0; n < kClients * kPerClient; ++n)
        EXPECT_EQ(ReadFile(QString("%1/out-%2.txt").arg(service.WorkDir()).arg(n)),
                  ReadFile(QString("%1/in-%2.txt").arg(service.WorkDir()).arg(n)))
            << n;
}

struct TFault {
    const char* Name;
    QByteArray Script;
    int CurlExit; // 28 timeout, 52 empty reply, 18 partial body
    int Status;
    QByteArray Body;
};

TEST(ServiceTest, ScriptedFaultsReachTheClientAsSuch) {
    TServiceProcess service;
    const std::vector<TFault> faults = {
        {"stall", R"({"mode":"getfolders","action":"stall"})", 28, 0, {}},
        {"dropped connection", R"({"mode":"getfolders","action":"drop"})", 52, 0, {}},
        {"500 with a page",
         R"({"mode":"getfolders","status":500,"body":"<html>down</html>","content_type":"text/html"})", 0,
         500, "<html>down</html>"},
        {"NUL bytes before the XML",
         R"({"mode":"getfolders","body":"\u0000\u0000<xml><folders>a</folders></xml>"})", 0, 200,
         QByteArray("\0\0<xml><folders>a</folders></xml>", 33)},
        {"not XML", R"({"mode":"getfolders","body":"<?xml version=\"1.0\"?><xml/>"})", 0, 200,
         R"(<?xml version="1.0"?><xml/>)"},
        {"truncated body",
         R"({"mode":"getfolders","action":"drop_body","bytes":5,"body":"<xml><folders>abc</folders></xml>"})",
         18, 200, "<xml>"},
        {"second request only", R"({"mode":"getfolders","nth":2,"status":502,"body":"bad gateway"})", 0, 200,
         "<xml><folders></folders></xml>"},
    };
    const QStringList request = {"-m", "3", "-H", QString::fromUtf8(GuestAuthorization()),
                                 service.Root() + "upload/?mode=getfolders"};
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.Name);
        ASSERT_EQ(service.Control("script", fault.Script).Status, 200);
        const auto reply = Curl(request);
        EXPECT_EQ(reply.ExitCode, fault.CurlExit);
        EXPECT_EQ(reply.Status, fault.Status);
        EXPECT_EQ(reply.Body, fault.Body);
        EXPECT_EQ(service.Control("reset").Status, 200);
    }
    // A delay holds the reply back and then answers normally.
    service.Control("script", R"({"mode":"getfolders","action":"pass","delay_ms":700})");
    const auto delayed = Curl(request);
    EXPECT_EQ(delayed.Status, 200);
    EXPECT_GE(delayed.ElapsedMs, 700);
}

TEST(ServiceTest, RequestLogKeepsTheFieldsInOrderWithTheirFiles) {
    TServiceProcess service;
    const QString file = WriteFile(service.WorkDir() + "/x.tmp", "some text");
    ASSERT_EQ(
        Curl(UploadForm(GuestAuthorization(), file, "x.txt", {"width=640"}) << service.Root() + "upload/")
            .Status,
        200);
    const auto log = Curl({service.Root() + "_test/requests"});
    ASSERT_EQ(log.Status, 200);
    const auto entries = QJsonDocument::fromJson(log.Body).array();
    ASSERT_EQ(entries.size(), 1);
    const auto entry = entries[0].toObject();
    EXPECT_EQ(entry["method"].toString(), "POST");
    EXPECT_EQ(entry["path"].toString(), "/upload/");
    QStringList names;
    for (const auto& part : entry["parts"].toArray())
        names << part.toObject()["name"].toString();
    EXPECT_EQ(names,
              QStringList({"language", "mode", "code", "title", "folder", "orig_file", "width", "file"}));
    const auto filePart = entry["parts"].toArray().last().toObject();
    EXPECT_EQ(filePart["filename"].toString(), "x.tmp");
    EXPECT_EQ(filePart["content_type"].toString(), "image/jpeg");
    EXPECT_EQ(filePart["size"].toInt(), 9);
    EXPECT_EQ(filePart["sha256"].toString(),
              QCryptographicHash::hash("some text", QCryptographicHash::Sha256).toHex());
}

TEST(ServiceTest, FixtureFilesComeWithTheAskedTypeAndStatus) {
    QTemporaryDir fixtures;
    WriteFile(fixtures.filePath("pic"), "not really a picture");
    TServiceProcess service({"--test-mode", "--fixtures", fixtures.path()});
    const auto served = Curl({service.Root() + "_test/files/pic?type=image/png"});
    EXPECT_EQ(served.Body, "not really a picture");
    EXPECT_EQ(served.Header("Content-Type"), "image/png");
    EXPECT_EQ(Curl({service.Root() + "_test/files/pic?status=502"}).Status, 502);
    EXPECT_EQ(Curl({"--path-as-is", service.Root() + "_test/files/../accounts.json"}).Status, 404);
}

TEST(ServiceTest, ControlRoutesNeedTheTokenOnlyTheTestCanRead) {
    TServiceProcess service;
    const QString root = service.Root();
    // Plain curl calls: without the token the test's own helper adds.
    const QStringList withoutToken = {"-H", "X-Pixhoard-Test-Token: guessed", "-H",
                                      "Origin: " + root.chopped(1)};
    QProcess curl;
    curl.start("curl", {"-sS", "-o", "/dev/null", "-w", "%{http_code}", root + "_test/requests"});
    ASSERT_TRUE(curl.waitForFinished(30000));
    EXPECT_EQ(curl.readAllStandardOutput(), "403");
    curl.start("curl", QStringList{"-sS", "-o", "/dev/null", "-w", "%{http_code}", "-X", "POST", "--data",
                                   R"({"name":"eve","password":"x"})"} +
                           withoutToken + QStringList{root + "_test/account"});
    ASSERT_TRUE(curl.waitForFinished(30000));
    EXPECT_EQ(curl.readAllStandardOutput(), "403");
    EXPECT_EQ(Curl({"-H", "Authorization: " + QString::fromUtf8(HexBasic("eve", "x")),
                    root + "upload/?mode=authorize"})
                  .Status,
              401);
    EXPECT_EQ(Curl({root + "_test/requests"}).Status, 200) << "the test's helper holds the token";
    EXPECT_EQ(QFileInfo(service.DataDir() + "/run/test-token").permissions() &
                  (QFile::ReadGroup | QFile::ReadOther),
              0);
}

TEST(ServiceTest, ControlRoutesAndFaultsDoNotExistWithoutTestMode) {
    TServiceProcess service(QStringList{});
    EXPECT_EQ(Curl({service.Root() + "_test/requests"}).Status, 404);
    EXPECT_EQ(service.Control("script", R"({"action":"drop"})").Status, 404);
    EXPECT_EQ(
        Curl({"-H", QString::fromUtf8(GuestAuthorization()), service.Root() + "upload/?mode=getfolders"})
            .Status,
        200);
}

bool Accepts(int APort) {
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", quint16(APort));
    return socket.waitForConnected(500);
}

bool WaitUntilRefused(int APort) {
    for (int i = 0; i < 100; ++i) {
        if (!Accepts(APort))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

TEST(ServiceTest, SigtermEndsServiceAndIntake) {
    TServiceProcess service;
    ASSERT_TRUE(Accepts(service.FtpPort()));
    EXPECT_EQ(service.Stop(), 0);
    EXPECT_TRUE(WaitUntilRefused(service.FtpPort()));
}

TEST(ServiceTest, IntakeDoesNotOutliveAKilledService) {
    TServiceProcess service;
    ASSERT_TRUE(Accepts(service.FtpPort()));
    ::kill(pid_t(service.Pid()), SIGKILL);
    service.WaitForEnd(std::chrono::seconds(10));
    EXPECT_TRUE(WaitUntilRefused(service.FtpPort()));
}

TEST(ServiceTest, IntakeIsStartedAgainOnItsPortWhenItDies) {
    TServiceProcess service;
    QFile children(QString("/proc/%1/task/%1/children").arg(service.Pid()));
    ASSERT_TRUE(children.open(QIODevice::ReadOnly));
    const qint64 intake = children.readAll().trimmed().split(' ').value(0).toLongLong();
    ASSERT_GT(intake, 0);
    ::kill(pid_t(intake), SIGKILL);
    ASSERT_TRUE(WaitUntilRefused(service.FtpPort()));
    bool back = false;
    for (int i = 0; i < 300 && !back; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        back = Accepts(service.FtpPort());
    }
    EXPECT_TRUE(back);
}

TEST(ServiceTest, StopOptionEndsTheServiceOfThatPort) {
    TServiceProcess service;
    const QString port = service.Root().section(':', 2).chopped(1);
    QProcess stopper;
    stopper.start(BinDir() + "/pixhoard-service", {"--stop", "--port", port, "--data", service.DataDir()});
    ASSERT_TRUE(stopper.waitForFinished(30000));
    EXPECT_EQ(stopper.exitCode(), 0);
    EXPECT_TRUE(service.WaitForEnd(std::chrono::seconds(10)));
    EXPECT_TRUE(WaitUntilRefused(service.FtpPort()));
}

TEST(ServiceTest, LinkLifeFromReservationToDiscardAndBehindAPassword) {
    TServiceProcess service(KWithAccount);
    const QString endpoint = service.Root() + "upload/";
    const QString alice = QString::fromUtf8(AliceAuthorization());
    const auto reserved =
        Curl({"-H", alice, "-F", "mode=reserve", "-F", "orig_file=a.bin", "-F", "size=900000", endpoint});
    const QString url = Element(reserved.Body, "url");
    const QString social = Element(reserved.Body, "socialurl");
    EXPECT_EQ(Curl({url}).Status, 200);
    const auto discarded = Curl(
        {"-H", alice, "-F", "language=English", "-F", "mode=discard", "-F", "socialurl=" + social, endpoint});
    EXPECT_EQ(discarded.Status, 200);
    EXPECT_TRUE(discarded.Body.startsWith("<xml><message>"));
    EXPECT_EQ(Curl({url}).Status, 410);
    const QString file = WriteFile(service.WorkDir() + "/late.tmp", "late bytes");
    EXPECT_EQ(
        Curl(UploadForm(AliceAuthorization(), file, "a.bin", {"socialurl=" + social}) << endpoint).Status,
        410)
        << "a discarded reservation cannot be filled";

    // A discard without a reservation is acknowledged and removes nothing.
    const QStringList before = service.Listing();
    EXPECT_EQ(Curl({"-H", alice, "-F", "mode=discard", endpoint}).Status, 200);
    EXPECT_EQ(service.Listing(), before);

    const auto locked =
        Curl(UploadForm(AliceAuthorization(), file, "secret.txt", {"password=open sesame"}) << endpoint);
    const QString lockedUrl = Element(locked.Body, "url");
    const auto form = Curl({lockedUrl});
    EXPECT_EQ(form.Status, 403);
    EXPECT_FALSE(form.Body.contains("late bytes"));
    EXPECT_EQ(Curl({"--data-urlencode", "password=wrong", lockedUrl}).Status, 403);
    const auto opened = Curl({"--data-urlencode", "password=open sesame", lockedUrl});
    EXPECT_EQ(opened.Status, 200);
    EXPECT_EQ(opened.Body, "late bytes");
    EXPECT_TRUE(opened.Header("Content-Type").startsWith("text/plain"));
}

TEST(ServiceTest, NamesSentWithPathsComeBackAsBaseNamesOnly) {
    TServiceProcess service;
    const QString file = WriteFile(service.WorkDir() + "/clip.tmp", QByteArray("\0\x01\x02 bytes", 9));
    struct TCase {
        QString Sent;
        QByteArray Disposition;
    };
    const QList<TCase> cases = {
        {"../../x.bin", R"(attachment; filename="x.bin")"},
        {"/etc/x", R"(attachment; filename="x")"},
        {"Снимок.bin",
         R"(attachment; filename="______.bin"; filename*=UTF-8''%D0%A1%D0%BD%D0%B8%D0%BC%D0%BE%D0%BA.bin)"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.Sent.toStdString());
        QStringList form = UploadForm(GuestAuthorization(), file, item.Sent);
        form.replace(form.indexOf("title=Shot"), "title=");
        const auto reply = Curl(form << service.Root() + "upload/");
        ASSERT_EQ(reply.Status, 200) << reply.Body.toStdString();
        // Without a title the display name goes into the link codes.
        EXPECT_FALSE(reply.Body.contains("/etc") || reply.Body.contains("..")) << reply.Body.toStdString();
        const auto served = Curl({Element(reply.Body, "url")});
        EXPECT_EQ(served.Status, 200);
        EXPECT_EQ(served.Header("Content-Disposition"), item.Disposition);
    }
}

struct TRangeCase {
    const char* Range;
    int Status;
    QByteArray ContentRange;
    QByteArray Body;
};

TEST(ServiceTest, FileLinksAnswerRangesWithPartialContent) {
    TServiceProcess service;
    QByteArray bytes;
    for (int i = 0; i < 1000; ++i)
        bytes += char('a' + i % 26);
    const QString file = WriteFile(service.WorkDir() + "/clip.tmp", bytes);
    const auto reply = Curl(UploadForm(GuestAuthorization(), file, "v.txt") << service.Root() + "upload/");
    ASSERT_EQ(reply.Status, 200) << reply.Body.toStdString();
    const QString url = Element(reply.Body, "url");
    const std::vector<TRangeCase> cases = {
        {"bytes=0-99", 206, "bytes 0-99/1000", bytes.left(100)},
        {"bytes=900-", 206, "bytes 900-999/1000", bytes.mid(900)},
        {"bytes=-10", 206, "bytes 990-999/1000", bytes.right(10)},
        {"bytes=990-5000", 206, "bytes 990-999/1000", bytes.mid(990)},
        {"bytes=1000-", 416, "bytes */1000", {}},
        {"bytes=0-1,5-6", 200, {}, bytes},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.Range);
        const auto served = Curl({"-H", QString("Range: ") + item.Range, url});
        EXPECT_EQ(served.ExitCode, 0) << "the reply must end cleanly";
        EXPECT_EQ(served.Status, item.Status);
        EXPECT_EQ(served.Header("Content-Range"), item.ContentRange);
        if (item.Status != 416) {
            EXPECT_EQ(served.Body, item.Body);
        }
    }
}

TEST(ServiceTest, ASharePageShowsNothingOfAPasswordUploadBeforeThePassword) {
    TServiceProcess service;
    const QString file = WriteFile(service.WorkDir() + "/clip.tmp", "private bytes");
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked);
        QStringList form = UploadForm(GuestAuthorization(), file, "plans.txt",
                                      locked ? QStringList{"password=open sesame"} : QStringList{});
        form.replace(form.indexOf("title=Shot"), "title=Merger plans");
        const auto reply = Curl(form << service.Root() + "upload/");
        ASSERT_EQ(reply.Status, 200) << reply.Body.toStdString();
        const auto page = Curl({Element(reply.Body, "socialurl")});
        EXPECT_EQ(page.Status, 200);
        EXPECT_EQ(page.Body.contains("Merger plans"), !locked) << page.Body.toStdString();
    }
}

TEST(ServiceTest, GalleryGivesOneLinkPerEntryInArchiveOrder) {
    TServiceProcess service(KWithAccount);
    const QList<QPair<QString, QByteArray>> entries = {{"b.txt", "second name first"},
                                                       {"a/one.txt", "in a folder"},
                                                       {"c.html", "<script>alert(1)</script>"}};
    // The program names the part after its temporary file, which may end like a picture.
    const QString zip = MakeZip(service.WorkDir() + "/gallery.png", entries);
    const auto reply =
        Curl(UploadForm(AliceAuthorization(), zip, "clip.zip", {"extract=1"}) << service.Root() + "upload/");
    ASSERT_EQ(reply.Status, 200) << reply.Body.toStdString();
    const QStringList lines = Element(reply.Body, "url").split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith(service.Root() + "g/"));
    EXPECT_TRUE(lines[0].contains(' ')) << "the gallery link ends at the first space";
    for (int i = 0; i < entries.size(); ++i) {
        const auto served = Curl({lines[i + 1]});
        EXPECT_EQ(served.Body, entries[i].second);
        EXPECT_TRUE(served.Header("Content-Type").startsWith("text/plain")) << "never served as HTML";
    }
    EXPECT_EQ(Curl({lines[0].section(' ', 0, 0)}).Status, 200);
}

struct TQuery {
    const char* Name;
    QStringList Args; // after the root
    int Status;
    QByteArray BodyStart;
    bool Challenge = false;
};

TEST(ServiceTest, QueriesAnswerInTheFormsTheProgramReads) {
    TServiceProcess service(KWithAccount);
    service.Control("account", R"({"name":"alice","password":"secret","folders":["Work","Пейзажи"]})");
    service.Control("social_key", R"({"key":"K1","login":"alice"})");
    const QString root = service.Root();
    const QString guest = QString::fromUtf8(GuestAuthorization());
    const QString alice = QString::fromUtf8(AliceAuthorization());
    const QString wrong = "Authorization: " + QString::fromUtf8(HexBasic("alice", "nope"));
    const std::vector<TQuery> queries = {
        {"folders of a guest",
         {"-H", guest, root + "upload/?mode=getfolders"},
         200,
         "<xml><folders></folders></xml>"},
        {"folders of an account",
         {"-H", alice, root + "upload/?mode=getfolders"},
         200,
         "<xml><folders>Work\tПейзажи</folders></xml>"},
        {"folders with a wrong password",
         {"-H", wrong, root + "upload/?mode=getfolders"},
         401,
         "<!DOCTYPE html>"},
        {"login check without credentials", {root + "upload/?mode=authorize"}, 401, "<!DOCTYPE html>", true},
        {"login check with a wrong password",
         {"-H", wrong, root + "upload/?mode=authorize"},
         401,
         "<!DOCTYPE html>",
         true},
        {"login check of an account",
         {"-H", alice, root + "upload/?mode=authorize"},
         200,
         "<xml><folders>Work"},
        {"update query", {root + "upload/?getversion=2"}, 200, "<xml><version>"},
        {"banner",
         {"-H", alice, root + "upload/?mode=banner_settings&language=English"},
         200,
         "<?xml version=\"1.0\" encoding=\"utf-8\"?><Promo Version=\"1\" Image=\"" + root.toUtf8() +
             "banner.png\">"},
        {"social login", {root + "social/app_login.php?key=K1"}, 200, "<xml><login>alice</login><password>"},
        {"social login with a used key", {root + "social/app_login.php?key=K1"}, 200, "<xml><login></login>"},
        {"social login with an unknown key",
         {root + "social/app_login.php?key=nope"},
         200,
         "<xml><login></login>"},
    };
    for (const auto& query : queries) {
        SCOPED_TRACE(query.Name);
        const auto reply = Curl(query.Args);
        EXPECT_EQ(reply.Status, query.Status);
        EXPECT_TRUE(reply.Body.startsWith(query.BodyStart)) << reply.Body.toStdString();
        EXPECT_EQ(reply.Header("WWW-Authenticate") == "Basic realm=\"Pixhoard\"", query.Challenge);
    }
}

TEST(ServiceTest, AccountsComeFromAFileOnlyTheirOwnerCanRead) {
    QTemporaryDir dir;
    const QString accounts = WriteFile(dir.filePath("accounts"), "# name:password\nalice:from a file\n");
    ASSERT_TRUE(QFile::setPermissions(accounts, QFile::ReadOwner | QFile::WriteOwner));
    {
        TServiceProcess service({"--accounts", accounts});
        const auto check =
            Curl({"-H", "Authorization: " + QString::fromUtf8(HexBasic("alice", "from a file")),
                  service.Root() + "upload/?mode=authorize"});
        EXPECT_EQ(check.Status, 200);
    }
    // Readable by others: the service does not start on it.
    ASSERT_TRUE(QFile::setPermissions(accounts, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    QProcess refused;
    refused.start(BinDir() + "/pixhoard-service",
                  {"--data", dir.filePath("data"), "--port", "0", "--no-intake", "--accounts", accounts});
    ASSERT_TRUE(refused.waitForFinished(30000));
    EXPECT_EQ(refused.exitCode(), 2);
    const QByteArray error = refused.readAllStandardError();
    EXPECT_TRUE(error.contains("chmod 600")) << error.toStdString();
    EXPECT_FALSE(error.contains("from a file"));
}

TEST(ServiceTest, SocialLoginGivesAnAppPasswordThatSignsIn) {
    TServiceProcess service(KWithAccount);
    service.Control("social_key", R"({"key":"K2","login":"alice"})");
    const auto reply = Curl({service.Root() + "social/app_login.php?key=K2"});
    const QString password = Element(reply.Body, "password");
    ASSERT_FALSE(password.isEmpty());
    EXPECT_NE(password, "secret");
    const auto check = Curl({"-H", "Authorization: " + QString::fromUtf8(HexBasic("alice", password)),
                             service.Root() + "upload/?mode=authorize"});
    EXPECT_EQ(check.Status, 200);
}

// Runs an ftplib session against the intake; prints one word per step: "ok" or the FTP reply code.
QStringList IntakeSession(int APort) {
    const char* script = R"(
import ftplib, io, sys, time
f = ftplib.FTP()
f.connect('127.0.0.1', int(sys.argv[1]), timeout=20)
f.login('pixhoard', 'pebbleton')
def step(action):
    try:
        action()
        return 'ok'
    except ftplib.all_errors as error:
        return str(error)[:3]
data = lambda: io.BytesIO(b'x' * 1000)
out = [
    step(lambda: f.storbinary('STOR /incoming/evil.txt', data())),
    step(lambda: f.storbinary('STOR /clip1.uploaded2', data())),
    step(lambda: f.storbinary('STOR /incoming/clip2.uploaded2', data())),
    step(lambda: f.nlst('/incoming')),
    step(lambda: f.retrbinary('RETR /incoming/clip2.uploaded2', lambda b: None)),
    step(lambda: f.storbinary('APPE /incoming/clip3.uploaded2', data())),
    step(lambda: f.sendcmd('REST 10')),
    step(lambda: f.sendcmd('DELE /received/clip2.uploaded2')),
    step(lambda: f.storbinary('STOU', data())),
]
# A transfer whose control connection dies before the data ends is incomplete.
conn = f.transfercmd('STOR /incoming/clip5.uploaded2')
conn.sendall(b'y' * 5000)
f.sock.shutdown(2)
f.close()
time.sleep(0.5)
conn.close()
print(' '.join(out))
)";
    QProcess python;
    python.start("/usr/bin/python3", {"-c", script, QString::number(APort)});
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed().split(' ', Qt::SkipEmptyParts);
}

TEST(ServiceTest, IntakeOnlyStoresNewFilesUnderItsNamesAndKeepsThemForOneClaim) {
    TServiceProcess service(KWithAccount);
    const QStringList steps = IntakeSession(service.FtpPort());
    // off-pattern name, outside /incoming, a good STOR, listing, reading, appending, resuming, deleting, a
    // name the server would make up
    EXPECT_EQ(steps, QStringList({"553", "553", "ok", "550", "550", "550", "502", "550", "553"}));
    // Waiting files and their folders are the service's user's alone.
    const QString received = service.DataDir() + "/intake/received";
    for (const QString& path : {service.DataDir() + "/intake", received, received + "/clip2.uploaded2"})
        EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0)
            << path.toStdString();

    const QString endpoint = service.Root() + "upload/";
    auto claim = [&](const QString& AName) {
        return Curl({"-H", QString::fromUtf8(AliceAuthorization()), "-F", "mode=upload", "-F",
                     "orig_file=a.bin", "-F", "ftp_file=" + AName, endpoint});
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(claim("/incoming/clip5.uploaded2").Status, 404) << "an incomplete transfer is never claimable";
    EXPECT_FALSE(QFile::exists(service.DataDir() + "/intake/incoming/clip5.uploaded2"));

    // An unclaimed file is gone once its claim window has passed.
    ASSERT_TRUE(QFile::exists(service.DataDir() + "/intake/received/clip2.uploaded2"));
    EXPECT_EQ(service.Control("clock", R"({"offset":7200})").Status, 200);
    EXPECT_FALSE(QFile::exists(service.DataDir() + "/intake/received/clip2.uploaded2"));
    EXPECT_EQ(claim("/incoming/clip2.uploaded2").Status, 404);
}

// The program claims an intake file as soon as the intake confirms its transfer, on a control connection it
// keeps open: the file must be in "received" by then, not a moment later.
TEST(ServiceTest, TheIntakeHandsAFileOverBeforeItConfirmsTheTransfer) {
    TServiceProcess service;
    QProcess python;
    python.start("/usr/bin/python3",
                 {"-c",
                  "import ftplib, io, os, sys\n"
                  "late = []\n"
                  "for i in range(10):\n"
                  "    f = ftplib.FTP()\n"
                  "    f.connect('127.0.0.1', int(sys.argv[1]))\n"
                  "    f.login('pixhoard', 'pebbleton')\n"
                  "    name = 'clip%d.uploaded2' % (100 + i)\n"
                  "    f.storbinary('STOR /incoming/' + name, io.BytesIO(b'x' * 100000))\n"
                  "    path = os.path.join(sys.argv[2], name)\n"
                  "    if not os.path.exists(path) or os.path.getsize(path) != 100000:\n"
                  "        late.append(name)\n"
                  "    f.close()\n"
                  "print(' '.join(late) or 'none', end='')\n",
                  QString::number(service.FtpPort()), service.DataDir() + "/intake/received"});
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_EQ(python.readAllStandardOutput().toStdString(), "none")
        << "not yet handed over when the client heard 226";
}

TEST(ServiceTest, UnfilledReservationExpires) {
    TServiceProcess service;
    const auto reserved = Curl({"-H", QString::fromUtf8(GuestAuthorization()), "-F", "mode=reserve", "-F",
                                "orig_file=a.png", "-F", "size=600000", service.Root() + "upload/"});
    const QString url = Element(reserved.Body, "url");
    EXPECT_EQ(Curl({url}).Status, 200);
    service.Control("clock", R"({"offset":3601})");
    EXPECT_EQ(Curl({url}).Status, 410);
}

struct TDiskStep {
    const char* Name;
    QStringList Args; // method and query after the API root
    int Status;
    QByteArray BodyPart;
};

TEST(ServiceTest, CloudDiskFakeKeepsATreeAndPublishes) {
    TServiceProcess service;
    service.Control("disk/token", R"({"token":"T1","login":"vasya"})");
    const QString api = service.Root() + "disk/v1/disk";
    const QString oauth = "Authorization: OAuth T1";
    const std::vector<TDiskStep> steps = {
        {"no token", {api}, 401, "UnauthorizedError"},
        {"empty token", {"-H", "Authorization: OAuth ", api}, 401, "UnauthorizedError"},
        {"disk information", {"-H", oauth, api}, 200, R"("login":"vasya")"},
        {"folder without its parent",
         {"-X", "PUT", "-H", oauth, api + "/resources?path=%2FPixhoard%2Fsub"},
         409,
         ""},
        {"root folder", {"-X", "PUT", "-H", oauth, api + "/resources?path=%2FPixhoard"}, 201, "href"},
        {"root folder again",
         {"-X", "PUT", "-H", oauth, api + "/resources?path=%2FPixhoard"},
         409,
         "Pixhoard"},
        {"dot-dot", {"-X", "PUT", "-H", oauth, api + "/resources?path=%2FPixhoard%2F..%2Fx"}, 400, ""},
        {"publish a missing file",
         {"-X", "PUT", "-H", oauth, api + "/resources/publish?path=Pixhoard%2Fnone"},
         404,
         ""},
        {"upload address, missing parent",
         {"-H", oauth, api + "/resources/upload?path=%2Fnope%2Fa.png&overwrite=True"},
         409,
         ""},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Name);
        const auto reply = Curl(step.Args);
        EXPECT_EQ(reply.Status, step.Status) << reply.Body.toStdString();
        EXPECT_TRUE(reply.Body.contains(step.BodyPart)) << reply.Body.toStdString();
    }

    const auto address =
        Curl({"-H", oauth, api + "/resources/upload?path=%2FPixhoard%2Fa.png&overwrite=True"});
    ASSERT_EQ(address.Status, 200);
    const QString href = QJsonDocument::fromJson(address.Body).object()["href"].toString();
    const QString file = WriteFile(service.WorkDir() + "/a.png", "picture bytes");
    EXPECT_EQ(Curl({"-T", file, href}).Status, 201);
    EXPECT_EQ(Curl({"-H", oauth, api + "/resources/upload?path=%2FPixhoard%2Fa.png&overwrite=false"}).Status,
              409);
    EXPECT_EQ(Curl({"-X", "PUT", "-H", oauth, api + "/resources/publish?path=Pixhoard%2Fa.png"}).Status, 200);
    const auto last = Curl({"-H", oauth, api + "/resources/last-uploaded"});
    const auto item = QJsonDocument::fromJson(last.Body).object()["items"].toArray()[0].toObject();
    EXPECT_EQ(item["path"].toString(), "disk:/Pixhoard/a.png");
    const auto published = Curl({item["public_url"].toString()});
    EXPECT_EQ(published.Body, "picture bytes");
    const auto exact = Curl({"-H", oauth, api + "/resources?path=%2FPixhoard%2Fa.png&fields=public_url"});
    EXPECT_EQ(QJsonDocument::fromJson(exact.Body).object()["public_url"].toString(),
              item["public_url"].toString());
}

} // namespace
} // namespace pxh::test
