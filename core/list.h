// CList: a doubly linked list of pointer-sized values. The list owns its
// nodes, never the values; it takes no lock (its users guard it).
#ifndef CORE_LIST_H
#define CORE_LIST_H

#include <stdint.h>

#include <new>

template <typename T>
class CList {
 public:
  struct Node {
    Node* prev;
    Node* next;
    T value;
  };

  CList() = default;
  ~CList() { Clear(); }
  CList(const CList&) = delete;
  CList& operator=(const CList&) = delete;

  Node* Head() const { return m_pHead; }
  Node* Tail() const { return m_pTail; }
  uint32_t Count() const { return m_uiCount; }

  // Appends at the tail; false only when the node cannot be allocated.
  bool PushBack(T value) {
    Node* node = new (std::nothrow) Node{m_pTail, nullptr, value};
    if (!node) return false;
    LinkAfter(node, m_pTail);
    return true;
  }

  bool PushFront(T value) {
    Node* node = new (std::nothrow) Node{nullptr, m_pHead, value};
    if (!node) return false;
    LinkAfter(node, nullptr);
    return true;
  }

  // Unlinks and frees every node holding value.
  void Remove(T value) {
    Node* node = m_pHead;
    while (node) {
      Node* next = node->next;
      if (node->value == value) RemoveNode(node);
      node = next;
    }
  }

  void RemoveNode(Node* node) {
    Unlink(node);
    delete node;
  }

  // Moves a node one place toward the head / the tail, or to either end.
  void MoveUp(Node* node) {
    if (!node->prev) return;
    Node* before = node->prev->prev;
    Unlink(node);
    LinkAfter(node, before);
  }
  void MoveDown(Node* node) {
    Node* after = node->next;
    if (!after) return;
    Unlink(node);
    LinkAfter(node, after);
  }
  void MoveToFront(Node* node) {
    Unlink(node);
    LinkAfter(node, nullptr);
  }
  void MoveToBack(Node* node) {
    Unlink(node);
    LinkAfter(node, m_pTail);
  }

  void Clear() {
    Node* node = m_pHead;
    while (node) {
      Node* next = node->next;
      delete node;
      node = next;
    }
    m_pHead = m_pTail = nullptr;
    m_uiCount = 0;
  }

 private:
  // Links node after `after`, or at the head when after is null.
  void LinkAfter(Node* node, Node* after) {
    node->prev = after;
    node->next = after ? after->next : m_pHead;
    if (node->next)
      node->next->prev = node;
    else
      m_pTail = node;
    if (after)
      after->next = node;
    else
      m_pHead = node;
    ++m_uiCount;
  }

  void Unlink(Node* node) {
    if (node->prev)
      node->prev->next = node->next;
    else
      m_pHead = node->next;
    if (node->next)
      node->next->prev = node->prev;
    else
      m_pTail = node->prev;
    node->prev = node->next = nullptr;
    --m_uiCount;
  }

  Node* m_pHead = nullptr;
  Node* m_pTail = nullptr;
  uint32_t m_uiCount = 0;
};

#endif
