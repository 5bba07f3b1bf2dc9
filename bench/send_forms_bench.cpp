// The file-list form and packing: the form's first painted frame after a hand-over of 1,000 paths (and the
// adding of 10,000), and the packing of a set of files (1 GiB in 64 files by default, or the MiB and the
// count given as arguments) the way an upload packs them, against one `7z a` of the same files run alone,
// and item by item.
#include "base/process_runner.h"
#include "base/system_utils.h"
#include "base/zip_add.h"
#include "bench_timing.h"
#include "model/pixhoard_config.h"
#include "ui/upload_files_form.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace pxh;

namespace {

QStringList MakeFiles(const QString& AFolder, int ACount) {
    QStringList paths;
    for (int i = 0; i < ACount; ++i) {
        const QString path = AFolder + QStringLiteral("/document number %1 of the hand-over.txt").arg(i);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(100 + i % 1000, 'x'));
        paths << path;
    }
    return paths;
}

// Files of mixed content, half of it compressible text and half noise, as a folder of documents and photos.
QStringList MakePayload(const QString& AFolder, qint64 ATotalMiB, int AFiles) {
    QStringList paths;
    const int files = std::max(1, AFiles);
    const qint64 each = ATotalMiB * 1024 * 1024 / files;
    QByteArray chunk(1 << 20, '\0');
    for (int i = 0; i < files; ++i) {
        const QString path = AFolder + QStringLiteral("/payload %1.dat").arg(i);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            continue;
        for (qint64 written = 0; written < each; written += chunk.size()) {
            if (i % 2 == 0)
                QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(chunk.data()),
                                                      chunk.size() / 4);
            else
                for (int k = 0; k < chunk.size(); ++k)
                    chunk[k] = char("the quick brown fox jumps over the lazy dog\n"[k % 44]);
            file.write(chunk);
        }
        paths << path;
    }
    return paths;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    EnsureFormStyle();
    const qint64 payloadMiB = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 1024;
    const int payloadFiles = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 64;
    QTemporaryDir folder;
    const QStringList thousand = MakeFiles(folder.path(), 1000);
    auto config = MakeInterfaced<TPixhoardConfig>();
    TCustomEditForm::TEnvironment env;
    env.Config = config;

    const double firstFrame = bench::MedianMs(5, [&] {
        bench::TPaintWatch watch;
        auto* form = new TUploadFilesForm(env, TSendFormServices{});
        form->installEventFilter(&watch);
        form->SetFiles(thousand.join('\r'));
        form->show();
        while (watch.Paints == 0)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        form->removeEventFilter(&watch);
        delete form;
    });
    std::printf("file-list form, first frame after a hand-over of 1000 paths: %.1f ms\n", firstFrame);

    QTemporaryDir many;
    const QStringList tenThousand = MakeFiles(many.path(), 10000);
    const double adding = bench::MedianMs(3, [&] {
        TUploadFilesForm form(env, TSendFormServices{});
        form.setAttribute(Qt::WA_DeleteOnClose, false);
        form.SetFiles(tenThousand.join('\r'));
    });
    std::printf("file-list form, adding 10000 paths (sizes measured off the UI thread): %.1f ms\n", adding);

    if (FindProgram(QStringLiteral("7z")).isEmpty()) {
        std::printf("packing: 7z not found, skipped\n");
        return 0;
    }
    QTemporaryDir payloadFolder;
    const QStringList payload = MakePayload(payloadFolder.path(), payloadMiB, payloadFiles);
    // The upload hands all items to one archiver run; adding them one by one, for comparison, rewrites the
    // growing archive on every run. Each way three times, in turn, so a busy moment hits all alike.
    const QString ours = payloadFolder.path() + QStringLiteral("/ours.zip");
    const QString oneByOne = payloadFolder.path() + QStringLiteral("/one_by_one.zip");
    const QString alone = payloadFolder.path() + QStringLiteral("/alone.zip");
    TProcessRequest request;
    request.Program = FindProgram(QStringLiteral("7z"));
    request.Arguments = QStringList{QStringLiteral("a"), QStringLiteral("-tzip"), alone} + payload +
                        QStringList{QStringLiteral("-ssw"), QStringLiteral("-mx5")};
    std::vector<double> oursRuns, aloneRuns, oneByOneRuns;
    const auto timed = [](std::vector<double>& ARuns, const QString& AArchive,
                          const std::function<void()>& AStep) {
        QFile::remove(AArchive);
        QElapsedTimer timer;
        timer.start();
        AStep();
        ARuns.push_back(double(timer.elapsed()));
    };
    for (int run = 0; run < 3; ++run) {
        timed(oursRuns, ours, [&] { ZipAdd(ours, payload, 5, QString()); });
        timed(aloneRuns, alone, [&] {
            TProcessRunner runner;
            runner.Run(request);
        });
        timed(oneByOneRuns, oneByOne, [&] {
            for (const QString& item : payload)
                ZipAdd(oneByOne, item, 5, QString());
        });
    }
    const auto median = [](std::vector<double> ARuns) {
        std::sort(ARuns.begin(), ARuns.end());
        return ARuns[ARuns.size() / 2];
    };
    const double oursMs = median(oursRuns), aloneMs = median(aloneRuns), oneByOneMs = median(oneByOneRuns);
    std::printf("packing %lld MiB in %lld files: upload's packing %.0f ms, 7z a alone %.0f ms, ratio %.2f "
                "(archives %lld and %lld bytes); item by item %.0f ms, ratio %.2f\n",
                payloadMiB, qint64(payload.size()), oursMs, aloneMs, oursMs / aloneMs, QFileInfo(ours).size(),
                QFileInfo(alone).size(), oneByOneMs, oneByOneMs / aloneMs);
    return 0;
}
