// An engine that does nothing, for a fake that overrides only the calls its test looks at.
#pragma once

#include "base/interfaced_object.h"
#include "engine/pixhoard.h"

namespace pxh::test {

// Every IPixhoard call here does nothing or returns null or empty, so a test fake only overrides
// the calls its test inspects.
class TIdleEngine : public TInterfacedObjectKVB, public IPixhoard {
public:
    // AAutoDestroy is passed to TInterfacedObjectKVB unchanged.
    explicit TIdleEngine(bool AAutoDestroy = true)
        : TInterfacedObjectKVB(AAutoDestroy) {}
    // IPixhoard declares AddRef and Release too, so both are routed to the one
    // TInterfacedObjectKVB implementation.
    std::int32_t AddRef() const noexcept override { return TInterfacedObjectKVB::AddRef(); }
    std::int32_t Release() const noexcept override { return TInterfacedObjectKVB::Release(); }
    // Config and History give null pointers, so a fake whose tested code asks for them must
    // override them.
    IConfigPtr Config() const override { return nullptr; }
    IUploadHistoryPtr History() const override { return nullptr; }
    QString SaveBitmap(const QImage&, int) override { return {}; }
    void ExtractResources() override {}
    void DownloadFFMpeg() override {}
    void PublishScreen() override {}
    void PublishEmptyScreen() override {}
    void PublishScreenImmediately() override {}
    void PublishVideo() override {}
    void PublishScreenForWebPage() override {}
    void PublishVideoForWebPage() override {}
    void PublishWindow() override {}
    // The overloads share a name, so a fake that overrides only one of them hides the others in
    // its own class unless it adds a using declaration.
    void PublishWindow(std::uint32_t) override {}
    void PublishClipboard() override {}
    void PublishClipboardImmediately() override {}
    void PublishURL() override {}
    void PublishURL(const QString&) override {}
    void PublishText() override {}
    void PublishImageFile() override {}
    void PublishImageFile(const QString&) override {}
    void PublishImageFromWeb(const QString&) override {}
    void PublishFiles() override {}
    void PublishFiles(const QString&) override {}
    void UploadFiles(const IUploadFilePtr&) override {}
    void UploadFiles(const IUploadFilePtr&, TUploadOutcome, TUploadProgress) override {}
    void UploadFile(const IUploadFilePtr&) override {}
    void UploadFile(const IUploadFilePtr&, TUploadOutcome, TUploadProgress) override {}
    void UploadImage(const IUploadFilePtr&) override {}
    void UploadImage(const IUploadFilePtr&, TUploadOutcome) override {}
    void UploadVideo(const IUploadFilePtr&, int, int) override {}
    void PublishVideoFile(const QString&, const QString&, int, int) override {}
    void CheckUpdates(bool, bool) override {}
    // Like SaveBitmap, this returns an empty path.
    QString GetTempFileName(const QString&, const QString&) override { return {}; }
};

} // namespace pxh::test
