// Scripts and their virtual machines: construction in the VM's set-up order,
// the call frames of the server's calls into a script, typed results, the
// print functions, and unloading. A script that is still running (or that a
// dispatch is walking over) when it is unloaded is only marked; it is
// destroyed at the next safe point, so no VM closes under its own call.
#include "script/script.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "core/log.h"
#include "core/mutex.h"
#include "core/util_string.h"
#include "core/vector.h"
#include "script/api.h"
#include "script/classes.h"
#include "script/modules.h"
#include "script/owned_entities.h"
#include "sqstdaux.h"
#include "sqstdio.h"
#include "world/checkpoint.h"
#include "world/object.h"
#include "world/pickup.h"
#include "world/player.h"
#include "world/sphere.h"
#include "world/vehicle.h"

namespace {

// Room a call needs above the stack top: the callee, this, 32 arguments and
// the temporaries of an instance push.
constexpr SQInteger CALL_STACK_RESERVE = 48;
// Function names a script keeps as held strings; names beyond these (a
// script can make up callback names without end) are made anew per call.
constexpr size_t MAX_HELD_NAMES = 256;

int g_iListWalks = 0;
bool g_bCollecting = false;
// Scripts marked for unloading and not destroyed yet.
int g_iPendingUnloads = 0;

// A script may hand back an instance it kept from an earlier call: the
// record it wraps counts only while its pool still holds it (compared by
// address, never dereferenced).
bool IsLiveRecord(uint32_t kind, void* pointer) {
  if (kind == SCRIPTARG_PLAYER) {
    for (uint32_t slot = 0; slot < MAX_PLAYERS; ++slot)
      if (Pool_GetPlayer(slot) == pointer) return true;
    return false;
  }
  if (kind == SCRIPTARG_VEHICLE) {
    for (uint32_t id = 0; id < MAX_VEHICLES; ++id)
      if (Pool_GetVehicle(id) == pointer) return true;
    return false;
  }
  return true;
}

}  // namespace

// The lock and the list are never destroyed: the shutdown that unloads the
// scripts runs at process exit, after static destructors would have run.
CMutex& Script_GetLock() {
  static CMutex* lock = new CMutex();
  return *lock;
}

namespace {
thread_local int t_iLockHolds = 0;
}  // namespace

void Script_EnterLock() {
  if (t_iLockHolds++ == 0) Script_GetLock().Lock();
}

void Script_LeaveLock() {
  if (t_iLockHolds > 0 && --t_iLockHolds == 0) Script_GetLock().Unlock();
}

CList<CScript*>& Script_GetList() {
  static CList<CScript*>* scripts = new CList<CScript*>();
  return *scripts;
}

CScript::CScript(const char* path) {
  Util_StrCopy(m_szName, path, sizeof m_szName);
  m_pVM = sq_open(1024);
  if (!m_pVM) return;
  Script_RegisterFunctions(m_pVM);
  sq_notifyallexceptions(m_pVM, SQTrue);
  sq_setprintfunc(m_pVM, Script_Print, Script_ErrorPrint);
  sqstd_seterrorhandlers(m_pVM);
  m_pModules = new (std::nothrow) CModuleList();
  sq_setforeignptr(m_pVM, this);
  // The root table stays on the stack as the file's this, and as the target
  // of the libraries registered after the file has run.
  sq_pushroottable(m_pVM);
  sqstd_dofile(m_pVM, m_szName, SQFalse, SQTrue);
  Script_RegisterStandardLibraries(m_pVM);
}

CScript::~CScript() {
  m_bDestroying = true;
  if (m_pVM) {
    BeginCall("onScriptUnload");
    Call();
    ReleaseNames();
    sq_settop(m_pVM, 0);
    sq_close(m_pVM);
    m_pVM = nullptr;
  }
  Script_DestroyAllOwned(this);
  // The VM is closed already: a module's SQUnload cannot reach it.
  delete m_pModules;
  m_pModules = nullptr;
  for (CScriptCallFrame& frame : m_Frames)
    for (IRefCounter* entity : frame.m_Grabbed) entity->Drop();
  m_Frames.clear();
  m_uiOpenFrames = 0;
}

bool CScript::HeldName(const char* function, HSQOBJECT* key) {
  std::string_view name(function);
  auto found = m_HeldNames.find(name);
  if (found != m_HeldNames.end()) {
    *key = found->second;
    return true;
  }
  if (m_HeldNames.size() >= MAX_HELD_NAMES) return false;
  sq_pushstring(m_pVM, function, -1);
  sq_getstackobj(m_pVM, -1, key);
  sq_addref(m_pVM, key);
  sq_pop(m_pVM, 1);
  m_HeldNames.emplace(std::string_view(sq_objtostring(key), name.size()), *key);
  return true;
}

