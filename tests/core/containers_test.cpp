// Bounded strings, the boolean parser, CList, CStringHashTable and CMutex.
#include <gtest/gtest.h>

#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "core/hash_table.h"
#include "core/list.h"
#include "core/mutex.h"
#include "core/util_string.h"

TEST(BoundedStrings, CopyKeepsSizeMinusOneCharacters) {
  char out[8];
  // The size counts the terminator, so 4 leaves room for three characters and 1 below for none. A
  // null source gives an empty string.
  Util_StrCopy(out, "abcdef", 4);
  EXPECT_STREQ(out, "abc");
  // Filled with x so that the empty result has to come from a terminator written by the call.
  memset(out, 'x', sizeof out);
  Util_StrCopy(out, "abcdef", 1);
  EXPECT_STREQ(out, "");
  Util_StrCopy(out, nullptr, sizeof out);
  EXPECT_STREQ(out, "");
  Util_StrCopy(out, "abcdefg", sizeof out);  // exactly fits
  EXPECT_STREQ(out, "abcdefg");
}

TEST(BoundedStrings, AppendKeepsSizeMinusTwoCharacters) {
  // The result is limited to size minus two characters, so with size 10 seven characters gain one
  // more and eight gain none. Nine are already over the limit and stay as they are instead of
  // being shortened.
  struct Case {
    const char* start;
    const char* tail;
    size_t size;
    const char* expected;
  } cases[] = {
      {"abcdefg", "xyz", 10, "abcdefgx"},
      {"abcdefgh", "xyz", 10, "abcdefgh"},
      {"abcdefghi", "xyz", 10, "abcdefghi"},
      {"", "xyz", 10, "xyz"},
      {"", "xyz", 2, ""},
      {"ab", "", 10, "ab"},
  };
  for (const Case& c : cases) {
    char out[16];
    strcpy(out, c.start);
    Util_StrAppend(out, c.tail, c.size);
    EXPECT_STREQ(out, c.expected) << c.start << " + " << c.tail << " in " << c.size;
  }
  char out[16] = "abc";
  // A null tail empties the destination; it does not leave it unchanged.
  Util_StrAppend(out, nullptr, sizeof out);
  EXPECT_STREQ(out, "");
}

TEST(BoundedStrings, EqualityIsExactAndCaseSensitive) {
  EXPECT_TRUE(Util_StrEqual("quit", "quit"));
  EXPECT_FALSE(Util_StrEqual("quit", "Quit"));
  EXPECT_FALSE(Util_StrEqual("quit", "quit "));
  EXPECT_FALSE(Util_StrEqual("", "a"));
  EXPECT_TRUE(Util_WStrEqual(L"abc", L"abc"));
  wchar_t wide[8] = L"abcdefg";
  // Seven characters already reach the limit of 9 - 2, so nothing is written, and the 8-element
  // array is not overrun although the size given is 9.
  Util_WStrAppend(wide, L"xyz", 9);
  EXPECT_TRUE(Util_WStrEqual(wide, L"abcdefg"));
  Util_WStrCopy(wide, L"abcdef", 4);
  EXPECT_TRUE(Util_WStrEqual(wide, L"abc"));
}

TEST(BoundedStrings, ParseBoolAcceptsTheConfigurationWords) {
  // The third member is the text after the call, since the parser lowers its argument in place.
  // "yellow" and "10" count as true although they merely begin like y and 1, while "On " fails
  // because of its trailing blank.
  struct Case {
    const char* text;
    bool expected;
    const char* lowered;
  } cases[] = {
      {"Yes", true, "yes"},  {"y", true, "y"},    {"ON", true, "on"},          {"TRUE", true, "true"},
      {"1", true, "1"},      {"10", true, "10"},  {"yellow", true, "yellow"},  {"off", false, "off"},
      {"0", false, "0"},     {"no", false, "no"}, {"enable", false, "enable"}, {"", false, ""},
      {"On ", false, "on "},
  };
  for (const Case& c : cases) {
    char text[16];
    strcpy(text, c.text);
    EXPECT_EQ(Util_ParseBool(text), c.expected) << c.text;
    EXPECT_STREQ(text, c.lowered);
  }
  EXPECT_FALSE(Util_ParseBool(nullptr));
}

