// Placeholder until the script classes of the world, timers, sockets, XML
// and hash tables are built: each class is declared with its `_typeof` only,
// so its type tag exists and the server's records can be pushed as its
// instances (wrapping the record's pointer).
#include "script/classes.h"

namespace {

// The 1 counts only this, and the null mask means no type check. The closing row with a null name
// ends the table; without it a reader of the table would run past the array.
const SQClassMember kPlayerMembers[] = {{"_typeof", Bind_TypeOf, 1, nullptr}, {nullptr, nullptr, 0, nullptr}};
const SQClassMember kVehicleMembers[] = {{"_typeof", Bind_TypeOf, 1, nullptr}, {nullptr, nullptr, 0, nullptr}};
const SQClassMember kObjectMembers[] = {{"_typeof", Bind_TypeOf, 1, nullptr}, {nullptr, nullptr, 0, nullptr}};
const SQClassMember kPickupMembers[] = {{"_typeof", Bind_TypeOf, 1, nullptr}, {nullptr, nullptr, 0, nullptr}};
const SQClassMember kCheckpointMembers[] = {{"_typeof", Bind_TypeOf, 1, nullptr}, {nullptr, nullptr, 0, nullptr}};
const SQClassMember kSphereMembers[] = {{"_typeof", Bind_TypeOf, 1, nullptr}, {nullptr, nullptr, 0, nullptr}};
const SQClassMember kSpawnClassMembers[] = {{"_typeof", Bind_TypeOf, 1, nullptr}, {nullptr, nullptr, 0, nullptr}};
const SQClassMember kBlipMembers[] = {{"_typeof", Bind_TypeOf, 1, nullptr}, {nullptr, nullptr, 0, nullptr}};
const SQClassMember kSoundMembers[] = {{"_typeof", Bind_TypeOf, 1, nullptr}, {nullptr, nullptr, 0, nullptr}};
const SQClassMember kTimerMembers[] = {{"_typeof", Bind_TypeOf, 1, nullptr}, {nullptr, nullptr, 0, nullptr}};
const SQClassMember kSocketMembers[] = {{"_typeof", Bind_TypeOf, 1, nullptr}, {nullptr, nullptr, 0, nullptr}};
const SQClassMember kXmlDocumentMembers[] = {{"_typeof", Bind_TypeOf, 1, nullptr}, {nullptr, nullptr, 0, nullptr}};
const SQClassMember kXmlElementMembers[] = {{"_typeof", Bind_TypeOf, 1, nullptr}, {nullptr, nullptr, 0, nullptr}};
const SQClassMember kHashTableMembers[] = {{"_typeof", Bind_TypeOf, 1, nullptr}, {nullptr, nullptr, 0, nullptr}};

}  // namespace

// The record's address, not its name or contents, identifies the class. Each class therefore needs
// a record of its own, even while the member tables are identical. The null base means that it
// derives from no other class.
const SQClassDecl g_PlayerClass = {"Player", nullptr, kPlayerMembers, nullptr};
const SQClassDecl g_VehicleClass = {"Vehicle", nullptr, kVehicleMembers, nullptr};
const SQClassDecl g_ObjectClass = {"Object", nullptr, kObjectMembers, nullptr};
const SQClassDecl g_PickupClass = {"Pickup", nullptr, kPickupMembers, nullptr};
const SQClassDecl g_CheckpointClass = {"Checkpoint", nullptr, kCheckpointMembers, nullptr};
const SQClassDecl g_SphereClass = {"Sphere", nullptr, kSphereMembers, nullptr};
const SQClassDecl g_SpawnClassClass = {"SpawnClass", nullptr, kSpawnClassMembers, nullptr};
// Blip, Sound, XmlDocument, XmlElement and HashTable have a type tag here but no push function
// below.
const SQClassDecl g_BlipClass = {"Blip", nullptr, kBlipMembers, nullptr};
const SQClassDecl g_SoundClass = {"Sound", nullptr, kSoundMembers, nullptr};
const SQClassDecl g_TimerClass = {"Timer", nullptr, kTimerMembers, nullptr};
const SQClassDecl g_SocketClass = {"Socket", nullptr, kSocketMembers, nullptr};
const SQClassDecl g_XmlDocumentClass = {"XmlDocument", nullptr, kXmlDocumentMembers, nullptr};
const SQClassDecl g_XmlElementClass = {"XmlElement", nullptr, kXmlElementMembers, nullptr};
const SQClassDecl g_HashTableClass = {"HashTable", nullptr, kHashTableMembers, nullptr};

// The null hook means that the instance only borrows the player: collecting it frees nothing, and
// the record's lifetime is settled outside the VM. Two pushes of one player give two separate
// instances wrapping the same pointer.
bool Script_NewPlayerInstance(HSQUIRRELVM v, CPlayerPool* player) {
  return Bind_PushInstance(v, &g_PlayerClass, player, nullptr);
}
// The pointer is stored as void*, so code that reads it back through Bind_GetInstance must cast to
// CVehiclePool*, the exact type pushed here, and not to a base class.
bool Script_NewVehicleInstance(HSQUIRRELVM v, CVehiclePool* vehicle) {
  return Bind_PushInstance(v, &g_VehicleClass, vehicle, nullptr);
}
// A null pickup is not refused here. If an instance is made from one, Bind_GetInstance later
// returns null for it, just as for an instance of the wrong class.
bool Script_NewPickupInstance(HSQUIRRELVM v, CPickupPool* pickup) {
  return Bind_PushInstance(v, &g_PickupClass, pickup, nullptr);
}
bool Script_NewObjectInstance(HSQUIRRELVM v, CObjectPool* object) {
  return Bind_PushInstance(v, &g_ObjectClass, object, nullptr);
}
// The tag must match the pointer's type: with another class's record here, a native would accept
// the instance and cast the checkpoint to the wrong type.
bool Script_NewCheckpointInstance(HSQUIRRELVM v, CCheckpointPool* checkpoint) {
  return Bind_PushInstance(v, &g_CheckpointClass, checkpoint, nullptr);
}
bool Script_NewSphereInstance(HSQUIRRELVM v, CSpherePool* sphere) {
  return Bind_PushInstance(v, &g_SphereClass, sphere, nullptr);
}
// Spawn classes are also pushed into events without a reference being held, unlike players or
// vehicles, so the record itself has to outlive the dispatch.
bool Script_NewSpawnClassInstance(HSQUIRRELVM v, CSpawnClass* spawnClass) {
  return Bind_PushInstance(v, &g_SpawnClassClass, spawnClass, nullptr);
}
// Borrowed like the world records: a script dropping its last reference to the instance does not
// delete the timer.
bool Script_NewTimerInstance(HSQUIRRELVM v, CScriptTimer* timer) {
  return Bind_PushInstance(v, &g_TimerClass, timer, nullptr);
}
// The same holds for the socket: with no release hook, collecting the instance neither closes nor
// frees it.
bool Script_NewSocketInstance(HSQUIRRELVM v, CScriptSocket* socket) {
  return Bind_PushInstance(v, &g_SocketClass, socket, nullptr);
}
