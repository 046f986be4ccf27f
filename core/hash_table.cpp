// String hash table over the C allocator. A failed allocation leaves the
// table as it was (the entry is not stored, a resize keeps the old buckets)
// instead of ending the process.
#include "core/hash_table.h"

#include <stdlib.h>
#include <string.h>

#include "core/util_string.h"

namespace {

// Keys that compare equal must also hash equal, or a lookup would search the wrong bucket.
bool CompareKeys(const char* a, const char* b) { return Util_StrEqual(a, b); }

// The table owns the copy and releases it with free, so any other copyKey has to allocate with
// malloc as well.
char* CopyKey(const char* key) {
  size_t length = strlen(key) + 1;
  char* copy = (char*)malloc(length);
  if (copy) memcpy(copy, key, length);
  return copy;
}

}  // namespace

// Multiplies by 33 and adds each byte, wrapping at 32 bits: "a" gives 5381 x 33 + 97 = 177670.
// Bytes are read as signed, so 0xE9 adds -23 whatever the sign of plain char on the platform.
uint32_t CStringHashTable::Hash(const char* key) {
  uint32_t h = 5381;
  for (const signed char* p = (const signed char*)key; *p; ++p) h = h * 33u + (uint32_t)(int32_t)*p;
  return h;
}

CStringHashTable* CStringHashTable::Create(uint32_t buckets) {
  // A bucket count of 0 would make the modulo in every lookup divide by zero.
  if (buckets == 0) buckets = 100;
  CStringHashTable* table = (CStringHashTable*)calloc(1, sizeof(CStringHashTable));
  if (!table) return nullptr;
  table->buckets = (CStringHashEntry**)calloc(buckets, sizeof(CStringHashEntry*));
  if (!table->buckets) {
    free(table);
    return nullptr;
  }
  table->bucketCount = buckets;
  table->maxLoad = 0.75f;
  table->hash = Hash;
  table->compare = CompareKeys;
  table->copyKey = CopyKey;
  // Without a destroy function the values stay the caller's, and Put and Remove hand back the old
  // one.
  table->destroyValue = nullptr;
  return table;
}

// Null is returned for a new key, for a failed allocation and when destroyValue took the old
// value, so the result does not tell whether the entry was stored.
void* CStringHashTable::Put(CStringHashTable* table, const char* key, void* value) {
  if (!table || !key) return nullptr;
  CStringHashEntry** bucket = &table->buckets[table->hash(key) % table->bucketCount];
  for (CStringHashEntry* entry = *bucket; entry; entry = entry->next) {
    if (table->compare(entry->key, key)) {
      void* old = entry->value;
      entry->value = value;
      if (table->destroyValue) {
        table->destroyValue(old);
        return nullptr;
      }
      return old;
    }
  }
  CStringHashEntry* entry = (CStringHashEntry*)malloc(sizeof(CStringHashEntry));
  char* keyCopy = entry ? table->copyKey(key) : nullptr;
  if (!keyCopy) {
    free(entry);
    return nullptr;
  }
  entry->value = value;
  entry->key = keyCopy;
  entry->next = *bucket;
  *bucket = entry;
  ++table->count;
  table->load = (float)table->count / (float)table->bucketCount;
  // With 100 buckets, 75 entries give 0.75 and stay; the 76th makes the table grow to 151.
  if (table->load > table->maxLoad)
    Resize(table, table->bucketCount + table->bucketCount / 2 + 1);  // trunc(n x 1.5) + 1
  return nullptr;
}

// A stored null looks like a missing key, which is why the ban tables store 1.
void* CStringHashTable::Get(const CStringHashTable* table, const char* key) {
  if (!table || !key) return nullptr;
  for (CStringHashEntry* entry = table->buckets[table->hash(key) % table->bucketCount]; entry; entry = entry->next)
    if (table->compare(entry->key, key)) return entry->value;
  return nullptr;
}

void* CStringHashTable::Remove(CStringHashTable* table, const char* key) {
  if (!table || !key) return nullptr;
  // link is the address of the pointer that leads to the entry, so the first entry of a chain is
  // unlinked like any other.
  CStringHashEntry** link = &table->buckets[table->hash(key) % table->bucketCount];
  for (; *link; link = &(*link)->next) {
    CStringHashEntry* entry = *link;
    if (!table->compare(entry->key, key)) continue;
    *link = entry->next;
    void* value = entry->value;
    free(entry->key);
    free(entry);
    // load is not updated here; Put computes it anew before testing it.
    --table->count;
    if (table->destroyValue) {
      table->destroyValue(value);
      return nullptr;
    }
    return value;
  }
  return nullptr;
}

// Keeps the bucket array, so the table can be filled again.
void CStringHashTable::Clear(CStringHashTable* table) {
  if (!table) return;
  for (uint32_t i = 0; i < table->bucketCount; ++i) {
    CStringHashEntry* entry = table->buckets[i];
    while (entry) {
      CStringHashEntry* next = entry->next;
      if (table->destroyValue) table->destroyValue(entry->value);
      free(entry->key);
      free(entry);
      entry = next;
    }
    table->buckets[i] = nullptr;
  }
  table->count = 0;
}

void CStringHashTable::Destroy(CStringHashTable* table) {
  if (!table) return;
  Clear(table);
  free(table->buckets);
  free(table);
}

void CStringHashTable::Resize(CStringHashTable* table, uint32_t buckets) {
  if (!table || buckets == 0) return;
  CStringHashEntry** fresh = (CStringHashEntry**)calloc(buckets, sizeof(CStringHashEntry*));
  if (!fresh) return;  // keep the old array: longer chains, nothing lost
  for (uint32_t i = 0; i < table->bucketCount; ++i) {
    CStringHashEntry* entry = table->buckets[i];
    while (entry) {
      CStringHashEntry* next = entry->next;
      // Entries are relinked, not copied, so nothing can fail past this point. The bucket changes
      // with the count: hash 177670 moves from 70 of 100 to 94 of 151.
      CStringHashEntry** bucket = &fresh[table->hash(entry->key) % buckets];
      entry->next = *bucket;
      *bucket = entry;
      entry = next;
    }
  }
  free(table->buckets);
  table->buckets = fresh;
  table->bucketCount = buckets;
  table->load = (float)table->count / (float)buckets;
}
