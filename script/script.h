// CScript: one loaded server script with its own virtual machine, the list of
// scripts in load order (the order events reach them), the server's calls
// into a script function (frames, typed pushes, typed results) and the
// script's print and error output.
#ifndef SCRIPT_SCRIPT_H
#define SCRIPT_SCRIPT_H

#include <stdint.h>

#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/list.h"
#include "squirrel.h"

class IRefCounter;
class CPlayerPool;
class CVehiclePool;
class CPickupPool;
class CObjectPool;
class CCheckpointPool;
class CSpherePool;
class CSpawnClass;
class CScriptTimer;
class CScriptSocket;
class CModuleList;
class CRemoteFuncs;
class CScriptEntities;
struct Vector3;

// Value kinds of event arguments and call results.
enum : uint32_t {
  SCRIPTARG_STRING = 0,
  SCRIPTARG_INTEGER = 1,
  SCRIPTARG_FLOAT = 2,
  SCRIPTARG_BOOL = 3,
  SCRIPTARG_POINTER = 4,
  SCRIPTARG_PLAYER = 5,
  SCRIPTARG_VEHICLE = 6,
  SCRIPTARG_PICKUP = 7,
  SCRIPTARG_CHECKPOINT = 9,
  SCRIPTARG_SPHERE = 10,
  SCRIPTARG_SPAWNCLASS = 11,
  SCRIPTARG_VECTOR = 12,
  SCRIPTARG_SOCKET = 13,
  SCRIPTARG_TIMER = 14,
  SCRIPTARG_NULL = 15,
};

// A typed call result: kind, then a string of at most 255 characters or a
// value in the cell's first bytes.
struct CScriptValue {
  uint32_t m_uiKind = SCRIPTARG_NULL;
  union {
    char m_szString[256];
    int32_t m_iInteger;
    float m_fFloat;
    uint8_t m_bBool;
    void* m_pPointer;
  };
  CScriptValue() : m_szString{} {}
};

// One opened call: the stack top to restore, the values pushed (this
// included) and the entities whose reference the call holds until it ends.
// Frames are kept for reuse once their call ends, so a call allocates nothing.
struct CScriptCallFrame {
  int32_t m_iSavedTop = 0;
  uint32_t m_uiPushed = 0;
  std::vector<IRefCounter*> m_Grabbed;
};

class CScript {
 public:
  // Opens the VM, registers the API, runs the file, then registers the
  // standard libraries (so a file's top level cannot use them).
  explicit CScript(const char* path);
  // onScriptUnload, the VM closed, owned entities destroyed, modules unloaded.
  ~CScript();
  CScript(const CScript&) = delete;
  CScript& operator=(const CScript&) = delete;

  const char* GetName() const { return m_szName; }
  HSQUIRRELVM GetVM() const { return m_pVM; }
  CModuleList* GetModules() const { return m_pModules; }
  CScriptEntities* GetEntities() const { return m_pEntities; }
  CRemoteFuncs* GetRemoteFuncs() const { return m_pRemoteFuncs; }

  // Prepares a call of the root-table function of that name. Every
  // BeginCall is followed on the same thread by exactly one Call, CallBool
  // or CallWithResult; the pair holds the script lock, so no other thread
  // enters the VM in between. A missing function opens no frame: the pushes
  // then do nothing and the call performs nothing.
  void BeginCall(const char* function);
  void PushInteger(int32_t value);
  void PushFloat(float value);
  void PushBool(bool value);
  // An empty text is pushed as null.
  void PushString(const char* text);
  void PushPointer(void* pointer);
  void PushNull();
  // Entity instances; every entity that has a reference count is held by
  // the call until it ends.
  void PushPlayer(CPlayerPool* player);
  void PushVehicle(CVehiclePool* vehicle);
  void PushPickup(CPickupPool* pickup);
  void PushObject(CObjectPool* object);
  void PushCheckpoint(CCheckpointPool* checkpoint);
  void PushSphere(CSpherePool* sphere);
  void PushSpawnClass(CSpawnClass* spawnClass);
  // A Vector instance owning a copy of the vector.
  void PushVector(const Vector3& vector);
  void PushTimer(CScriptTimer* timer);
  void PushSocket(CScriptSocket* socket);

  // Performs the prepared call; errors go to the script's error handler and
  // the call still ends normally.
  bool Call();
  // False only when the function returned the integer 0.
  bool CallBool();
  CScriptValue CallWithResult();

  // Unloading: a script that is running or being walked over by a dispatch
  // is only marked, and destroyed at the next safe point.
  bool IsUnloadPending() const { return m_bUnloadPending; }
  bool IsBusy() const { return m_uiOpenFrames > 0; }

 private:
  friend bool Script_Unload(CScript* script);
  friend void Script_CollectUnloaded();

  CScriptCallFrame* Current();
  void AddGrab(IRefCounter* entity);
  // After an instance push: null in its place when it failed; the entity
  // held by the call when given.
  void EndEntityPush(bool pushed, IRefCounter* held);
  // Ends the call of frame index (or, with -1, only restores the current
  // frame) and releases the lock taken by BeginCall.
  void EndCall(int index);
  // The name as a string held by the VM, made on first use; false when the
  // script already holds as many names as it may.
  bool HeldName(const char* function, HSQOBJECT* key);
  void ReleaseNames();

  char m_szName[128];
  HSQUIRRELVM m_pVM = nullptr;
  CRemoteFuncs* m_pRemoteFuncs = nullptr;
  CScriptEntities* m_pEntities = nullptr;
  CModuleList* m_pModules = nullptr;
  // The first m_uiOpenFrames are open calls; the rest wait for reuse.
  std::vector<CScriptCallFrame> m_Frames;
  uint32_t m_uiOpenFrames = 0;
  // Function names called in this script (events, timers, callbacks), each a
  // string the VM holds a reference on; the views point into those strings.
  std::unordered_map<std::string_view, HSQOBJECT> m_HeldNames;
  // Index of the frame pushes go to, or -1.
  int m_iCurrentFrame = -1;
  // BeginCalls whose call has not ended yet (each holds the lock once).
  int m_iOpenBegins = 0;
  bool m_bUnloadPending = false;
  bool m_bDestroying = false;
};

// The script lock: recursive, held for every entry into a script VM from any
// thread (events, calls, loading, unloading, module pulses).
class CMutex;
CMutex& Script_GetLock();
// Holds of the script lock that events, calls and list walks take and give
// back in pairs: only a thread's first hold takes the mutex, the others only
// count (events and calls nest deeply, and a recursive take costs far more).
void Script_EnterLock();
void Script_LeaveLock();

// The process's scripts in load order.
CList<CScript*>& Script_GetList();
// Creates and lists a script; null when memory runs out. A script whose VM
// failed to open is still listed (and inert).
CScript* Script_Create(const char* path);
CScript* Script_FindByVM(HSQUIRRELVM vm);
// Exact, case-sensitive match of the script's path.
CScript* Script_FindByName(const char* name);
// Removes and destroys the script (deferred while it runs or a dispatch walks
// the list). False for null.
bool Script_Unload(CScript* script);
// Destroys the scripts whose unloading was deferred, when that is safe.
void Script_CollectUnloaded();
// Walks over the script list (dispatches, pulses) count themselves here, so
// that no script leaves the list under them.
void Script_BeginListWalk();
void Script_EndListWalk();

// The VM's print and error-print functions.
void Script_Print(HSQUIRRELVM vm, const SQChar* format, ...);
void Script_ErrorPrint(HSQUIRRELVM vm, const SQChar* format, ...);

#endif
