// Times the editor's repaint and drag frames on a 3840 x 2160 picture holding 200 annotations, 10 of them
// blurs.
#include "bench_timing.h"
#include "editors/counter_object.h"
#include "editors/image_editor.h"
#include "editors/picture_object.h"

#include <QApplication>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <cstdio>

using pxh::bench::MedianMs;

namespace {

// Fills the picture from a fixed seed, so every run and both zoom passes work on the same pixels.
QImage Picture() {
    QImage image(3840, 2160, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Each channel keeps six random bits and gets its top bit set, so it lies in 128..191
            // with full alpha; a random byte of 0xFF gives 0x3F | 0x80 = 191, and 0x00 gives 128.
            row[x] = 0xFF000000u | (random.generate() & 0x3F3F3Fu) | 0x808080u;
        }
    }
    return image;
}

// Draws one object through the same protocol as the mouse: press, moves, release.
void AddObject(pxh::TImageEditor& AEditor, pxh::TGraphic AKind, QPointF AFrom, QPointF ATo) {
    pxh::TGraphicObjPtr object = pxh::CreateGraphicObj(AKind, &AEditor);
    object->SetColor(0xFFD02020);
    // The pen width cycles through 1..3 with the start x; for example, x = 1234 gives 1234 % 3 =
    // 1, so the width is 2.
    object->SetSize(1 + int(AFrom.x()) % 3);
    const pxh::TFloatPoint a = pxh::TFloatPoint::FromQt(AFrom);
    const pxh::TFloatPoint b = pxh::TFloatPoint::FromQt(ATo);
    object->AddPoint(a);
    // Eight steps walk from a toward b, and odd steps sit 9 px lower, so freehand kinds get a
    // zigzag; for a = (100,100) and b = (300,200), step 1 is (125, 121.5), and step 8 lands
    // exactly on b because 8 % 2 is 0.
    for (int i = 1; i <= 8; ++i) {
        object->SetLastPoint(
            {a.X + (b.X - a.X) * float(i) / 8, a.Y + (b.Y - a.Y) * float(i) / 8 + float(i % 2) * 9});
    }
    // Pen and marker end on the moved point and are marked completed, while every other kind gets
    // b added as a second point.
    if (AKind == pxh::gtPen || AKind == pxh::gtMarker) {
        object->SetCompleted(true);
    } else {
        object->AddPoint(b);
    }
    // The label counts the objects already in the list, so the text added as the eighth object
    // reads "Note 7".
    if (AKind == pxh::gtText || AKind == pxh::gtTextBalloon) {
        object->SetText(QStringLiteral("Note %1").arg(AEditor.GraphicObjectList().Count()));
    }
    object->AfterComplete();
    AEditor.GraphicObjectList().Add(object);
}

void Scene(pxh::TImageEditor& AEditor) {
    const pxh::TGraphic kinds[] = {pxh::gtRectangle, pxh::gtEllipse, pxh::gtLine,
                                   pxh::gtArrow,     pxh::gtPen,     pxh::gtMarker,
                                   pxh::gtNumber,    pxh::gtText,    pxh::gtTextBalloon};
    QRandomGenerator random(11);
    // The seed is fixed at 11, so the scene is the same on every run; a start of at most (3399,
    // 1899) plus an extent of at most (359, 239) keeps each object inside the 3840 x 2160 picture.
    for (int i = 0; i < 200; ++i) {
        const QPointF from(random.bounded(3400), random.bounded(1900));
        const QPointF to = from + QPointF(60 + random.bounded(300), 40 + random.bounded(200));
        // Every twentieth is a blur.
        const pxh::TGraphic kind = i % 20 == 10 ? pxh::gtBlur : kinds[i % 9];
        // When i % 20 is 10 (i = 10, 30, …, 190), the kind is a blur, which gives 10 blurs; every
        // other index takes kinds[i % 9].
        AddObject(AEditor, kind, from, to);
    }
    // Runs once, after all 200 objects are in the list.
    pxh::RenumberCounters(AEditor.GraphicObjectList());
}

void Send(QWidget& AWidget, QEvent::Type AType, QPointF AAt, Qt::MouseButtons AButtons) {
    // Moves report no changed button, while press and release report the left one; AButtons
    // carries the buttons held during the event.
    QMouseEvent event(AType, AAt, AWidget.mapToGlobal(AAt),
                      AType == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, AButtons, Qt::NoModifier);
    QApplication::sendEvent(&AWidget, &event);
}

// Median milliseconds for one zoom level, one value per printed column.
struct TFigures {
    double Repaint;
    double Cold;
    double DragTop;
    double DragMiddle;
};