void CScript::ReleaseNames() {
  for (auto& held : m_HeldNames) sq_release(m_pVM, &held.second);
  m_HeldNames.clear();
}

CScriptCallFrame* CScript::Current() {
  if (!m_pVM || m_iCurrentFrame < 0) return nullptr;
  return &m_Frames[(size_t)m_iCurrentFrame];
}

void CScript::BeginCall(const char* function) {
  Script_EnterLock();
  ++m_iOpenBegins;
  m_iCurrentFrame = -1;
  if (!m_pVM || !function || (m_bUnloadPending && !m_bDestroying)) return;
  if (SQ_FAILED(sq_reservestack(m_pVM, CALL_STACK_RESERVE))) return;
  SQInteger top = sq_gettop(m_pVM);
  // The table looked in (and the name, when it is not held) stay below the
  // function until the call ends and the top is restored.
  sq_pushroottable(m_pVM);
  HSQOBJECT key;
  bool held = HeldName(function, &key);
  if (!held) {
    sq_pushstring(m_pVM, function, -1);
    sq_getstackobj(m_pVM, -1, &key);
  }
  // Looked up anew on every call, so a handler defined or replaced at any
  // moment is the one called. Raw: a missing function raises no error and
  // asks no delegate.
  if (!sq_rawgetbyhandle(m_pVM, held ? -1 : -2, &key)) {
    sq_settop(m_pVM, top);
    return;
  }
  sq_pushroottable(m_pVM);
  if (m_uiOpenFrames == m_Frames.size()) m_Frames.emplace_back();
  CScriptCallFrame& frame = m_Frames[m_uiOpenFrames];
  frame.m_iSavedTop = top;
  frame.m_uiPushed = 1;
  m_iCurrentFrame = (int)m_uiOpenFrames++;
}

void CScript::PushInteger(int32_t value) {
  if (CScriptCallFrame* frame = Current()) {
    sq_pushinteger(m_pVM, value);
    ++frame->m_uiPushed;
  }
}

void CScript::PushFloat(float value) {
  if (CScriptCallFrame* frame = Current()) {
    sq_pushfloat(m_pVM, value);
    ++frame->m_uiPushed;
  }
}

void CScript::PushBool(bool value) {
  if (CScriptCallFrame* frame = Current()) {
    sq_pushbool(m_pVM, value ? SQTrue : SQFalse);
    ++frame->m_uiPushed;
  }
}

void CScript::PushString(const char* text) {
  if (CScriptCallFrame* frame = Current()) {
    if (text && text[0])
      sq_pushstring(m_pVM, text, -1);
    else
      sq_pushnull(m_pVM);
    ++frame->m_uiPushed;
  }
}

void CScript::PushPointer(void* pointer) {
  if (CScriptCallFrame* frame = Current()) {
    sq_pushuserpointer(m_pVM, pointer);
    ++frame->m_uiPushed;
  }
}

void CScript::PushNull() {
  if (CScriptCallFrame* frame = Current()) {
    sq_pushnull(m_pVM);
    ++frame->m_uiPushed;
  }
}

void CScript::AddGrab(IRefCounter* entity) {
  if (CScriptCallFrame* frame = Current()) {
    entity->Grab();
    frame->m_Grabbed.push_back(entity);
  }
}

// A failed instance push (the class cannot be instantiated) still pushes a
// value, so the arguments after it keep their places.
void CScript::EndEntityPush(bool pushed, IRefCounter* held) {
  CScriptCallFrame* frame = Current();
  if (!pushed)
    sq_pushnull(m_pVM);
  else if (held)
    AddGrab(held);
  ++frame->m_uiPushed;
}

#define SCRIPT_PUSH_ENTITY(Method, Type, NewInstance, Held)   \
  void CScript::Method(Type* entity) {                        \
    if (!Current()) return;                                   \
    EndEntityPush(entity&& NewInstance(m_pVM, entity), Held); \
  }
