// Costs of the shared form layer: opening a message box to its first paint beside Qt's stock message box,
// a window of 40 glyph buttons beside 40 tool buttons with SVG icons, one hover along a tool bar (glyph
// cache hit against a first build), and the range bar's relayout at the video form's 40 ms tick.
#include "bench_timing.h"
#include "widgets/dialog_forms.h"
#include "widgets/glyph_buttons.h"
#include "widgets/svg_glyph.h"
#include "widgets/track_bar_min_max.h"

#include <QApplication>
#include <QGridLayout>
#include <QIcon>
#include <QMessageBox>
#include <QPainter>
#include <QSvgRenderer>
#include <QToolButton>
#include <cstdio>

using namespace pxh;

namespace {

// Creation, layout and the first paint into a picture, then the window is gone.
template <class TMake> double OpenToFirstPaint(int ARuns, TMake AMake) {
    // WA_DontShowOnScreen keeps the window off screen, and grab() forces layout and a paint into a
    // pixmap; the delete is inside the timed part, so teardown counts toward the figure.
    return bench::MedianMs(ARuns, [&] {
        QWidget* window = AMake();
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->show();
        (void)window->grab();
        delete window;
    });
}

// Only the first path's x and the second path's y vary, through 1..6, so the 40 buttons share six
// texts; for example, index 7 gives 2.
QString GlyphText(int AIndex) {
    return QStringLiteral("<svg width=\"16\" height=\"16\"><path fill=\"#59636e\" d=\"M%1 1h8v8H%1z\"/>"
                          "<path fill=\"#1f7ae0\" d=\"M2 %1h4v4H2z\"/></svg>")
        .arg(1 + AIndex % 6);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The form style is set up once, before any form is made, so the first timed run does not pay
    // for it.
    EnsureFormStyle();
    const QString text = QStringLiteral("Pixhoard is installed and ready to work.\r\nIt waits in the tray.");

    const double ours = OpenToFirstPaint(60, [&] {
        auto* box = new TMessageForm;
        // Turning off delete-on-close leaves the delete in OpenToFirstPaint as the only one.
        box->setAttribute(Qt::WA_DeleteOnClose, false);
        box->SetMessage(text);
        return box;
    });
    // The stock box gets the same text with no icon and no title, so the comparison is like for
    // like.
    const double stock = OpenToFirstPaint(60, [&] { return new QMessageBox(QMessageBox::NoIcon, "", text); });
    std::printf("message box, creation to first paint: %.2f ms; stock QMessageBox %.2f ms; ratio %.2f\n",
                ours, stock, ours / stock);

    const double glyphs = OpenToFirstPaint(20, [&] {
        auto* form = new QWidget;
        auto* grid = new QGridLayout(form);
        // The 40 buttons sit in 5 rows of 8.
        for (int i = 0; i < 40; ++i) {
            auto* button = new TSpeedBtn(form);
            button->SetKind(TButtonKind::bkSimleSVG);
            button->SetGlyphSVG(GlyphText(i));
            button->setText(QStringLiteral("Tool %1").arg(i));
            grid->addWidget(button, i / 8, i % 8);
        }
        return form;
    });
    const double icons = OpenToFirstPaint(20, [&] {
        auto* form = new QWidget;
        auto* grid = new QGridLayout(form);
        for (int i = 0; i < 40; ++i) {
            auto* button = new QToolButton(form);
            // Each tool button parses and renders its SVG into a fresh 16 x 16 transparent pixmap,
            // so nothing is shared between buttons.
            QSvgRenderer renderer(GlyphText(i).toUtf8());
            QPixmap pixmap(16, 16);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            renderer.render(&painter);
            painter.end();
            button->setIcon(QIcon(pixmap));
            button->setText(QStringLiteral("Tool %1").arg(i));
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            grid->addWidget(button, i / 8, i % 8);
        }
        return form;
    });
    std::printf("40 glyph buttons, creation to first paint: %.2f ms; 40 tool buttons with SVG icons %.2f ms; "
                "ratio %.2f\n",
                glyphs, icons, glyphs / icons);

    int serial = 0;
    // The serial number in the comment makes each of the 200 texts new, so every call builds the
    // glyph instead of finding it cached.
    const double miss = bench::MedianMs(200, [&] {
        // A text never built before: parse, layer and draw.
        (void)RenderSvgGlyph(GlyphText(0) + QStringLiteral("<!-- %1 -->").arg(serial++),
                             TSvgSizeRule::srDefault24, 2);
    });
    // The same text every time: after the first call, each lookup should be a hit.
    const double hit =
        bench::MedianMs(200, [&] { (void)RenderSvgGlyph(GlyphText(0), TSvgSizeRule::srDefault24, 2); });
    std::printf("hover glyph: first build %.3f ms, cache hit %.4f ms; ratio %.0f\n", miss, hit, miss / hit);

    TTrackBarMinMax bar;
    bar.resize(800, 28);
    // The handles at 100 and 1400 leave the 300 values set below (100..399) inside the range.
    bar.SetRange(0, 1500);
    bar.SetValueMin(100);
    bar.SetValueMax(1400);
    bar.setAttribute(Qt::WA_DontShowOnScreen);
    bar.show();
    // The pixmap is sized in device pixels, so the render fills it at the bar's scale.
    QPixmap target(bar.size() * bar.devicePixelRatioF());
    int frame = 100;
    const double tick = bench::MedianMs(300, [&] {
        bar.SetValue(frame++);
        bar.render(&target);
    });
    std::printf("range bar, value change and repaint: %.3f ms (budget 40 ms per frame at 25 fps)\n", tick);
    return 0;
}
