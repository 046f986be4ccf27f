// CMutex: a recursive POSIX mutex (the owning thread may lock it again). The
// streamer lock and the script event lock are instances of it.
#ifndef CORE_MUTEX_H
#define CORE_MUTEX_H

#include <pthread.h>

class CMutex {
 public:
  // Construction initialises (Init) and destruction destroys (Destroy), so a
  // static instance is ready before main and released at process exit.
  CMutex() { Init(); }
  ~CMutex() { Destroy(); }
  CMutex(const CMutex&) = delete;
  CMutex& operator=(const CMutex&) = delete;

  void Init();
  void Lock();
  void Unlock();
  void Destroy();

 private:
  pthread_mutex_t m_mutex;
  bool m_bInitialised = false;
};

// Holds a CMutex for the lifetime of a scope.
class CMutexLock {
 public:
  explicit CMutexLock(CMutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
  ~CMutexLock() { m_mutex.Unlock(); }
  CMutexLock(const CMutexLock&) = delete;
  CMutexLock& operator=(const CMutexLock&) = delete;

 private:
  CMutex& m_mutex;
};

#endif