SCRIPT_PUSH_ENTITY(PushPlayer, CPlayerPool, Script_NewPlayerInstance, entity)
SCRIPT_PUSH_ENTITY(PushVehicle, CVehiclePool, Script_NewVehicleInstance, entity)
SCRIPT_PUSH_ENTITY(PushPickup, CPickupPool, Script_NewPickupInstance, entity)
SCRIPT_PUSH_ENTITY(PushObject, CObjectPool, Script_NewObjectInstance, entity)
SCRIPT_PUSH_ENTITY(PushCheckpoint, CCheckpointPool, Script_NewCheckpointInstance, entity)
SCRIPT_PUSH_ENTITY(PushSphere, CSpherePool, Script_NewSphereInstance, entity)
SCRIPT_PUSH_ENTITY(PushSpawnClass, CSpawnClass, Script_NewSpawnClassInstance, nullptr)
SCRIPT_PUSH_ENTITY(PushTimer, CScriptTimer, Script_NewTimerInstance, nullptr)
SCRIPT_PUSH_ENTITY(PushSocket, CScriptSocket, Script_NewSocketInstance, nullptr)
#undef SCRIPT_PUSH_ENTITY

void CScript::PushVector(const Vector3& vector) {
  CScriptCallFrame* frame = Current();
  if (!frame) return;
  Vector3* owned = new (std::nothrow) Vector3(vector);
  if (!owned || !Script_NewVectorInstance(m_pVM, owned)) sq_pushnull(m_pVM);
  ++frame->m_uiPushed;
}

void CScript::EndCall(int index) {
  if (index >= 0 && m_pVM && (uint32_t)index < m_uiOpenFrames) {
    // Nested calls end before the one that opened them, so this is the last
    // open frame; should it not be, it is moved there.
    if ((uint32_t)index + 1 != m_uiOpenFrames) {
      std::rotate(m_Frames.begin() + index, m_Frames.begin() + index + 1, m_Frames.begin() + m_uiOpenFrames);
      index = (int)m_uiOpenFrames - 1;
    }
    sq_settop(m_pVM, m_Frames[(size_t)index].m_iSavedTop);
    // A drop may free the entity, and its removal may call into this script:
    // the frame stays open until its drops are done, so such a call takes a
    // frame of its own (reached by index, as that may move the frames).
    m_iCurrentFrame = -1;
    for (size_t i = 0; i < m_Frames[(size_t)index].m_Grabbed.size(); ++i) m_Frames[(size_t)index].m_Grabbed[i]->Drop();
    m_Frames[(size_t)index].m_Grabbed.clear();
    --m_uiOpenFrames;
  }
  m_iCurrentFrame = (int)m_uiOpenFrames - 1;
  if (m_iOpenBegins > 0) {
    --m_iOpenBegins;
    Script_LeaveLock();
  }
}

bool CScript::Call() {
  int index = Current() ? m_iCurrentFrame : -1;
  if (index >= 0) sq_call(m_pVM, (SQInteger)m_Frames[(size_t)index].m_uiPushed, SQFalse, SQFalse);
  EndCall(index);
  return true;
}

bool CScript::CallBool() {
  int index = Current() ? m_iCurrentFrame : -1;
  bool result = true;
  if (index >= 0 && SQ_SUCCEEDED(sq_call(m_pVM, (SQInteger)m_Frames[(size_t)index].m_uiPushed, SQTrue, SQFalse)) &&
      sq_gettype(m_pVM, -1) == OT_INTEGER) {
    SQInteger value = 1;
    sq_getinteger(m_pVM, -1, &value);
    result = value != 0;
  }
  EndCall(index);
  return result;
}

CScriptValue CScript::CallWithResult() {
  int index = Current() ? m_iCurrentFrame : -1;
  CScriptValue result;
  if (index >= 0 && SQ_SUCCEEDED(sq_call(m_pVM, (SQInteger)m_Frames[(size_t)index].m_uiPushed, SQTrue, SQFalse))) {
    HSQUIRRELVM v = m_pVM;
    switch (sq_gettype(v, -1)) {
      case OT_USERPOINTER:
        result.m_uiKind = SCRIPTARG_POINTER;
        sq_getuserpointer(v, -1, &result.m_pPointer);
        break;
      case OT_BOOL: {
        SQBool value = SQFalse;
        sq_getbool(v, -1, &value);
        result.m_uiKind = SCRIPTARG_BOOL;
        result.m_bBool = value ? 1 : 0;
        break;
      }
      case OT_INTEGER:
        result.m_uiKind = SCRIPTARG_INTEGER;
        result.m_iInteger = Bind_GetInteger(v, sq_gettop(v));
        break;
      case OT_FLOAT:
        result.m_uiKind = SCRIPTARG_FLOAT;
        result.m_fFloat = Bind_GetFloat(v, sq_gettop(v));
        break;
      case OT_STRING:
        result.m_uiKind = SCRIPTARG_STRING;
        Util_StrCopy(result.m_szString, Bind_GetString(v, sq_gettop(v)), sizeof result.m_szString);
        break;
      case OT_INSTANCE: {
        static const struct {
          const SQClassDecl* decl;
          uint32_t kind;
        } kInstanceKinds[] = {{&g_PlayerClass, SCRIPTARG_PLAYER},
                              {&g_VehicleClass, SCRIPTARG_VEHICLE},
                              {&g_SocketClass, SCRIPTARG_SOCKET},
                              {&g_TimerClass, SCRIPTARG_TIMER}};
        for (const auto& candidate : kInstanceKinds) {
          if (void* pointer = Bind_GetInstance(v, -1, candidate.decl)) {
            if (IsLiveRecord(candidate.kind, pointer)) {
              result.m_uiKind = candidate.kind;
              result.m_pPointer = pointer;
            }
            break;
          }
        }
        break;
      }
      default: break;
    }
  }
  EndCall(index);
  return result;
}

