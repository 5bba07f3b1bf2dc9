// The common form base: creation, first show and the shared style.
#include "widgets/pxh_form.h"

#include "base/logger.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <cxxabi.h>
#include <typeinfo>

namespace pxh {
namespace {

// Renders the resource SVG into pixmaps of 16, 32, 48 and 64 pixels, so the platform can pick the
// size it needs. Once the static icon holds pixmaps, later calls return it without rendering
// again.
QIcon WindowIcon() {
    // Drawn once per process: every window shows the same icon.
    static QIcon icon;
    if (!icon.isNull())
        return icon;
    QSvgRenderer renderer(QStringLiteral(":/forms/glyphs/icon.svg"));
    for (int side : {16, 32, 48, 64}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        // The painter is ended before the pixmap is added, so the icon receives the finished
        // drawing.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// The dynamic class's name, also for forms without their own meta-object.
QString ClassName(const std::type_info& AType) {
    // __cxa_demangle returns a malloc'd buffer, which is why the unique_ptr releases it with
    // std::free. On a nonzero status or a null result, the raw mangled name is logged instead.
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(AType.name(), nullptr, nullptr, &status),
                                                std::free);
    return QString::fromLatin1(status == 0 && name ? name.get() : AType.name());
}

} // namespace

void EnsureFormStyle() {
    static bool applied = false;
    // Without a QApplication nothing is applied and the flag stays false, so a call made after the
    // application exists still sets the sheet.
    if (applied || !qApp)
        return;
    QFile file(QStringLiteral(":/forms/style.qss"));
    if (!file.open(QIODevice::ReadOnly)) {
        ZRLog(QStringLiteral(" EnsureFormStyle: the style sheet is missing from the resources"));
        return;
    }
    // Appending keeps any sheet already set on the application instead of replacing it.
    qApp->setStyleSheet(qApp->styleSheet() + QString::fromUtf8(file.readAll()));
    // A missing resource returns before this line, so every later call opens the file again and
    // logs again.
    applied = true;
}

qreal ScaleUnderPointer() {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Both lookups can come up empty, for instance with no screen attached; the scale is then 1.0.
    return screen ? screen->devicePixelRatio() : 1.0;
}

TCustomPXHForm::TCustomPXHForm(QWidget* AParent, Qt::WindowFlags AFlags)
    : QDialog(AParent, AFlags) {
    EnsureFormStyle();
    // Read once here, from the screen under the pointer when the form is created.
    FScreenScale = ScaleUnderPointer();
    FWindowMove = std::make_unique<TPXHWindowMove>(
        this, [this](QWidget*, const QPoint& AOffset) { return CanMove(AOffset); });
    FHintManager = std::make_unique<THintManager>(this);
    FHintManager->SetPadding(FPadding);
    // Qualified, so the base version runs during construction; a derived form's texts come from
    // its own call at the end of its constructor.
    TCustomPXHForm::Localize();
}

TCustomPXHForm::~TCustomPXHForm() = default;

void TCustomPXHForm::SetPadding(const QMargins& AValue) {
    FPadding = AValue;
    FHintManager->SetPadding(AValue);
}

void TCustomPXHForm::Localize() {
    SetupHints();
}

void TCustomPXHForm::SetupHints() {
    FHintManager->Clear();
}

bool TCustomPXHForm::CanMove(const QPoint&) {
    return true;
}

void TCustomPXHForm::DoFirstShow() {
    setWindowIcon(WindowIcon());
}

void TCustomPXHForm::showEvent(QShowEvent* AEvent) {
    if (FIsFirstShow) {
        try {
            DoFirstShow();
        } catch (const std::exception& e) {
            ZRLog(QStringLiteral(" TCustomPXHForm.DoShow in window %1: ").arg(ClassName(typeid(*this))) +
                  QString::fromUtf8(e.what()));
        }
        // The flag is cleared even when the hook throws, so a failing hook is not run again on a
        // later show.
        FIsFirstShow = false;
    }
    QDialog::showEvent(AEvent);
}

} // namespace pxh
