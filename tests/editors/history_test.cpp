// Undo history: ownership and membership rows, the video history, a long random edit script, memory held.
#include "editors/blur_object.h"
#include "editors/counter_object.h"
#include "editors/crop_object.h"
#include "editors/ellipse_object.h"
#include "editors/history.h"
#include "editors/marker_object.h"
#include "editors/pen_object.h"
#include "editors/picture_object.h"
#include "editors/rectangle_object.h"
#include "editors/text_object.h"
#include "fake_host.h"

#include <QPainter>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <iostream>
#include <set>

namespace pxh::test {
namespace {

// A small editor: the object list, the picture, the history and the apply rules of undo and redo.
class TEditorFixture : public TFakeHost {
public:
    // FList holds the live objects, FPicture the picture without annotations, and FHistory the
    // records; Undo and Redo apply a record to both the list and the picture.
    TGraphicObjectList FList;
    QImage FPicture;
    THistory FHistory;

    // Two coloured blocks make crops and scales change the picture visibly.
    explicit TEditorFixture(QSize ASize = {160, 120}) {
        FPicture = QImage(ASize, QImage::Format_ARGB32_Premultiplied);
        FPicture.fill(qRgb(230, 230, 230));
        QPainter painter(&FPicture);
        painter.fillRect(10, 10, 60, 40, QColor(40, 90, 200));
        painter.fillRect(70, 50, 70, 50, QColor(200, 160, 20));
        FColor = 0xFF1B7100;
    }
    // Objects asking the host see the current picture size, which changes with crops and scales;
    // TFakeHost's own Clamp and ClientToBitmap still use FBitmap.
    QSize BitmapSize() const override { return FPicture.size(); }
    void DeselectAll() const {
        for (const TGraphicObjPtr& object : FList.Items()) {
            object->SetSelected(false);
        }
    }