TEST(List, RemoveTakesEveryNodeOfTheValue) {
  CList<int*> list;
  int a = 1, b = 2;
  list.PushBack(&a);
  list.PushBack(&b);
  list.PushBack(&a);
  // The list is now a, a, b, a: the value sits at the head, beside itself and at the tail, which
  // are the places where unlinking can go wrong.
  list.PushFront(&a);
  ASSERT_EQ(list.Count(), 4u);
  list.Remove(&a);
  ASSERT_EQ(list.Count(), 1u);
  // One node left means that head and tail must be the same node.
  EXPECT_EQ(list.Head(), list.Tail());
  EXPECT_EQ(list.Head()->value, &b);
  list.Remove(&b);
  EXPECT_EQ(list.Head(), nullptr);
  EXPECT_EQ(list.Tail(), nullptr);
}

TEST(List, MovesKeepHeadAndTailConsistent) {
  CList<intptr_t> list;
  for (intptr_t i = 1; i <= 4; ++i) list.PushBack(i);
  // Walks the list forwards by next and backwards by prev, putting each backward digit in front,
  // so both strings agree only if the two sets of links do.
  auto order = [&]() {
    std::string s;
    for (auto* n = list.Head(); n; n = n->next) s += char('0' + n->value);
    std::string back;
    for (auto* n = list.Tail(); n; n = n->prev) back.insert(back.begin(), char('0' + n->value));
    EXPECT_EQ(s, back) << "prev links disagree with next links";
    return s;
  };
  list.MoveToFront(list.Tail());
  EXPECT_EQ(order(), "4123");
  list.MoveToBack(list.Head());
  EXPECT_EQ(order(), "1234");
  list.MoveUp(list.Tail());
  EXPECT_EQ(order(), "1243");
  list.MoveDown(list.Head());
  EXPECT_EQ(order(), "2143");
  // Removes the 1 from the middle of 2143, so both neighbours have to be joined.
  list.RemoveNode(list.Head()->next);
  EXPECT_EQ(order(), "243");
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
}

TEST(StringHashTable, GrowsPastThreeQuartersAndKeepsEveryKey) {
  CStringHashTable* table = CStringHashTable::Create(0);
  ASSERT_NE(table, nullptr);
  // A size of 0 asks for the default of 100 buckets.
  EXPECT_EQ(table->bucketCount, 100u);
  // The values are plain integers cast to pointers, so the table must not follow them. The key
  // strings are temporaries that die with the statement, so it has to keep its own copies.
  for (intptr_t i = 1; i <= 75; ++i) CStringHashTable::Put(table, ("key" + std::to_string(i)).c_str(), (void*)i);
  EXPECT_EQ(table->bucketCount, 100u);
  // 75 entries are exactly three quarters of 100 and do not grow the table; the 76th does, to 100
  // x 3 / 2 + 1 = 151.
  CStringHashTable::Put(table, "key76", (void*)76);
  EXPECT_EQ(table->bucketCount, 151u);
  for (intptr_t i = 1; i <= 76; ++i)
    EXPECT_EQ(CStringHashTable::Get(table, ("key" + std::to_string(i)).c_str()), (void*)i) << i;
  // Three quarters of 151 is 113.25, so the 114th key grows the table again, to 151 x 3 / 2 + 1 =
  // 227 in whole numbers.
  for (intptr_t i = 77; i <= 114; ++i) CStringHashTable::Put(table, ("key" + std::to_string(i)).c_str(), (void*)i);
  EXPECT_EQ(table->bucketCount, 227u);
  EXPECT_EQ(table->count, 114u);
  CStringHashTable::Destroy(table);
}

