#pragma once

// The system's one collection: a singly linked list of element pointers. A list owns its
// items, never its elements, except through DeleteAll on the list that owns them.
template <typename T>
class CTListItem {
public:
    explicit CTListItem(T* element) : element(element) {}
    virtual ~CTListItem() = default;

    void DeleteData() {
        if (element != nullptr) {
            delete element;
            element = nullptr;
        }
    }

    T* element;
    CTListItem* next = nullptr;
};

template <typename T>
class CTList {
public:
    CTList() = default;
    CTList(const CTList&) = delete;
    CTList& operator=(const CTList&) = delete;
    virtual ~CTList() { RemoveAll(); }

    // Constant time: a recording appends a point to every sensor row on every tick.
    void AddTail(T* element) {
        auto* item = new CTListItem<T>(element);
        if (head == nullptr) {
            head = item;
        } else {
            m_tail->next = item;
        }
        m_tail = item;
        ++count;
    }

    int GetCount() const { return count; }

    void RemoveAll() {
        while (head != nullptr) {
            CTListItem<T>* next = head->next;
            delete head;
            head = next;
        }
        m_tail = nullptr;
        count = 0;
    }

    // Deletes every element, then every item. An element listed twice is deleted once:
    // its later items are cleared before they are reached.
    void DeleteAll() {
        for (CTListItem<T>* item = head; item != nullptr; item = item->next) {
            T* element = item->element;
            item->DeleteData();
            for (CTListItem<T>* later = item->next; element != nullptr && later != nullptr;
                 later = later->next) {
                if (later->element == element) {
                    later->element = nullptr;
                }
            }
        }
        RemoveAll();
    }

    void Remove(T* element) {
        CTListItem<T>* previous = nullptr;
        for (CTListItem<T>* item = head; item != nullptr; previous = item, item = item->next) {
            if (item->element == element) {
                (previous == nullptr ? head : previous->next) = item->next;
                if (item == m_tail) {
                    m_tail = previous;
                }
                delete item;
                --count;
                return;
            }
        }
    }

    CTListItem<T>* head = nullptr;
    int count = 0;

private:
    CTListItem<T>* m_tail = nullptr;
};

// Walks a list; the walk ends at the first null result.
template <typename T>
class CTListIterator {
public:
    explicit CTListIterator(const CTList<T>* list) : list(list) {}

    T* GetFirst() {
        if (list == nullptr) {
            return nullptr;
        }
        current = list->head;
        return current == nullptr ? nullptr : current->element;
    }

    T* GetNext() {
        if (current == nullptr || current->next == nullptr) {
            return nullptr;
        }
        current = current->next;
        return current->element;
    }

    const CTList<T>* list;
    CTListItem<T>* current = nullptr;
};