    // Creates, draws through one midpoint, and then records; an object with an empty area is
    // dropped before it reaches the list or the history, and the caller gets null.
    TGraphicObjPtr Add(TGraphic AKind, TFloatPoint AFrom, TFloatPoint ATo) {
        TGraphicObjPtr object = CreateGraphicObj(AKind, this);
        if (auto* counter = dynamic_cast<TGONumber*>(object.get())) {
            // A number far from any real one shows at once if RenumberCounters fails to assign it.
            counter->SetNumber(1 << 20);
        }
        if (auto* image = dynamic_cast<TGOImage*>(object.get())) {
            QImage picture(12, 9, QImage::Format_RGB32);
            picture.fill(QColor(255, 0, 255));
            image->SetImage(picture);
        }
        Draw(*object, AFrom, {{(AFrom.X + ATo.X) / 2, (AFrom.Y + ATo.Y) / 2}}, ATo);
        if (object->EmptyArea()) {
            return nullptr;
        }
        // Recording happens with nothing selected, which ExpectConsistent relies on.
        object->SetSelected(false);
        FList.Add(object);
        FHistory.Add(haObjectAdd, object);
        RenumberCounters(FList);
        return object;
    }
    // Refresh and renumbering run even when there is nothing to undo, so the call is harmless on
    // an empty history.
    void Undo() {
        if (THistoryRec* record = FHistory.Undo()) {
            UndoRecord(*record, FList, FPicture);
        }
        RefreshRestored(FList);
        RenumberCounters(FList);
    }
    void Redo() {
        if (THistoryRec* record = FHistory.Redo()) {
            RedoRecord(*record, FList, FPicture);
        }
        RefreshRestored(FList);
        RenumberCounters(FList);
    }
    // The picture with every object flattened on it: blurs first, as the editor paints.
    QImage Render() const {
        // The painting detaches from FPicture's data, so the base picture never receives
        // annotations.
        QImage result = FPicture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (const bool blurs : {true, false}) {
            for (const TGraphicObjPtr& object : FList.Items()) {
                if ((object->GraphicType() == gtBlur) == blurs) {
                    object->Paint(result);
                }
            }
        }
        return result;
    }
    // Checks that each object is listed once and completed, that counters are numbered exactly
    // 1..n in some order, and that no object held by a record is also live in the list.
    void ExpectConsistent() const {
        std::set<const TGraphicObj*> seen;
        std::vector<int> numbers;
        for (const TGraphicObjPtr& object : FList.Items()) {
            EXPECT_TRUE(seen.insert(object.get()).second) << "listed twice";
            EXPECT_TRUE(object->Completed()) << object->ClassName().toStdString();
            // Every step is recorded with nothing selected, so no undo or redo may select anything.
            EXPECT_FALSE(object->Selected()) << object->ClassName().toStdString();
            if (const auto* counter = dynamic_cast<const TGONumber*>(object.get())) {
                numbers.push_back(counter->Number());
            }
        }
        std::sort(numbers.begin(), numbers.end());
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            EXPECT_EQ(numbers[i], int(i) + 1);
        }
        for (int i = 0; i < FHistory.Count(); ++i) {
            for (const TGraphicObjPtr& owned : FHistory.At(i)->Objects()) {
                EXPECT_FALSE(FList.Contains(owned.get())) << "a record's object is also listed";
            }
        }
    }
};

TEST(History, UndoOnEmptyDoesNothing) {
    THistory history;
    EXPECT_EQ(history.Undo(), nullptr);
    EXPECT_EQ(history.Redo(), nullptr);
    EXPECT_EQ(history.Position(), -1);
    EXPECT_FALSE(history.CanUndo());
}

// Weak pointers observe lifetimes: after two undos, a lives only through its record, and the new
// add truncates the redo side, freeing a and b and leaving a single record.
TEST(History, NewStepDropsUndoneAddsButNeverLiveObjects) {
    const int live = TGraphicObj::LiveCount();
    {
        TEditorFixture editor;
        std::weak_ptr<TGraphicObj> a = editor.Add(gtRectangle, {10, 10}, {50, 50});
        std::weak_ptr<TGraphicObj> b = editor.Add(gtEllipse, {20, 20}, {60, 60});
        editor.Undo();
        editor.Undo();
        EXPECT_EQ(editor.FList.Count(), 0);
        EXPECT_FALSE(a.expired());
        std::weak_ptr<TGraphicObj> c = editor.Add(gtLine, {5, 5}, {90, 90});
        EXPECT_TRUE(a.expired());
        EXPECT_TRUE(b.expired());
        EXPECT_FALSE(c.expired());
        EXPECT_EQ(editor.FHistory.Count(), 1);
        EXPECT_FALSE(editor.FHistory.CanRedo());
        // An undone add still held only by its record goes with the editor.
        editor.Undo();
    }
    // LiveCount must return to its starting value, so the editor's destruction must release
    // everything its records held.
    EXPECT_EQ(TGraphicObj::LiveCount(), live);
}

TEST(History, UndoneDeleteReturnsToItsPlace) {
    TEditorFixture editor;
    const TGraphicObjPtr a = editor.Add(gtRectangle, {10, 10}, {50, 50});
    const TGraphicObjPtr b = editor.Add(gtRectangle, {20, 20}, {60, 60});
    const TGraphicObjPtr c = editor.Add(gtRectangle, {30, 30}, {70, 70});
    b->SetSelected(true);
    // The delete record is taken from the list while b is selected and before the extraction, so
    // it knows b and its place; undo puts b back at index 1.
    editor.FHistory.Add(haObjectDel, &editor.FList.Items());
    editor.FList.Extract(b.get());
    // As the editor deletes: the removed object goes unselected.
    b->SetSelected(false);
    EXPECT_EQ(editor.FList.Count(), 2);
    editor.Undo();
    ASSERT_EQ(editor.FList.Count(), 3);
    EXPECT_EQ(editor.FList.At(1), b);
    editor.Redo();
    EXPECT_FALSE(editor.FList.Contains(b.get()));
    editor.ExpectConsistent();
}

TEST(History, ListSnapshotTakesSelectedOnlyAndBadRecordsAreRefused) {
    TEditorFixture editor;
    const TGraphicObjPtr a = editor.Add(gtRectangle, {10, 10}, {50, 50});
    const TGraphicObjPtr b = editor.Add(gtRectangle, {20, 20}, {60, 60});
    const TGraphicObjPtr c = editor.Add(gtRectangle, {30, 30}, {70, 70});
    a->SetSelected(true);
    c->SetSelected(true);
    // A list snapshot keeps the selected originals (a, c) in ObjectsReal and fresh copies, which
    // are not completed, in Objects.
    const THistoryRec list(haObjectSnapshot, &editor.FList.Items());
    EXPECT_EQ(list.ObjectsReal(), (TGraphicObjVector{a, c}));
    ASSERT_EQ(list.Objects().size(), 2u);
    EXPECT_NE(list.Objects()[0], a);
    EXPECT_FALSE(list.Objects()[0]->Completed());
    const THistoryRec one(haObjectSnapshot, b);
    EXPECT_EQ(one.ObjectsReal(), (TGraphicObjVector{b}));

    auto message = [](auto&& AMake) {
        try {
            AMake();
        } catch (const std::logic_error& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    // An add built from a list, a null list and an empty object are all refused with
    // std::logic_error; the exact texts are compared.
    EXPECT_EQ(message([&] { THistoryRec(haObjectAdd, &editor.FList.Items()); }),
              "Use THistoryRec.Create(AAction: THistoryAction; AObject: TGraphicObj)");
    EXPECT_EQ(message([&] { THistoryRec(haObjectDel, nullptr); }), "Assertion failure");
    EXPECT_EQ(message([&] { THistoryRec(haObjectDel, TGraphicObjPtr()); }), "Assertion failure");
}

TEST(History, DeleteAllRecordsUnselectedObjectsToo) {
    TEditorFixture editor;
    const TGraphicObjPtr a = editor.Add(gtRectangle, {10, 10}, {50, 50});
    const TGraphicObjPtr b = editor.Add(gtLine, {20, 20}, {60, 60});
    const QImage before = editor.Render();
    // THistoryTake::Every records the whole list even though nothing is selected here.
    editor.FHistory.Add(haObjectDel, &editor.FList.Items(), nullptr, THistoryTake::Every);
    editor.FList.Clear();
    editor.Undo();
    EXPECT_EQ(editor.FList.Items(), (TGraphicObjVector{a, b}));
    EXPECT_EQ(editor.Render(), before);
    editor.Redo();
    EXPECT_EQ(editor.FList.Count(), 0);
}

TEST(History, CropUndoRedoKeepsAnnotationsOutOfTheCroppedPicture) {
    TEditorFixture editor;
    const TGraphicObjPtr a = editor.Add(gtRectangle, {10, 10}, {50, 50});
    const TGraphicObjPtr b = editor.Add(gtLine, {20, 20}, {60, 60});
    const QImage before = editor.Render();
    // A full snapshot stores the list and the picture before the crop flattens the annotations
    // into a copy and clears the list.
    editor.FHistory.Add(haFullSnapshot, &editor.FList.Items(), &editor.FPicture);
    editor.FPicture = editor.Render().copy(5, 5, 80, 60);
    editor.FList.Clear();
    const QImage cropped = editor.Render();

    editor.Undo();
    EXPECT_EQ(editor.FList.Items(), (TGraphicObjVector{a, b}));
    EXPECT_EQ(editor.Render(), before);
    editor.Redo();
    EXPECT_EQ(editor.FList.Count(), 0);
    EXPECT_EQ(editor.Render(), cropped);
    editor.Undo();
    EXPECT_EQ(editor.FList.Items(), (TGraphicObjVector{a, b}));
    // Adding after an undo discards the redo side, so the crop cannot be redone.
    editor.Add(gtEllipse, {30, 30}, {70, 70});
    EXPECT_EQ(editor.FList.Count(), 3);
    EXPECT_FALSE(editor.FHistory.CanRedo());
    editor.ExpectConsistent();
}

TEST(Counters, NumbersComeBackExactlyAfterUndoAndRedo) {
    TEditorFixture editor;
    // Press and release on the same point make a counter; Add renumbers 1 and 2.
    auto a = std::static_pointer_cast<TGONumber>(editor.Add(gtNumber, {20, 20}, {20, 20}));
    auto b = std::static_pointer_cast<TGONumber>(editor.Add(gtNumber, {60, 20}, {60, 20}));
    EXPECT_EQ(a->Number(), 1);
    EXPECT_EQ(b->Number(), 2);
    // A duplicate takes the next number after its original.
    auto copy = std::static_pointer_cast<TGONumber>(a->Clone());
    // The clone is finished and recorded as an add by hand, as the editor does for a duplicate.
    copy->AfterComplete();
    editor.FList.Add(copy);
    editor.FHistory.Add(haObjectAdd, copy);
    RenumberCounters(editor.FList);
    EXPECT_EQ((std::vector<int>{a->Number(), copy->Number(), b->Number()}), (std::vector<int>{1, 2, 3}));
    editor.Undo();
    EXPECT_EQ(b->Number(), 2);
    editor.Redo();
    EXPECT_EQ((std::vector<int>{a->Number(), copy->Number(), b->Number()}), (std::vector<int>{1, 2, 3}));
    // Deleting the first renumbers the rest from 1; undo restores all three.
    editor.DeselectAll();
    a->SetSelected(true);
    editor.FHistory.Add(haObjectDel, &editor.FList.Items());
    editor.FList.Extract(a.get());
    RenumberCounters(editor.FList);
    EXPECT_EQ(copy->Number(), 1);
    EXPECT_EQ(b->Number(), 2);
    editor.Undo();
    EXPECT_EQ((std::vector<int>{a->Number(), copy->Number(), b->Number()}), (std::vector<int>{1, 2, 3}));
}

TEST(HistoryVideo, OrdersStepsAcrossFrames) {
    THistoryVideo video;
    EXPECT_FALSE(video.CanUndo());
    EXPECT_EQ(video.Undo(), (std::pair<int, THistory*>{-1, nullptr}));
    EXPECT_EQ(video.ForFrame(0).Position, -1);

    TFakeHost host;
    auto historyWith = [&](int ARecords) {
        auto history = std::make_unique<THistory>();
        for (int i = 0; i < ARecords; ++i) {
            history->Add(haObjectAdd, CreateGraphicObj(gtLine, &host));
        }
        return history;
    };
    // Steps are frame 0 with 2 records, frame 2 with 1, and frame 0 with 3; frame 0's view merges
    // 5 records with position 4, the last index, and a frame without steps reports -1.
    video.Add(0, historyWith(2));
    video.Add(2, historyWith(1));
    video.Add(0, historyWith(3));
    const THistoryView frame0 = video.ForFrame(0);
    EXPECT_EQ(frame0.Records.size(), 5u);
    EXPECT_EQ(frame0.Position, 4);
    EXPECT_EQ(video.ForFrame(2).Records.size(), 1u);
    EXPECT_EQ(video.ForFrame(7).Position, -1);
    EXPECT_TRUE(video.CanUndo());
    EXPECT_FALSE(video.CanRedo());

    // Undo inside the last step's history, then move to the step before.
    auto [frame, history] = video.Undo();
    EXPECT_EQ(frame, 0);
    for (int i = 0; i < 3; ++i) {
        history->Undo();
    }
    auto [previousFrame, previous] = video.Undo();
    EXPECT_EQ(previousFrame, 2);
    EXPECT_EQ(video.Position(), 1);
    previous->Undo();
    // A new step drops the higher steps and the emptied current one.
    video.Add(5, historyWith(1));
    EXPECT_EQ(video.Count(), 2);
    EXPECT_EQ(video.Position(), 1);
    EXPECT_EQ(video.Step(1)->Frame, 5);
    EXPECT_EQ(video.ForFrame(2).Position, -1);
}

// ---- The random script ----

TEST(History, ThousandRandomEditsUndoAndRedoExactly) {
    TEditorFixture editor;
    // A fixed seed makes the script repeatable, and a failure reports its step.
    QRandomGenerator random(20261213);
    auto point = [&] {
        return TFloatPoint{float(random.bounded(editor.FPicture.width())),
                           float(random.bounded(editor.FPicture.height()))};
    };
    auto pick = [&]() -> TGraphicObjPtr {
        // Yields null on an empty list, which forces an add below.
        return editor.FList.Count() ? editor.FList.At(int(random.bounded(editor.FList.Count()))) : nullptr;
    };
    static constexpr TGraphic kinds[] = {gtLine, gtArrow, gtPen,    gtRectangle,   gtEllipse, gtMarker,
                                         gtBlur, gtText,  gtNumber, gtTextBalloon, gtImage};
    static const QString letters = QStringLiteral("abc xyzЖжё");
    // Pictures by history position; a new step makes those after it stale.
    std::map<int, QImage> checkpoints;
    const QImage first = editor.Render();
    checkpoints[-1] = first;
    int edits = 0;
    int step = 0;
    // Only actions that record a step count as edits; skipped actions and the undo and redo branch
    // only raise step.
    while (edits < 1000) {
        ++step;
        const int action = int(random.bounded(100));
        const TGraphicObjPtr target = pick();
        // Shift is held one time in four, through the host's InputModifiers.
        editor.FModifiers = random.bounded(4) == 0 ? Qt::ShiftModifier : Qt::NoModifier;
        if (action < 25 || !target) {
            const TGraphic kind = kinds[random.bounded(int(std::size(kinds)))];
            if (!editor.Add(kind, point(), point())) {
                continue;
            }
        } else if (action < 40) {
            // Each edit records its snapshot before changing the object, so undo returns the state
            // from before the edit.
            editor.FHistory.Add(haObjectSnapshot, target);
            const TFloatPoint from = point();
            TFakeHost::Move(*target, from,
                            from +
                                TFloatPoint{float(random.bounded(41)) - 20, float(random.bounded(41)) - 20});
        } else if (action < 50) {
            // Lines and arrows get handles 0 and 1, and other kinds 0 to 3.
            const int knots = target->GraphicType() == gtLine || target->GraphicType() == gtArrow ? 2 : 4;
            // Skipped when PtNearKnot gives a negative result for the object's first point in
            // client coordinates.
            if (target->PtNearKnot(editor.BitmapToClient(target->Point(0), true)) < 0) {
                continue;
            }
            editor.FHistory.Add(haObjectSnapshot, target);
            editor.Resize(*target, int(random.bounded(knots)), point());
        } else if (action < 58) {
            editor.FHistory.Add(haObjectSnapshot, target);
            target->SetColor(random.bounded(2) ? 0xFF4A86E8 : 0xFFFFFF00);
        } else if (action < 68) {
            auto* text = dynamic_cast<TGOText*>(target.get());
            if (!text) {
                continue;
            }
            editor.FHistory.Add(haObjectSnapshot, target);
            // One to five keys: backspace one time in five, Return for about one in eight of the
            // rest, otherwise a character from letters.
            for (int i = 0, n = int(random.bounded(1, 6)); i < n; ++i) {
                if (random.bounded(5) == 0) {
                    text->KeyDown(Qt::Key_Backspace, QString(), {});
                } else if (random.bounded(8) == 0) {
                    text->KeyDown(Qt::Key_Return, QString(), {});
                } else {
                    text->KeyDown(0, QString(letters[random.bounded(int(letters.size()))]), {});
                }
            }
        } else if (action < 76) {
            // Only the target is selected, so the list record takes just that object.
            editor.DeselectAll();
            target->SetSelected(true);
            editor.FHistory.Add(haObjectDel, &editor.FList.Items());
            editor.FList.Extract(target.get());
            target->SetSelected(false);
        } else if (action < 84) {
            // A duplicate is finished, deselected and shifted by (6, 6) before it is listed and
            // recorded as an add.
            const TGraphicObjPtr copy = target->Clone();
            copy->AfterComplete();
            copy->SetSelected(false);
            TFakeHost::Move(*copy, {0, 0}, {6, 6});
            editor.FList.Add(copy);
            editor.FHistory.Add(haObjectAdd, copy);
        } else if (action < 88) {
            // The area is 120x90, offset by up to 19, and cut to the picture; it is skipped below
            // 40x30.
            const QRect area = QRect(int(random.bounded(20)), int(random.bounded(20)), 120, 90)
                                   .intersected(editor.FPicture.rect());
            if (area.width() < 40 || area.height() < 30) {
                continue;
            }
            editor.FHistory.Add(haFullSnapshot, &editor.FList.Items(), &editor.FPicture);
            editor.FPicture = editor.Render().copy(area);
            editor.FList.Clear();
        } else if (action < 92) {
            // Scaling by 1.25 or 0.8 keeps the width within [60, 400]; 160 wide becomes 200 or
            // 128, and each object is scaled by the same factor.
            const double factor = random.bounded(2) ? 1.25 : 0.8;
            const QSize size(int(editor.FPicture.width() * factor), int(editor.FPicture.height() * factor));
            if (size.width() < 60 || size.width() > 400) {
                continue;
            }
            editor.FHistory.Add(haFullSnapshot, &editor.FList.Items(), &editor.FPicture);
            editor.FPicture = editor.FPicture.scaled(size);
            for (const TGraphicObjPtr& object : editor.FList.Items()) {
                object->TranslateScale(factor);
            }
        } else {
            // A few undos and redos on the way, so that new steps truncate the redo side.
            if (random.bounded(2) && editor.FHistory.CanUndo()) {
                editor.Undo();
            } else {
                editor.Redo();
            }
            editor.ExpectConsistent();
            continue;
        }
        // Nothing stays selected, so pictures hold no handles or carets.
        editor.DeselectAll();
        RenumberCounters(editor.FList);
        ++edits;
        editor.ExpectConsistent();
        // A new step at position p invalidates the pictures stored at p and above; lower_bound
        // removes p as well. Every 25th edit then stores the current picture.
        checkpoints.erase(checkpoints.lower_bound(editor.FHistory.Position()), checkpoints.end());
        if (edits % 25 == 0) {
            checkpoints[editor.FHistory.Position()] = editor.Render();
        }
        // Stops at the first failed check, naming the step.
        if (HasFailure()) {
            FAIL() << "at step " << step;
        }
    }
    const int last = editor.FHistory.Position();
    const QImage final = editor.Render();
    // Of the 40 pictures taken, later truncations remove some; more than 10, counting the first
    // picture at -1, must remain.
    ASSERT_GT(checkpoints.size(), 10u);
    // Compares only at stored positions; on a mismatch both pictures go to /tmp and the listed
    // class names are printed.
    auto expectCheckpoint = [&] {
        if (const auto it = checkpoints.find(editor.FHistory.Position()); it != checkpoints.end()) {
            const QImage now = editor.Render();
            EXPECT_TRUE(now == it->second) << "at position " << it->first;
            if (now != it->second) {
                now.save(QStringLiteral("/tmp/ann_now.png"));
                it->second.save(QStringLiteral("/tmp/ann_then.png"));
                std::cerr << "objects:";
                for (const auto& o : editor.FList.Items())
                    std::cerr << " " << o->ClassName().toStdString();
                std::cerr << "\n";
            }
        }
    };
    // Undoing everything must end with an empty list and the first picture, and redoing everything
    // must return to the last position and picture.
    while (editor.FHistory.CanUndo()) {
        editor.Undo();
        editor.ExpectConsistent();
        expectCheckpoint();
    }
    EXPECT_EQ(editor.FList.Count(), 0);
    EXPECT_TRUE(editor.Render() == first) << "undoing everything gives the first picture";
    while (editor.FHistory.CanRedo()) {
        editor.Redo();
        editor.ExpectConsistent();
        expectCheckpoint();
    }
    EXPECT_EQ(editor.FHistory.Position(), last);
    EXPECT_TRUE(editor.Render() == final) << "redoing everything gives the last picture";
}

TEST(History, TwoHundredMovesHoldNoPicture) {
    // At 3840x2160 and 4 bytes a pixel, one picture is 33,177,600 bytes; 200 snapshot records must
    // hold no bitmap and stay below 204,800 bytes, about 1 KiB each.
    TEditorFixture editor({3840, 2160});
    const TGraphicObjPtr rect = editor.Add(gtRectangle, {100, 100}, {900, 700});
    for (int i = 0; i < 200; ++i) {
        editor.FHistory.Add(haObjectSnapshot, rect);
        TFakeHost::Move(*rect, {500, 500}, {float(500 + (i % 7)), float(500 - (i % 5))});
    }
    std::size_t bytes = editor.FHistory.ApproxBytes();
    for (int i = 0; i < editor.FHistory.Count(); ++i) {
        EXPECT_FALSE(editor.FHistory.At(i)->Bitmap().has_value());
    }
    std::cout << "history after 200 moves on a 3840x2160 picture: " << bytes << " bytes\n";
    RecordProperty("HistoryBytesAfter200Moves", int(bytes));
    // A picture copy would be 33 MB; each move keeps one small object copy.
    EXPECT_LT(bytes, 200u * 1024u);
}

} // namespace
} // namespace pxh::test