// One frame of a drag: a pointer move and the repaint it asks for.
double DragFrameMs(pxh::TImageEditor& AEditor, int AIndex) {
    // As after a click on it: the one selected object. Text kinds select themselves when completed, so the
    // scene's construction leaves many selected.
    for (const pxh::TGraphicObjPtr& object : AEditor.GraphicObjectList().Items()) {
        object->SetSelected(false);
    }
    // Only the object under test stays selected, so the drag moves that object alone.
    AEditor.GraphicObjectList().At(AIndex)->SetSelected(true);
    const pxh::TFloatRect bounds = AEditor.GraphicObjectList().At(AIndex)->BoundsRect();
    // A press on the body with Ctrl, which picks bodies with any tool; the view is scrolled to it first.
    AEditor.ScrollImage(int(bounds.Left * AEditor.View().ShownScale()) - 100,
                        int(bounds.Top * AEditor.View().ShownScale()) - 100, true, true);
    // The press lands on the left edge at the vertical centre of the bounds, mapped to client
    // coordinates after the scroll, so it hits the body.
    const QPointF at = AEditor.BitmapToClient({bounds.Left, bounds.Center().Y}, true);
    QMouseEvent press(QEvent::MouseButtonPress, at, AEditor.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::ControlModifier);
    QApplication::sendEvent(&AEditor, &press);
    QApplication::processEvents();
    // A miss is only reported; the drag is still timed.
    if (AEditor.GraphicObject() == nullptr) {
        std::fprintf(stderr, "the press missed object %d\n", AIndex);
    }
    int step = 0;
    // The 31 moves alternate between x offsets of 6 and 3, so each move changes the position and
    // asks for a new frame.
    const double ms = MedianMs(31, [&] {
        ++step;
        Send(AEditor, QEvent::MouseMove, at + QPointF(step % 2 == 0 ? 3 : 6, 2), Qt::LeftButton);
        QApplication::processEvents();
    });
    // The release point matches the even-step offset, so it is the last place the object was
    // dragged to.
    Send(AEditor, QEvent::MouseButtonRelease, at + QPointF(3, 2), Qt::NoButton);
    QApplication::processEvents();
    return ms;
}

TFigures Measure(pxh::TImageEditor& AEditor, const QImage& APicture) {
    TFigures f{};
    // repaint() paints synchronously, so each timed call holds one full paint.
    f.Repaint = MedianMs(15, [&] { AEditor.repaint(); });
    // Setting the bitmap before each repaint is what the header names the repaint with new blurs.
    f.Cold = MedianMs(5, [&] {
        AEditor.SetBitmap(APicture);
        AEditor.repaint();
    });
    // A rectangle near the top of the list, and one in the middle with a hundred objects above it.
    const pxh::TGraphicObjectList& list = AEditor.GraphicObjectList();
    // Rectangles sit at indices divisible by 9 that are not blurs; searching down from 199 finds
    // 198, and searching up from 100 finds 108. Both loops rely on a rectangle existing in that
    // range.
    int top = list.Count() - 1;
    while (list.At(top)->GraphicType() != pxh::gtRectangle) {
        --top;
    }
    int middle = list.Count() / 2;
    while (list.At(middle)->GraphicType() != pxh::gtRectangle) {
        ++middle;
    }
    f.DragTop = DragFrameMs(AEditor, top);
    f.DragMiddle = DragFrameMs(AEditor, middle);
    return f;
}

} // namespace

int main(int argc, char** argv) {
    // The offscreen platform is used only when none is chosen, so a real display can still be
    // measured.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const QImage picture = Picture();
    pxh::TImageEditor editor;
    editor.resize(1600, 900);
    editor.show();
    // The bitmap is set before the scene is built, so the objects are placed on the full-size
    // picture.
    editor.SetBitmap(picture);
    editor.SetGraphic(pxh::gtNone);
    Scene(editor);
    QApplication::processEvents();

    std::printf("Editor, 3840 x 2160 picture, 200 annotations (10 blurs), 1600 x 900 control; median ms\n");
    std::printf("%-10s %14s %20s %14s %17s\n", "zoom", "full repaint", "repaint, new blurs", "drag (top)",
                "drag (middle)");
    // Zoom 1 is measured first, then best fit; each pass resets the zoom before measuring.
    for (const bool fit : {false, true}) {
        if (fit) {
            editor.Fit(pxh::TFitMode::Best);
        } else {
            editor.SetZoom(1);
        }
        const TFigures f = Measure(editor, picture);
        std::printf("%-10s %14.1f %20.1f %14.1f %17.1f\n", fit ? "best fit" : "1", f.Repaint, f.Cold,
                    f.DragTop, f.DragMiddle);
    }
    // Runs after both passes, with the last zoom still set; the result is discarded.
    const double output = MedianMs(5, [&] { (void)editor.GetAsBitmap(); });
    std::printf("GetAsBitmap (layers kept): %.1f ms\n", output);
    std::printf("aims: full repaint under 50 ms, drag frame under 16 ms\n");
    return 0;
}