TEST(StringHashTable, PutReplacesRemoveReturnsAndClearEmpties) {
  CStringHashTable* table = CStringHashTable::Create(7);
  int first = 1, second = 2;
  EXPECT_EQ(CStringHashTable::Put(table, "Nick", &first), nullptr);
  // Replacing hands back the old value and leaves the count at 1.
  EXPECT_EQ(CStringHashTable::Put(table, "Nick", &second), &first);
  EXPECT_EQ(table->count, 1u);
  EXPECT_EQ(CStringHashTable::Get(table, "nick"), nullptr) << "keys are case-sensitive";
  EXPECT_EQ(CStringHashTable::Remove(table, "Nick"), &second);
  EXPECT_EQ(CStringHashTable::Remove(table, "Nick"), nullptr);
  EXPECT_EQ(table->count, 0u);
  CStringHashTable::Put(table, "a", &first);
  CStringHashTable::Put(table, "b", &second);
  CStringHashTable::Clear(table);
  EXPECT_EQ(table->count, 0u);
  EXPECT_EQ(CStringHashTable::Get(table, "a"), nullptr);
  // Clear drops the entries but keeps the buckets.
  EXPECT_EQ(table->bucketCount, 7u);
  CStringHashTable::Destroy(table);
}

TEST(StringHashTable, HashTakesBytesAsSigned) {
  // The hash starts at 5381 and for each byte multiplies by 33 and adds it. Byte 0xff counts as
  // -1, not 255, so the result must not depend on whether char is signed.
  EXPECT_EQ(CStringHashTable::Hash(""), 5381u);
  EXPECT_EQ(CStringHashTable::Hash("a"), 5381u * 33u + 97u);
  EXPECT_EQ(CStringHashTable::Hash("\xff"), 5381u * 33u - 1u);
}

namespace {
int g_destroyed = 0;
void CountDestroyed(void*) { ++g_destroyed; }
}  // namespace

TEST(StringHashTable, ValueDestructorOwnsValues) {
  CStringHashTable* table = CStringHashTable::Create(0);
  // With a destructor set, Put and Remove destroy the old value and return null, since the pointer
  // would no longer be valid. The callback here just counts, as v lives on the stack.
  table->destroyValue = CountDestroyed;
  int v = 0;
  CStringHashTable::Put(table, "a", &v);
  EXPECT_EQ(CStringHashTable::Put(table, "a", &v), nullptr);
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_EQ(CStringHashTable::Remove(table, "a"), nullptr);
  EXPECT_EQ(g_destroyed, 2);
  CStringHashTable::Put(table, "b", &v);
  // Destroy has to pass on the value still stored under "b", which brings the count to 3.
  CStringHashTable::Destroy(table);
  EXPECT_EQ(g_destroyed, 3);
}

// The scheduler state of a thread of this process ('S' while it sleeps,
// blocked in the lock), or 0 when it cannot be read.
static char ThreadState(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The thread name stands in parentheses and may itself hold blanks or a closing one, so the
  // search is for the last. The state letter follows after one blank.
  size_t end = text.rfind(')');
  return end != std::string::npos && end + 2 < text.size() ? text[end + 2] : 0;
}

TEST(Mutex, IsRecursiveAndExcludesOtherThreads) {
  CMutex mutex;
  mutex.Lock();
  mutex.Lock();  // the owner may lock again
  std::atomic<pid_t> otherTid{0};
  std::atomic<bool> entered{false};
  std::thread other([&]() {
    // Published before the lock is tried, because the main thread needs the id to see this thread
    // fall asleep.
    otherTid = (pid_t)syscall(SYS_gettid);
    CMutexLock lock(mutex);
    entered = true;
  });
  // Until the other thread is asleep in Lock (or, were the lock broken, has
  // got through it).
  while (otherTid == 0) std::this_thread::yield();
  while (!entered && ThreadState(otherTid) != 'S') std::this_thread::yield();
  EXPECT_FALSE(entered) << "another thread got the lock while its owner held it";
  // The owner locked twice, so this lowers the depth from 2 to 1 and the other thread must stay
  // asleep.
  mutex.Unlock();
  EXPECT_FALSE(entered) << "one unlock of two released the lock";
  EXPECT_EQ(ThreadState(otherTid), 'S');
  // The second unlock frees the mutex. Joining before it would never return, as the other thread
  // would still be waiting.
  mutex.Unlock();
  other.join();
  EXPECT_TRUE(entered);
}
