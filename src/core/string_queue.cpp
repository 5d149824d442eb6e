/*
 * Links and unlinks nodes at both ends of a doubly linked queue, and walks it with a cursor. first
 * and last are null together, exactly when count is 0, and each push or removal keeps that true.
 */
#include "core/string_queue.h"

StringQueue::~StringQueue() {
    while (drop_front() != 0) {
    }
}

void StringQueue::push_back(char* value) {
    auto* node = new StringQueueNode{nullptr, last, value};
    if (last != nullptr)
        last->next = node;
    else
        first = node;
    last = node;
    ++count;
}

int StringQueue::pop_front(char*& value) {
    if (first == nullptr) return 0;
    value = first->value;
    return drop_front();
}

int StringQueue::pop_back(char*& value) {
    StringQueueNode* node = last;
    if (node == nullptr) return 0;
    value = node->value;
    last = node->prev;
    // Taking the only node leaves last null, so first must be cleared too.
    if (last != nullptr)
        last->next = nullptr;
    else
        first = nullptr;
    delete node;
    --count;
    return 1;
}

int StringQueue::drop_front() {
    StringQueueNode* node = first;
    if (node == nullptr) return 0;
    first = node->next;
    if (first != nullptr)
        first->prev = nullptr;
    else
        last = nullptr;
    delete node;
    --count;
    return 1;
}

int StringQueueCursor::first(char*& value) {
    if (queue->first == nullptr) return 0;
    current = queue->first;
    value = current->value;
    return 1;
}

int StringQueueCursor::next(char*& value) {
    // Reads through current, so its node must not have been removed since the last call.
    current = current == nullptr ? queue->first : current->next;
    if (current == nullptr) return 0;
    value = current->value;
    return 1;
}
