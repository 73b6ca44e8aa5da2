#include "sdk/core/list.h"

#include <gtest/gtest.h>
#include <vector>

#include "tests/sdk/list_walk.h"

namespace {

// Counts its destructions and records what the owning list looked like while it died.
struct Tracked {
    explicit Tracked(int* deaths) : deaths(deaths) {}
    virtual ~Tracked() {
        ++*deaths;
        if (list != nullptr) {
            nullsBefore = 0;
            for (auto* item = list->head; item != nullptr; item = item->next) {
                nullsBefore += item->element == nullptr ? 1 : 0;
            }
            countSeen = list->GetCount();
        }
    }
    int* deaths;
    CTList<Tracked>* list = nullptr;
    static inline int nullsBefore = -1;
    static inline int countSeen = -1;
};

TEST(ListTest, EmptyListOperationsDoNothing) {
    CTList<int> list;
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_TRUE(Walk(&list).empty());
    int missing = 0;
    list.Remove(&missing);
    list.RemoveAll();
    list.DeleteAll();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.head, nullptr);
}

TEST(ListTest, NullListWalksToNothing) {
    CTListIterator<int> it(nullptr);
    EXPECT_EQ(it.GetFirst(), nullptr);
    EXPECT_EQ(it.GetNext(), nullptr);
}

TEST(ListTest, KeepsInsertionOrderAndStaysAtTheEnd) {
    int a = 1, b = 2, c = 3;
    CTList<int> list;
    list.AddTail(&a);
    list.AddTail(&b);
    list.AddTail(&c);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(Walk(&list), (std::vector<int*>{&a, &b, &c}));

    CTListIterator<int> it(&list);
    it.GetFirst();
    it.GetNext();
    it.GetNext();
    EXPECT_EQ(it.GetNext(), nullptr);
    EXPECT_EQ(it.GetNext(), nullptr);
    EXPECT_EQ(it.current->element, &c);
}

TEST(ListTest, RemoveUnlinksHeadMiddleAndTailButNotMissing) {
    struct Case {
        int removed;
        std::vector<int> expected;
    };
    for (const Case& test : std::vector<Case>{{0, {1, 2}}, {1, {0, 2}}, {2, {0, 1}}, {-1, {0, 1, 2}}}) {
        int values[3] = {0, 1, 2};
        int outsider = 9;
        CTList<int> list;
        for (int& value : values) {
            list.AddTail(&value);
        }
        list.Remove(test.removed < 0 ? &outsider : &values[test.removed]);
        std::vector<int> left;
        for (int* element : Walk(&list)) {
            left.push_back(*element);
        }
        EXPECT_EQ(left, test.expected) << "removing " << test.removed;
        EXPECT_EQ(list.GetCount(), static_cast<int>(test.expected.size()));
        // The next append still goes to the end, also after the last item went.
        int appended = 7;
        list.AddTail(&appended);
        EXPECT_EQ(Walk(&list).back(), &appended) << "removing " << test.removed;
    }
}

TEST(ListTest, AppendingAfterEmptyingStartsAgain) {
    int a = 1, b = 2;
    CTList<int> list;
    list.AddTail(&a);
    list.Remove(&a);
    list.AddTail(&b);
    EXPECT_EQ(Walk(&list), (std::vector<int*>{&b}));
    list.RemoveAll();
    list.AddTail(&a);
    list.AddTail(&b);
    EXPECT_EQ(Walk(&list), (std::vector<int*>{&a, &b}));
}

TEST(ListTest, SamePointerTwiceIsTwoItemsAndRemoveTakesTheFirst) {
    int a = 1, b = 2;
    CTList<int> list;
    list.AddTail(&a);
    list.AddTail(&b);
    list.AddTail(&a);
    EXPECT_EQ(list.GetCount(), 3);
    list.Remove(&a);
    EXPECT_EQ(Walk(&list), (std::vector<int*>{&b, &a}));
}

TEST(ListTest, RemoveAllLeavesElementsToTheirOwner) {
    int deaths = 0;
    CTList<Tracked> owner;
    {
        CTList<Tracked> view;
        for (int i = 0; i < 3; ++i) {
            auto* element = new Tracked(&deaths);
            owner.AddTail(element);
            view.AddTail(element);
        }
        view.RemoveAll();
        EXPECT_EQ(view.GetCount(), 0);
    }
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(Walk(&owner).size(), 3u);
    owner.DeleteAll();
    EXPECT_EQ(deaths, 3);
    EXPECT_EQ(owner.GetCount(), 0);
}

TEST(ListTest, DeleteAllDeletesElementsBeforeItems) {
    int deaths = 0;
    CTList<Tracked> list;
    Tracked* last = nullptr;
    for (int i = 0; i < 3; ++i) {
        last = new Tracked(&deaths);
        list.AddTail(last);
    }
    last->list = &list;
    list.DeleteAll();
    // The last element saw the whole list, with the two earlier elements already gone.
    EXPECT_EQ(Tracked::countSeen, 3);
    EXPECT_EQ(Tracked::nullsBefore, 2);
    EXPECT_EQ(deaths, 3);
}

TEST(ListTest, DeleteAllFreesAnElementListedTwiceOnce) {
    int deaths = 0;
    CTList<Tracked> list;
    auto* twice = new Tracked(&deaths);
    list.AddTail(twice);
    list.AddTail(new Tracked(&deaths));
    list.AddTail(twice);
    list.DeleteAll();
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(ListTest, NullElementEndsTheWalk) {
    int a = 1, b = 2;
    CTList<int> list;
    list.AddTail(&a);
    list.AddTail(nullptr);
    list.AddTail(&b);
    EXPECT_EQ(Walk(&list), (std::vector<int*>{&a}));
    EXPECT_EQ(list.GetCount(), 3);
}

}  // namespace
