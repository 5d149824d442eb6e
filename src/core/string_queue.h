// StringQueue: a doubly linked queue of heap pointers (NUL-terminated strings as a rule).
// The queue never frees what it holds: whoever pops a value owns it again. Strings on a queue
// are allocated with new char[] and released with delete[] by whoever pops them.
#pragma once

#include <cstdint>

struct StringQueueNode {
    StringQueueNode* next;  // towards the back
    StringQueueNode* prev;  // towards the front
    char* value;            // not owned by the node
};

class StringQueue {
public:
    StringQueue() = default;
    virtual ~StringQueue();  // frees the nodes only, never the values
    StringQueue(const StringQueue&) = delete;
    StringQueue& operator=(const StringQueue&) = delete;

    void push_back(char* value);
    // Results: 1 and the value in `value`, 0 when empty (`value` then untouched).
    int pop_front(char*& value);
    int pop_back(char*& value);
    // Results: 1 after removing the front node without touching its value, 0 when empty.
    int drop_front();

    StringQueueNode* first = nullptr;
    StringQueueNode* last = nullptr;
    std::int32_t count = 0;
};

class StringQueueCursor {
public:
    explicit StringQueueCursor(const StringQueue& walked) : queue(&walked) {}
    // Results: 1 and the front value, current set to the front node; 0 when the queue is empty.
    int first(char*& value);
    // Results: 1 and the value behind current (the front when current is null);
    // 0 at the end, after which current is null and the next call starts at the front again.
    int next(char*& value);

    const StringQueue* queue;
    StringQueueNode* current = nullptr;
};
