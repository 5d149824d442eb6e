/*
 * Checks a doubly linked queue of char pointers that can be emptied from both ends, and a cursor
 * that walks it without removing anything. The queue hands back the very pointers it was given and
 * does not own the text, so the tests compare addresses. After changes, expect_consistent compares
 * the links, the count and both end pointers with the expected values, since a wrong back link
 * would not show in a forward walk.
 */
#include "core/string_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Arrays and not literals, because the queue works with pointers to writable char; each has its
// own address to recognise it by.
char kA[] = "a";
char kB[] = "b";
char kC[] = "c";

// Walks the links both ways and checks them against the count and the end pointers.
void expect_consistent(const StringQueue& q, const std::vector<std::string>& values) {
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(q.count, static_cast<std::int32_t>(values.size()));
    EXPECT_EQ(q.first == nullptr, values.empty());
    EXPECT_EQ(q.last == nullptr, values.empty());
    std::vector<std::string> forward, backward;
    const StringQueueNode* prev = nullptr;
    for (const StringQueueNode* n = q.first; n != nullptr; n = n->next) {
        // Each node must point back to the one just visited, and the first node to null.
        EXPECT_EQ(n->prev, prev);
        forward.emplace_back(n->value);
        prev = n;
    }
    // The forward walk has to end on the last node; for an empty queue both sides are null.
    EXPECT_EQ(prev, q.last);
    for (const StringQueueNode* n = q.last; n != nullptr; n = n->prev) backward.emplace_back(n->value);
    EXPECT_EQ(forward, values);
    EXPECT_EQ(backward, std::vector<std::string>(values.rbegin(), values.rend()));
}

TEST(StringQueue, EmptyQueueRefusesEveryRemovalAndLeavesTheOutPointer) {
    StringQueue q;
    char marker[] = "untouched";
    char* out = marker;
    EXPECT_EQ(q.pop_front(out), 0);
    EXPECT_EQ(q.pop_back(out), 0);
    EXPECT_EQ(q.drop_front(), 0);
    // A refused removal returns 0 and must not write to the caller's pointer.
    EXPECT_EQ(out, marker);
    expect_consistent(q, {});
}

TEST(StringQueue, FrontAndBackPopsGiveQueueAndStackOrder) {
    StringQueue q;
    q.push_back(kA);
    q.push_back(kB);
    q.push_back(kC);
    expect_consistent(q, {"a", "b", "c"});

    char* out = nullptr;
    ASSERT_EQ(q.pop_front(out), 1);
    EXPECT_EQ(out, kA);  // the very pointer pushed, not a copy
    expect_consistent(q, {"b", "c"});
    ASSERT_EQ(q.pop_back(out), 1);
    EXPECT_EQ(out, kC);
    expect_consistent(q, {"b"});
    ASSERT_EQ(q.pop_back(out), 1);
    EXPECT_EQ(out, kB);
    expect_consistent(q, {});

    // Refilled after being drained, the queue is now emptied from the back alone, giving c, b, a.
    q.push_back(kA);
    q.push_back(kB);
    q.push_back(kC);
    ASSERT_EQ(q.pop_back(out), 1);
    EXPECT_EQ(out, kC);
    ASSERT_EQ(q.pop_back(out), 1);
    EXPECT_EQ(out, kB);
    ASSERT_EQ(q.pop_back(out), 1);
    EXPECT_EQ(out, kA);
    expect_consistent(q, {});
}

TEST(StringQueue, RemovingTheOnlyElementClearsBothEndsWhicheverEndIsUsed) {
    StringQueue q;
    char* out = nullptr;
    q.push_back(kA);
    ASSERT_EQ(q.pop_front(out), 1);
    // If one end pointer kept the removed node, the next push would link to freed memory.
    expect_consistent(q, {});
    q.push_back(kB);
    ASSERT_EQ(q.pop_back(out), 1);
    expect_consistent(q, {});
    q.push_back(kC);
    ASSERT_EQ(q.drop_front(), 1);
    expect_consistent(q, {});
    // The queue still works normally afterwards.
    q.push_back(kA);
    q.push_back(kB);
    expect_consistent(q, {"a", "b"});
    ASSERT_EQ(q.drop_front(), 1);
    expect_consistent(q, {"b"});
    ASSERT_EQ(q.drop_front(), 1);
}

TEST(StringQueue, DestructorFreesNodesButNotValues) {
    // The values are heap strings owned elsewhere; the sanitizer build reports a double free
    // or a leak of nodes if the destructor gets this wrong.
    auto* value = new char[2]{'x', '\0'};
    {
        StringQueue q;
        q.push_back(value);
        // The same pointer is queued twice and both nodes are still there when the scope ends, so
        // a destructor that freed values would free this one twice.
        q.push_back(value);
    }
    EXPECT_EQ(value[0], 'x');
    delete[] value;
}

TEST(StringQueueCursor, WalksWithoutChangingTheQueueAndStartsOverAfterTheEnd) {
    StringQueue q;
    q.push_back(kA);
    q.push_back(kB);
    StringQueueCursor cursor(q);
    char* out = nullptr;
    ASSERT_EQ(cursor.first(out), 1);
    EXPECT_EQ(out, kA);
    ASSERT_EQ(cursor.next(out), 1);
    EXPECT_EQ(out, kB);
    char* before = out;
    // Running off the end returns 0, keeps the out pointer and sets current to null, which is also
    // the state of a new cursor, so the next call begins at the front again.
    EXPECT_EQ(cursor.next(out), 0);
    EXPECT_EQ(out, before);
    EXPECT_EQ(cursor.current, nullptr);
    ASSERT_EQ(cursor.next(out), 1);
    EXPECT_EQ(out, kA);
    expect_consistent(q, {"a", "b"});

    // A fresh cursor can use next alone; first restarts a walk in progress.
    StringQueueCursor fresh(q);
    ASSERT_EQ(fresh.next(out), 1);
    EXPECT_EQ(out, kA);
    ASSERT_EQ(fresh.next(out), 1);
    // The walk stood on the second element; first goes back to the front from there.
    ASSERT_EQ(fresh.first(out), 1);
    EXPECT_EQ(out, kA);
}

TEST(StringQueueCursor, EmptyQueueGivesNothing) {
    StringQueue q;
    StringQueueCursor cursor(q);
    char marker[] = "m";
    char* out = marker;
    EXPECT_EQ(cursor.first(out), 0);
    EXPECT_EQ(cursor.next(out), 0);
    EXPECT_EQ(cursor.current, nullptr);
    EXPECT_EQ(out, marker);
    // Elements pushed after the cursor was made are seen.
    q.push_back(kC);
    // The cursor looks up the front of the queue when next is called, not when it was made, so the
    // earlier failed calls do no harm.
    ASSERT_EQ(cursor.next(out), 1);
    EXPECT_EQ(out, kC);
}

}  // namespace
