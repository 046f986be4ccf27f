// CStringHashTable: a chained hash table keyed by strings (djb2 over signed
// bytes), growing by half when its load passes 0.75. The table owns copies of
// its keys; values are pointer-sized and owned by the caller unless a value
// destructor is set. It takes no lock.
#ifndef CORE_HASH_TABLE_H
#define CORE_HASH_TABLE_H

#include <stdint.h>

struct CStringHashEntry {
  void* value;
  char* key;
  CStringHashEntry* next;
};

struct CStringHashTable {
  typedef uint32_t (*HashFunction)(const char* key);
  typedef bool (*CompareFunction)(const char* a, const char* b);
  typedef char* (*CopyKeyFunction)(const char* key);
  typedef void (*ValueDestructor)(void* value);

  uint32_t count;
  uint32_t bucketCount;
  float load;
  float maxLoad;
  CStringHashEntry** buckets;
  HashFunction hash;
  CompareFunction compare;
  CopyKeyFunction copyKey;
  ValueDestructor destroyValue;

  // A table of `buckets` buckets (100 when 0); null when memory runs out.
  static CStringHashTable* Create(uint32_t buckets);
  // Stores value under key; returns the value it replaced, or 0.
  static void* Put(CStringHashTable* table, const char* key, void* value);
  static void* Get(const CStringHashTable* table, const char* key);
  // Removes key; returns its value (0 when absent or when destroyed).
  static void* Remove(CStringHashTable* table, const char* key);
  static void Clear(CStringHashTable* table);
  static void Destroy(CStringHashTable* table);
  static void Resize(CStringHashTable* table, uint32_t buckets);
  static uint32_t Hash(const char* key);
};

#endif
