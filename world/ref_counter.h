// IRefCounter: the reference count every world entity and XML node is owned
// by. The pool slot holds the first reference; an entity removed from its pool
// lives on until its last holder drops it.
#ifndef WORLD_REF_COUNTER_H
#define WORLD_REF_COUNTER_H

#include <assert.h>
#include <stdint.h>

class IRefCounter {
 public:
  IRefCounter() = default;
  IRefCounter(const IRefCounter&) = delete;
  IRefCounter& operator=(const IRefCounter&) = delete;

  // Adds one holder.
  void Grab() const { ++m_iCounter; }

  // Lets one holder go; destroys the object and answers true when that was
  // the last one. Dropping an object nobody holds is a programming error.
  bool Drop() const {
    assert(m_iCounter > 0);
    if (m_iCounter == 0) return false;
    if (--m_iCounter != 0) return false;
    delete this;
    return true;
  }

  uint32_t GetRefCount() const { return m_iCounter; }

 protected:
  virtual ~IRefCounter() = default;

 private:
  mutable uint32_t m_iCounter = 1;
};

#endif
