// Undo records, the linear history, the per-frame video history and how a record is applied.
#include "editors/history.h"

#include <algorithm>
#include <stdexcept>

namespace pxh {

// ---- THistoryRec ----

THistoryRec::THistoryRec(THistoryAction AAction, const TGraphicObjVector* AObjects, const QImage* ABitmap,
                         THistoryTake ATake)
    : FAction(AAction) {
    // A null list is a caller error and throws before anything is taken.
    if (!AObjects) {
        throw std::logic_error("Assertion failure");
    }
    // An add record keeps only the live object and no copy, which only the one-object constructor
    // builds.
    if (AAction == haObjectAdd) {
        throw std::logic_error("Use THistoryRec.Create(AAction: THistoryAction; AObject: TGraphicObj)");
    }
    for (std::size_t i = 0; i < AObjects->size(); ++i) {
        const TGraphicObjPtr& object = (*AObjects)[i];
        // Only delete and snapshot honour the Selected filter; a full snapshot takes every object
        // whatever ATake says. For example, deleting from a list of three where only the second is
        // selected takes that one object and records index 1.
        if ((AAction == haObjectDel || AAction == haObjectSnapshot) && ATake == THistoryTake::Selected &&
            !object->Selected()) {
            continue;
        }
        Take(object);
        if (AAction == haObjectDel) {
            // The index is the object's position in AObjects, which callers pass as the whole
            // list, so undo can put each object back at its old place.
            FListIndices.push_back(int(i));
        }
    }
    // Only whole-picture changes pass a picture; the record keeps its own QImage, which shares
    // pixel data with the caller's as Qt images do until one is painted into.
    if (ABitmap) {
        FBitmap = *ABitmap;
    }
}

THistoryRec::THistoryRec(THistoryAction AAction, const TGraphicObjPtr& AObject)
    : FAction(AAction) {
    if (!AObject) {
        throw std::logic_error("Assertion failure");
    }
    // An add record holds just the live object: undo takes it out of the list and redo puts the
    // same object back.
    if (AAction == haObjectAdd) {
        FObjectsReal.push_back(AObject);
    } else {
        Take(AObject);
    }
}

// For a delete the object itself is kept, since it leaves the list and the record holds it from
// then on; for every other action the live object goes into ObjectsReal and a clone of its present
// state into Objects at the same index, so slot i of both vectors describes one object.
void THistoryRec::Take(const TGraphicObjPtr& AObject) {
    if (FAction == haObjectDel) {
        FObjects.push_back(AObject);
    } else {
        FObjectsReal.push_back(AObject);
        FObjects.push_back(AObject->Clone());
    }
}

// Called at undo time with the list as it stands before the record's copies are applied, so that
// redo can bring that state back; it replaces any earlier redo snapshot of this record.
void THistoryRec::CreateRedoSnapshot(const TGraphicObjVector& AObjects, const QImage* ABitmap) {
    FRedoSnapshot = std::make_unique<THistoryRec>(haFullSnapshot, &AObjects, ABitmap);
}

std::size_t THistoryRec::ApproxBytes() const {
    // Counts the pointer slots of both vectors, then each object in Objects, the picture and the
    // nested redo snapshot.
    std::size_t bytes =
        sizeof(*this) + (FObjectsReal.capacity() + FObjects.capacity()) * sizeof(TGraphicObjPtr);
    // Copies and removed objects; the live objects of ObjectsReal belong to the editor's list.
    for (const TGraphicObjPtr& object : FObjects) {
        bytes += object->ApproxBytes();
    }
    if (FBitmap) {
        bytes += std::size_t(FBitmap->sizeInBytes());
    }
    if (FRedoSnapshot) {
        bytes += FRedoSnapshot->ApproxBytes();
    }
    return bytes;
}

// ---- THistory ----

void THistory::Truncate() {
    // Shared objects: an undone added object goes with its record; a live one stays with its list.
    while (Count() > FPosition + 1) {
        // Records past the position are undone steps; dropping them is how a new step discards
        // redo. For example, five records at position 2 lose the last two, leaving Count 3.
        FRecords.pop_back();
    }
}

THistoryRec* THistory::Add(THistoryAction AAction, const TGraphicObjVector* AObjects, const QImage* ABitmap,
                           THistoryTake ATake) {
    // The record is built before Truncate, so a constructor that throws leaves the redo side
    // intact.
    auto record = std::make_unique<THistoryRec>(AAction, AObjects, ABitmap, ATake);
    Truncate();
    FRecords.push_back(std::move(record));
    // The new record becomes the current one: Position equals Count minus one.
    ++FPosition;
    return FRecords.back().get();
}

THistoryRec* THistory::Add(THistoryAction AAction, const TGraphicObjPtr& AObject) {
    auto record = std::make_unique<THistoryRec>(AAction, AObject);
    Truncate();
    FRecords.push_back(std::move(record));
    ++FPosition;
    return FRecords.back().get();
}

// Add stores a clone of ALive's current state; when AEarlier is given it replaces that clone, so
// undo goes back to the state before the change. The one-object snapshot form always takes one
// object, so front() exists; without AEarlier the clone of the present state stays.
THistoryRec* THistory::AddSnapshot(const TGraphicObjPtr& ALive, TGraphicObjPtr AEarlier) {
    THistoryRec* record = Add(haObjectSnapshot, ALive);
    if (AEarlier) {
        record->Objects().front() = std::move(AEarlier);
    }
    return record;
}

THistoryRec* THistory::Undo() {
    if (!CanUndo()) {
        return nullptr;
    }
    // Position names the last applied record: undo answers it and then steps back, so position 2
    // answers record 2 and leaves position 1.
    return FRecords[std::size_t(FPosition--)].get();
}

THistoryRec* THistory::Redo() {
    if (!CanRedo()) {
        return nullptr;
    }
    // Redo steps forward first and answers the record it lands on.
    return FRecords[std::size_t(++FPosition)].get();
}

std::size_t THistory::ApproxBytes() const {
    std::size_t bytes = sizeof(*this) + FRecords.capacity() * sizeof(FRecords[0]);
    for (const auto& record : FRecords) {
        bytes += record->ApproxBytes();
    }
    return bytes;
}

// ---- THistoryVideo ----

const THistoryVideo::TStep* THistoryVideo::Step(int AStep) const {
    const auto it = FSteps.find(AStep);
    // Steps are keyed by step number in a map; an absent number answers null.
    return it == FSteps.end() ? nullptr : &it->second;
}

void THistoryVideo::Add(int AFrame, std::unique_ptr<THistory> AHistory) {
    // Steps numbered after the position are undone steps and are dropped, as Truncate does for
    // records.
    while (!FSteps.empty() && FPosition < std::prev(FSteps.end())->first) {
        FSteps.erase(std::prev(FSteps.end()));
    }
    // The current step loses its redo records too; if nothing applied is left in it, it goes and
    // the position steps back, so the new step takes its number. For example, steps 0 to 2 at
    // position 1: step 2 goes, and if step 1 is then empty it goes, the position drops to 0, and
    // the new step becomes 1.
    if (const auto it = FSteps.find(FPosition); it != FSteps.end()) {
        it->second.History->Truncate();
        if (it->second.History->Count() == 0) {
            FSteps.erase(it);
            --FPosition;
        }
    }
    ++FPosition;
    FSteps[FPosition] = TStep{AFrame, std::move(AHistory)};
}

THistoryView THistoryVideo::ForFrame(int AFrame) const {
    THistoryView view;
    // Records from each step of AFrame up to that step's position are gathered in ascending step
    // order, so undone records are left out; Position is the last index, or -1 when nothing was
    // gathered.
    for (const auto& [step, entry] : FSteps) {
        if (entry.Frame != AFrame) {
            continue;
        }
        for (int i = 0; i <= entry.History->Position(); ++i) {
            view.Records.push_back(entry.History->At(i));
        }
    }
    view.Position = int(view.Records.size()) - 1;
    return view;
}

bool THistoryVideo::CanUndo() const {
    const TStep* step = Step(FPosition);
    // Undo is possible when an earlier step exists or the current step's own history can still
    // undo.
    return FPosition > 0 || (step && step->History->CanUndo());
}

bool THistoryVideo::CanRedo() const {
    const TStep* step = Step(FPosition);
    // Redo is possible when a later step exists or the current step's own history can still redo.
    return FPosition + 1 < Count() || (step && step->History->CanRedo());
}

std::pair<int, THistory*> THistoryVideo::Undo() {
    if (!CanUndo()) {
        return {-1, nullptr};
    }
    const TStep* step = Step(FPosition);
    // The position stays on the current step while its history can undo; otherwise it moves back
    // one step. For example, at position 3 with step 3 fully undone, position 2's frame and
    // history are answered and the caller undoes there.
    if (!step || !step->History->CanUndo()) {
        --FPosition;
        step = Step(FPosition);
    }
    return step ? std::pair{step->Frame, step->History.get()} : std::pair<int, THistory*>{-1, nullptr};
}

std::pair<int, THistory*> THistoryVideo::Redo() {
    if (!CanRedo()) {
        return {-1, nullptr};
    }
    const TStep* step = Step(FPosition);
    // Mirrors Undo: the position moves forward only once the current step has nothing left to
    // redo.
    if (!step || !step->History->CanRedo()) {
        ++FPosition;
        step = Step(FPosition);
    }
    return step ? std::pair{step->Frame, step->History.get()} : std::pair<int, THistory*>{-1, nullptr};
}

// ---- Applying a record ----

void UndoRecord(THistoryRec& ARecord, TGraphicObjectList& AList, QImage& ABitmap) {
    switch (ARecord.Action()) {
    case haObjectAdd:
        // The live object leaves the list while the record keeps it in ObjectsReal for redo.
        AList.Extract(ARecord.ObjectsReal().front().get());
        break;
    case haObjectDel: {
        // Back where they stood, so that undo restores the picture exactly; without known places, on top.
        const std::vector<int>& indices = ARecord.ListIndices();
        for (std::size_t i = 0; i < ARecord.Objects().size(); ++i) {
            TGraphicObjPtr& object = ARecord.Objects()[i];
            // Indices are used only when there is one for every object; the one-object form
            // records none, so its object goes on top. For example, deleting A and C from [A, B,
            // C] leaves [B]; A goes in at 0, giving [A, B], and C at 2, giving [A, B, C].
            if (indices.size() == ARecord.Objects().size()) {
                AList.Insert(indices[i], object);
            } else {
                AList.Add(object);
            }
            // The objects are live again, so they move from Objects into ObjectsReal, the layout
            // that redo of a delete expects.
            ARecord.ObjectsReal().push_back(std::move(object));
        }
        ARecord.Objects().clear();
        break;
    }
    case haObjectSnapshot: {
        // Taken before the copies are applied, so it holds the list as it is now, with clones of
        // its current states.
        ARecord.CreateRedoSnapshot(AList.Items(), nullptr);
        const TGraphicObj* selected = nullptr;
        for (std::size_t i = 0; i < ARecord.ObjectsReal().size(); ++i) {
            TGraphicObj* live = ARecord.ObjectsReal()[i].get();
            // Recorded objects that have since left the list are not touched.
            if (AList.Contains(live)) {
                live->Assign(*ARecord.Objects()[i]);
                // The selection flag comes back with the copy; if several restored objects are
                // selected, the last one in the record keeps the selection alone.
                if (live->Selected()) {
                    selected = live;
                }
            }
        }
        if (selected) {
            for (const TGraphicObjPtr& object : AList.Items()) {
                if (object.get() != selected && object->Selected()) {
                    object->SetSelected(false);
                }
            }
        }
        break;
    }
    case haFullSnapshot:
        // The redo snapshot also keeps the current picture; the picture goes back only when the
        // record holds one.
        ARecord.CreateRedoSnapshot(AList.Items(), &ABitmap);
        if (ARecord.Bitmap()) {
            ABitmap = *ARecord.Bitmap();
        }
        // Each recorded object is restored and moved to its recorded index, so the snapshot's
        // order is rebuilt from index 0 up.
        for (std::size_t i = 0; i < ARecord.ObjectsReal().size(); ++i) {
            const TGraphicObjPtr& live = ARecord.ObjectsReal()[i];
            live->Assign(*ARecord.Objects()[i]);
            AList.Extract(live.get());
            AList.Insert(int(i), live);
        }
        break;
    }
}

void RedoRecord(THistoryRec& ARecord, TGraphicObjectList& AList, QImage& ABitmap) {
    switch (ARecord.Action()) {
    case haObjectAdd:
        // Checked first so that the object is never listed twice.
        if (!AList.Contains(ARecord.ObjectsReal().front().get())) {
            AList.Add(ARecord.ObjectsReal().front());
        }
        break;
    case haObjectDel:
        // The objects leave the list again and move back into Objects, the layout the record had
        // when it was made.
        for (TGraphicObjPtr& object : ARecord.ObjectsReal()) {
            AList.Extract(object.get());
            ARecord.Objects().push_back(std::move(object));
        }
        ARecord.ObjectsReal().clear();
        break;
    case haObjectSnapshot:
    case haFullSnapshot: {
        THistoryRec* redo = ARecord.RedoSnapshot();
        // Without an undo run on this record there is no redo snapshot and nothing to go back to.
        if (!redo) {
            break;
        }
        // Only a full snapshot brings a picture back.
        if (ARecord.Action() == haFullSnapshot && redo->Bitmap()) {
            ABitmap = *redo->Bitmap();
        }
        // The list goes back to what it was when the step was undone, order and membership included:
        // objects that the step took out of the list (a crop burns them into the picture) leave it again.
        TGraphicObjectList restored;
        // Built in the snapshot's order; an object of AList that the snapshot lacks is not carried
        // over, since AList is replaced as a whole.
        for (std::size_t i = 0; i < redo->ObjectsReal().size(); ++i) {
            const TGraphicObjPtr& live = redo->ObjectsReal()[i];
            if (AList.Contains(live.get())) {
                live->Assign(*redo->Objects()[i]);
                restored.Add(live);
            }
        }
        AList = std::move(restored);
        break;
    }
    }
}

void RefreshRestored(const TGraphicObjectList& AList) {
    for (const TGraphicObjPtr& object : AList.Items()) {
        // Runs over every listed object, whether or not the record touched it.
        object->AfterComplete();
    }
}

} // namespace pxh
