// The declaration records of the script classes (their addresses are the
// classes' type tags), the value-type classes, and the instance pushes of
// the server records that scripts receive.
#ifndef SCRIPT_CLASSES_H
#define SCRIPT_CLASSES_H

#include "script/binding.h"

class CPlayerPool;
class CVehiclePool;
class CPickupPool;
class CObjectPool;
class CCheckpointPool;
class CSpherePool;
class CSpawnClass;
class CScriptTimer;
class CScriptSocket;
struct Vector3;

// The 15 script classes, in registration order. A class whose members are
// not built yet declares only `_typeof` (script/classes_placeholder.cpp).
extern const SQClassDecl g_VectorClass;
extern const SQClassDecl g_PlayerClass;
extern const SQClassDecl g_VehicleClass;
extern const SQClassDecl g_ObjectClass;
extern const SQClassDecl g_PickupClass;
extern const SQClassDecl g_CheckpointClass;
extern const SQClassDecl g_SphereClass;
extern const SQClassDecl g_SpawnClassClass;
extern const SQClassDecl g_BlipClass;
extern const SQClassDecl g_SoundClass;
extern const SQClassDecl g_TimerClass;
extern const SQClassDecl g_SocketClass;
extern const SQClassDecl g_XmlDocumentClass;
extern const SQClassDecl g_XmlElementClass;
extern const SQClassDecl g_HashTableClass;

extern const SQValueClass g_Vector2DClass;
extern const SQValueClass g_VectorScreenClass;
extern const SQValueClass g_ColourClass;

// Pushes a Vector instance that takes ownership of the heap vector (freed
// when the instance is collected). False, the vector freed and nothing
// pushed, when the class cannot be instantiated.
bool Script_NewVectorInstance(HSQUIRRELVM v, Vector3* owned);
// The value of the Vector instance at idx; false for anything else.
bool Script_GetVector(HSQUIRRELVM v, SQInteger idx, Vector3* out);

// Instance pushes of server records; false with nothing pushed when the
// class cannot be instantiated.
bool Script_NewPlayerInstance(HSQUIRRELVM v, CPlayerPool* player);
bool Script_NewVehicleInstance(HSQUIRRELVM v, CVehiclePool* vehicle);
bool Script_NewPickupInstance(HSQUIRRELVM v, CPickupPool* pickup);
bool Script_NewObjectInstance(HSQUIRRELVM v, CObjectPool* object);
bool Script_NewCheckpointInstance(HSQUIRRELVM v, CCheckpointPool* checkpoint);
bool Script_NewSphereInstance(HSQUIRRELVM v, CSpherePool* sphere);
bool Script_NewSpawnClassInstance(HSQUIRRELVM v, CSpawnClass* spawnClass);
bool Script_NewTimerInstance(HSQUIRRELVM v, CScriptTimer* timer);
bool Script_NewSocketInstance(HSQUIRRELVM v, CScriptSocket* socket);

#endif
