// Lifetimes of reference-counted objects, their companions and the lists that hold them.
#include "base/interfaced_object_list.h"
#include "base/intrusive_ptr.h"
#include "persist_fixture.h"

#include <QLocale>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace pxh::test {
namespace {

// Counts live instances, so a test sees exactly when an object goes.
class TTracked : public TInterfacedObjectKVB {
public:
    // AAutoDestroy goes to the base class. With false, dropping the last reference does not delete
    // the object: it only calls DoZeroRefCount, as WithoutAutoDestroyItsOwnerFreesIt checks.
    explicit TTracked(int& ALive, bool AAutoDestroy = true)
        : TInterfacedObjectKVB(AAutoDestroy)
        , FLive(ALive) {
        ++FLive;
    }
    ~TTracked() override { --FLive; }
    int ZeroCalls = 0;

protected:
    // Counts each time the reference count reaches zero, so a test can see that event even when
    // the object stays alive.
    void DoZeroRefCount() override { ++ZeroCalls; }

private:
    // A reference to the test's local counter. The counter must outlive the object, because the
    // destructor decrements it.
    int& FLive;
};

// Takes and drops an interface inside its constructor.
class TSelfReferencing : public TTracked {
public:
    explicit TSelfReferencing(int& ALive)
        : TTracked(ALive) {
        // Takes a reference and drops it before the constructor returns. The test below checks
        // that this does not free the half-built object, and that MakeInterfaced then hands back a
        // count of 1.
        TIntrusivePtr<ILock> self(this);
    }
};

class ICounter : public virtual IInterface {
public:
    virtual int Value() const = 0;
};

class TCounter : public TTracked, public ICounter {
public:
    TCounter(int& ALive, int AValue)
        : TTracked(ALive)
        , FValue(AValue) {}
    int Value() const override { return FValue; }

private:
    int FValue;
};

TEST(InterfacedObject, LivesAsLongAsItIsReferenced) {
    int live = 0;
    // MakeInterfaced returns a pointer that holds the only reference, so the count starts at 1.
    auto a = MakeInterfaced<TTracked>(live);
    EXPECT_EQ(a->RefCount(), 1);
    {
        // Converting to an interface pointer adds a reference to the same object, giving 2.
        TIntrusivePtr<ILock> asLock = a;
        EXPECT_EQ(a->RefCount(), 2);
        // Drops the class pointer. asLock now holds the last reference, so the object is still
        // alive.
        a.reset();
        EXPECT_EQ(live, 1) << "the interface still holds it";
    }
    // asLock went out of scope, the count reached zero and the destructor ran.
    EXPECT_EQ(live, 0);
}

TEST(InterfacedObject, InterfaceTakenInsideTheConstructorDoesNotFreeIt) {
    int live = 0;
    auto a = MakeInterfaced<TSelfReferencing>(live);
    EXPECT_EQ(live, 1);
    EXPECT_EQ(a->RefCount(), 1);
    a.reset();
    EXPECT_EQ(live, 0);
}

TEST(InterfacedObject, WithoutAutoDestroyItsOwnerFreesIt) {
    int live = 0;
    // The unique_ptr owns the object. Because AAutoDestroy is false, the intrusive pointers below
    // never delete it.
    auto owned = std::make_unique<TTracked>(live, false);
    {
        TIntrusivePtr<TTracked> ref(owned.get());
        TIntrusivePtr<TTracked> second = ref;
    }
    EXPECT_EQ(live, 1) << "releasing the last reference does not free it";
    // The count went 1, 2, 1, 0 inside the block, so it reached zero exactly once.
    EXPECT_EQ(owned->ZeroCalls, 1);
    owned.reset();
    EXPECT_EQ(live, 0);
}

TEST(InterfacedObject, QueriesAnswerOnlyImplementedInterfaces) {
    int live = 0;
    auto counter = MakeInterfaced<TCounter>(live, 5);
    EXPECT_TRUE(Supports<ICounter>(counter));
    EXPECT_TRUE(Supports<ILock>(counter));
    // Supports gives a null result for an interface the object does not implement. For ICounter it
    // gives a usable ICounter pointer.
    EXPECT_FALSE(Supports<IObjectList>(counter));
    EXPECT_EQ(Supports<ICounter>(counter)->Value(), 5);
}

TEST(InterfacedObjectDeathTest, DestroyingAReferencedObjectIsFatal) {
    // Runs in a child process. The detached reference is never released, so the stack object is
    // destroyed with a nonzero count when the block ends, which must abort with this message.
    EXPECT_DEATH(
        {
            int live = 0;
            TTracked stack(live);
            TIntrusivePtr<TTracked> leaked(&stack);
            (void)leaked.detach();
        },
        "Invalid pointer operation");
}

TEST(InterfacedObject, CompanionKeepsItsOwnerAlive) {
    auto s = MakeInterfaced<TSample>();
    TSample* raw = s.get();
    TIntrusivePtr<IXMLPersistence> xml = s->XML();
    TIntrusivePtr<IObjectAssign> assign = s->ObjAssign();
    s.reset();
    // After the owner's own pointer is gone, the two companions keep it alive with a count of 2.
    EXPECT_EQ(raw->RefCount(), 2);
    EXPECT_TRUE(xml->ToString().contains("<Sample"));
    xml.reset();
    assign.reset(); // the last reference: ASan reports a leak or a double free otherwise
}

TEST(InterfacedObjectList, ItemsOutliveTheListWhileHeldElsewhere) {
    int live = 0;
    auto held = MakeInterfaced<TTracked>(live);
    {
        auto list = MakeInterfaced<TInterfacedObjectList<TTracked>>();
        list->Add(held);
        list->Add(MakeInterfaced<TTracked>(live));
        list->Add(MakeInterfaced<TTracked>(live));
        EXPECT_EQ(live, 3);
        // The third item had no other holder, so dropping the list's reference frees it.
        list->Delete(2);
        EXPECT_EQ(live, 2);
        // Extract removes the item from the list and gives its reference to the caller. The item
        // lives until taken is reset.
        auto taken = list->Extract(1);
        EXPECT_EQ(list->Count(), 1);
        taken.reset();
        EXPECT_EQ(live, 1);
        list->Add(MakeInterfaced<TTracked>(live));
        held.reset();
        EXPECT_EQ(live, 2) << "the list still holds it";
        // Item 0 is held again before Clear, so Clear frees only the other item and live drops to
        // 1.
        held = list->Item(0);
        list->Clear();
        EXPECT_EQ(live, 1);
        // This item is held only by the list, so it goes when the list leaves the scope.
        list->Add(MakeInterfaced<TTracked>(live));
    }
    EXPECT_EQ(live, 1) << "the list's own items went with it";
    held.reset();
    EXPECT_EQ(live, 0);
}

TEST(InterfacedObjectList, ListOfInterfaces) {
    int live = 0;
    {
        TInterfacedObjectList<ICounter> list(false);
        for (int i = 1; i <= 3; ++i)
            list.Add(MakeInterfaced<TCounter>(live, i));
        int sum = 0;
        list.ForEachObject([&](const TIntrusivePtr<ICounter>& AItem) {
            sum += AItem->Value();
            EXPECT_EQ(list.Count(), 3) << "the walk's lock lets the callback use the list";
        });
        EXPECT_EQ(sum, 6);
        // The overload whose callback returns bool stops at the first true and returns that item.
        const auto found =
            list.ForEachObject([](const TIntrusivePtr<ICounter>& AItem) { return AItem->Value() == 2; });
        ASSERT_TRUE(found);
        EXPECT_EQ(found->Value(), 2);
        EXPECT_EQ(list.GetCount(), 3);
        EXPECT_TRUE(Supports<IObjectList>(&list));
    }
    EXPECT_EQ(live, 0);
}

TEST(InterfacedObject, CountsStayExactAcrossThreads) {
    int live = 0;
    auto shared = MakeInterfaced<TTracked>(live);
    auto list = MakeInterfaced<TInterfacedObjectList<TTracked>>();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                TIntrusivePtr<TTracked> copy = shared;
                TIntrusivePtr<ILock> asLock = copy;
                // i % 1000 == 0 holds 20 times for i in 0..19999. Four threads add 80 list
                // references, plus shared's own gives the 81 checked below; the two per-iteration
                // references are dropped each time.
                if (i % 1000 == 0)
                    list->Add(copy);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(shared->RefCount(), 1 + 4 * 20);
    // Destroying the list releases its 80 references.
    list.reset();
    EXPECT_EQ(shared->RefCount(), 1);
    shared.reset();
    EXPECT_EQ(live, 0);
}

// Serializer passes on two threads while a third formats with a comma-decimal locale.
TEST(InterfacedObject, SerializingOnThreadsKeepsTheDecimalPoint) {
    std::atomic<bool> stop{false};
    // Formats with a German locale the whole time the writers run. The writers' decimal points
    // must stay dots regardless.
    std::thread formatter([&] {
        const QLocale german(QLocale::German);
        while (!stop)
            EXPECT_EQ(german.toString(1.5), "1,5");
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 2; ++t)
        writers.emplace_back([] {
            for (int i = 0; i < 200; ++i) {
                // No date-times here: glibc's time-zone setup races invisibly to ThreadSanitizer.
                TSquare s(0.5 + i);
                TSquare read;
                TPersistObject::FromXMLString(read, TPersistObject::ToXMLString(s));
                // 0.5 + i is exact in binary, so the value read back can be compared with ==.
                EXPECT_EQ(read.FSide, 0.5 + i);
            }
        });
    for (auto& writer : writers)
        writer.join();
    // Set only after both writers finish, so the formatter overlaps every serialization.
    stop = true;
    formatter.join();
}

} // namespace
} // namespace pxh::test
