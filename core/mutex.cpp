// Each operation is the direct POSIX call; Init and Destroy are idempotent so
// that the constructor and destructor may call them.
#include "core/mutex.h"

void CMutex::Init() {
  if (m_bInitialised) return;
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&m_mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
  m_bInitialised = true;
}

void CMutex::Lock() { pthread_mutex_lock(&m_mutex); }
void CMutex::Unlock() { pthread_mutex_unlock(&m_mutex); }

void CMutex::Destroy() {
  if (!m_bInitialised) return;
  pthread_mutex_destroy(&m_mutex);
  m_bInitialised = false;
}
