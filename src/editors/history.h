// Undo history of the annotation editors: records, the linear history and the per-frame video history.
#pragma once

#include "editors/graphic_obj.h"

#include <QImage>
#include <map>
#include <optional>
#include <utility>

namespace pxh {

enum THistoryAction : std::uint8_t {
    haObjectAdd = 0,
    haObjectDel = 1,
    haObjectSnapshot = 2,
    haFullSnapshot = 3,
};

using TGraphicObjVector = std::vector<TGraphicObjPtr>;

// Which objects of a list a delete or snapshot record takes: the selected ones, or all (delete-all, where
// unselected objects must not vanish without a record).
enum class THistoryTake : std::uint8_t { Selected, Every };

// One step: the objects it refers to, copies of their earlier state, and a picture only for whole-image
// changes. Objects are shared, so a record keeps alive what it refers to; which list an object sits in is
// what undo and redo change.
class THistoryRec {
public:
    // List form; haObjectAdd is refused. Delete and snapshot take only the selected objects.
    THistoryRec(THistoryAction AAction, const TGraphicObjVector* AObjects, const QImage* ABitmap = nullptr,
                THistoryTake ATake = THistoryTake::Selected);
    // One-object form, no selection filter.
    THistoryRec(THistoryAction AAction, const TGraphicObjPtr& AObject);

    THistoryAction Action() const { return FAction; }
    TGraphicObjVector& ObjectsReal() { return FObjectsReal; }
    TGraphicObjVector& Objects() { return FObjects; }
    const TGraphicObjVector& ObjectsReal() const { return FObjectsReal; }
    const TGraphicObjVector& Objects() const { return FObjects; }
    const std::optional<QImage>& Bitmap() const { return FBitmap; }
    // For a delete in the list form: where each removed object stood, so that undo puts it back there.
    const std::vector<int>& ListIndices() const { return FListIndices; }
    THistoryRec* RedoSnapshot() const { return FRedoSnapshot.get(); }
    void CreateRedoSnapshot(const TGraphicObjVector& AObjects, const QImage* ABitmap);
    // Memory held by the record itself: copies, owned objects, picture; live objects are not counted.
    std::size_t ApproxBytes() const;

private:
    void Take(const TGraphicObjPtr& AObject);

    THistoryAction FAction;
    TGraphicObjVector FObjectsReal;
    TGraphicObjVector FObjects;
    std::optional<QImage> FBitmap;
    std::vector<int> FListIndices;
    std::unique_ptr<THistoryRec> FRedoSnapshot;
};

class THistory {
public:
    THistoryRec* Add(THistoryAction AAction, const TGraphicObjVector* AObjects,
                     const QImage* ABitmap = nullptr, THistoryTake ATake = THistoryTake::Selected);
    THistoryRec* Add(THistoryAction AAction, const TGraphicObjPtr& AObject);
    // A snapshot step of ALive whose earlier state is AEarlier, a copy taken before the change began (typing
    // is recorded once it changed something).
    THistoryRec* AddSnapshot(const TGraphicObjPtr& ALive, TGraphicObjPtr AEarlier);
    bool CanUndo() const { return FPosition >= 0; }
    bool CanRedo() const { return FPosition + 1 < Count(); }
    THistoryRec* Undo();
    THistoryRec* Redo();
    int Position() const { return FPosition; }
    int Count() const { return int(FRecords.size()); }
    THistoryRec* At(int AIndex) const { return FRecords.at(std::size_t(AIndex)).get(); }
    // Drops the redo side; used by Add.
    void Truncate();
    std::size_t ApproxBytes() const;

private:
    std::vector<std::unique_ptr<THistoryRec>> FRecords;
    int FPosition = -1;
};

// A read-only run of records borrowed from other histories; nothing can be added to it.
struct THistoryView {
    std::vector<THistoryRec*> Records;
    int Position = -1;
};

class THistoryVideo {
public:
    struct TStep {
        int Frame = -1;
        std::unique_ptr<THistory> History;
    };
    void Add(int AFrame, std::unique_ptr<THistory> AHistory);
    // The records of every step of AFrame up to each step's position, in step order.
    THistoryView ForFrame(int AFrame) const;
    bool CanUndo() const;
    bool CanRedo() const;
    // The step to undo or redo (frame, history), or (-1, nullptr); the caller applies it in that history.
    std::pair<int, THistory*> Undo();
    std::pair<int, THistory*> Redo();
    int Position() const { return FPosition; }
    int Count() const { return int(FSteps.size()); }
    const TStep* Step(int AStep) const;

private:
    std::map<int, TStep> FSteps;
    int FPosition = -1;
};

// What the editor does with a record: the object list and the picture go back (undo) or forward (redo).
void UndoRecord(THistoryRec& ARecord, TGraphicObjectList& AList, QImage& ABitmap);
void RedoRecord(THistoryRec& ARecord, TGraphicObjectList& AList, QImage& ABitmap);
// After undo or redo: every listed object refreshes what it derives from its points, so that the next resize
// starts from the restored shape. Selections stay as the record left them.
void RefreshRestored(const TGraphicObjectList& AList);

} // namespace pxh