CScript* Script_Create(const char* path) {
  CMutexLock lock(Script_GetLock());
  CScript* script = new (std::nothrow) CScript(path);
  if (!script) return nullptr;
  if (!Script_GetList().PushBack(script)) {
    delete script;
    return nullptr;
  }
  return script;
}

CScript* Script_FindByVM(HSQUIRRELVM vm) {
  if (!vm) return nullptr;
  for (auto* node = Script_GetList().Head(); node; node = node->next)
    if (node->value && node->value->GetVM() == vm) return node->value;
  return nullptr;
}

CScript* Script_FindByName(const char* name) {
  if (!name) return nullptr;
  for (auto* node = Script_GetList().Head(); node; node = node->next) {
    CScript* script = node->value;
    if (script && !script->IsUnloadPending() && Util_StrEqual(script->GetName(), name)) return script;
  }
  return nullptr;
}

namespace {

void DestroyListed(CScript* script) {
  delete script;
  Script_GetList().Remove(script);
}

}  // namespace

bool Script_Unload(CScript* script) {
  if (!script) return false;
  CMutexLock lock(Script_GetLock());
  if (script->m_bDestroying || script->m_bUnloadPending) return true;
  script->m_bUnloadPending = true;
  ++g_iPendingUnloads;
  if (g_iListWalks == 0 && !g_bCollecting && !script->IsBusy()) {
    script->m_bDestroying = true;
    --g_iPendingUnloads;
    DestroyListed(script);
  }
  return true;
}

void Script_CollectUnloaded() {
  CMutexLock lock(Script_GetLock());
  if (g_iListWalks > 0 || g_bCollecting || g_iPendingUnloads == 0) return;
  g_bCollecting = true;
  // One at a time from the head: a destroyed script's onScriptUnload may
  // unload others.
  for (;;) {
    CScript* ready = nullptr;
    for (auto* node = Script_GetList().Head(); node && !ready; node = node->next) {
      CScript* script = node->value;
      if (script && script->m_bUnloadPending && !script->m_bDestroying && !script->IsBusy()) ready = script;
    }
    if (!ready) break;
    ready->m_bDestroying = true;
    --g_iPendingUnloads;
    DestroyListed(ready);
  }
  g_bCollecting = false;
}

void Script_BeginListWalk() {
  Script_EnterLock();
  ++g_iListWalks;
}

void Script_EndListWalk() {
  if (g_iListWalks > 0) --g_iListWalks;
  // Read under the lock; the collection takes it again only with work to do.
  if (g_iListWalks == 0 && g_iPendingUnloads > 0) Script_CollectUnloaded();
  Script_LeaveLock();
}

void Script_Print(HSQUIRRELVM, const SQChar* format, ...) {
  char text[255];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Log_PrintText("SCRIPT", 6, text);
  Log_WriteScriptLog("%s", 5, text);
}

void Script_ErrorPrint(HSQUIRRELVM, const SQChar* format, ...) {
  char text[255];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // The terminal gets no control sequence from a script's text: every
  // control character but newline and tab is replaced.
  char shown[sizeof text];
  memcpy(shown, text, sizeof text);
  for (char* c = shown; *c; ++c) {
    unsigned char byte = (unsigned char)*c;
    if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F) *c = '?';
  }
  Log_PrintPlain(shown);
  Log_WriteScriptLog("%s", 5, text);
}
