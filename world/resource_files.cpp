// The client script, sound, sprite and custom colour tables and the probe of
// a file record. Names come from Script.xml, so a file name (and a client
// script's package folder) must be one path component or nothing is opened.
#include "world/resource_files.h"

#include <stdio.h>

#include "core/text_safety.h"
#include "core/util_string.h"
#include "SuperFastHash.h"
#include "world/pool_create.h"
#include "world/pools.h"

// Keeps four slot tables of plain records and learns whether the files named by the first three
// can be opened. A record is created in a slot first; its folder and name arrive through setters,
// and the probe runs once both are non-empty, storing the exists flag and checksum in the record.
// The finders and counters read those stored values and do not touch the disk. Removal deletes a
// record at once, so a pointer obtained earlier is dead after any delete that hits its slot.
CSlotTable<CClientScript, MAX_CLIENT_SCRIPTS> g_ClientScripts;
CSlotTable<CSound, MAX_SOUNDS> g_Sounds;
CSlotTable<CSprite, MAX_SPRITES> g_Sprites;
CSlotTable<CCustomColour, MAX_CUSTOM_COLOURS> g_CustomColours;

namespace {

// exists := the file opens; checksum only when it does.
void ProbeFile(const char* path, uint8_t* exists, uint32_t* checksum) {
  // Opened only to test that it can be read; it is closed again before the hash, which works from
  // the path.
  FILE* file = fopen(path, "rb");
  if (!file) {
    *exists = 0;
    // The checksum keeps its previous value here, so it means something only while exists is 1.
    return;
  }
  fclose(file);
  *exists = 1;
  *checksum = SuperFastHashFile(path);
}

// The name callable picks the field to compare, so one search serves client scripts, sounds and
// sprites. A null text finds nothing.
template <typename T, uint32_t Limit, typename Name>
T* FindByName(const CSlotTable<T, Limit>& table, const char* text, Name name) {
  T* found = nullptr;
  if (!text) return nullptr;
  table.ForEach([&](T* record) {
    // ForEach cannot stop early; testing found first keeps the lowest slot's match when several
    // records share a name.
    if (!found && Util_StrEqual(name(record), text)) found = record;
  });
  return found;
}

// Counts by the result of the last probe, so a file that has appeared or vanished since then is
// not noticed.
template <typename T, uint32_t Limit>
uint32_t CountExisting(const CSlotTable<T, Limit>& table) {
  uint32_t count = 0;
  table.ForEach([&](T* record) { count += record->m_bExists ? 1 : 0; });
  return count;
}

}  // namespace

// A null name is stored as empty text. Nothing is probed yet, because the folder is still unknown.
CClientScript::CClientScript(uint16_t id, const char* fileName) : m_usId(id) {
  Util_StrCopy(m_szFileName, fileName ? fileName : "", sizeof m_szFileName);
}

void CClientScript::SetFolder(const char* folder) {
  Util_StrCopy(m_szFolder, folder ? folder : "", sizeof m_szFolder);
  // Without a file name there is nothing to probe, and the exists flag stays as it was.
  if (!m_szFileName[0]) return;
  // The check runs on the stored copies, the same text that goes into the path, so a name cut to
  // fit its field is judged as cut.
  if (!Text_IsSinglePathComponent(m_szFolder) || !Text_IsSinglePathComponent(m_szFileName)) {
    m_bExists = 0;
    return;
  }
  // The longest result is 10 + 31 + 1 + 31 = 73 characters, so the path is not truncated.
  char path[384];
  snprintf(path, sizeof path, "./Scripts/%s/%s", m_szFolder, m_szFileName);
  ProbeFile(path, &m_bExists, &m_uiChecksum);
}

// Folder and name may be set in either order: each setter stores its half and probes if the other
// half is non-empty. Setting one again later probes anew.
void CMediaFile::SetFolder(const char* folder) {
  Util_StrCopy(m_szFolder, folder ? folder : "", sizeof m_szFolder);
  if (m_szName[0]) Probe();
}

void CMediaFile::SetFile(const char* name) {
  Util_StrCopy(m_szName, name ? name : "", sizeof m_szName);
  if (m_szFolder[0]) Probe();
}

// Only the name must be a single component; the folder is a path prefix and is used as given.
void CMediaFile::Probe() {
  if (!Text_IsSinglePathComponent(m_szName)) {
    m_bExists = 0;
    return;
  }
  // At most 255 + 1 + 63 = 319 characters, which fits.
  char path[384];
  snprintf(path, sizeof path, "%s/%s", m_szFolder, m_szName);
  ProbeFile(path, &m_bExists, &m_uiChecksum);
}

// With all 250 slots live the free-slot search yields 250, which the create step rejects as past
// the limit, so the answer is null.
CClientScript* Pool_NewClientScript(const char* fileName) { return Pool_CreateInFreeSlot(g_ClientScripts, fileName); }
CClientScript* Pool_NewClientScriptAt(uint16_t id, const char* fileName) {
  return Pool_CreateInSlot(g_ClientScripts, id, fileName);
}
CClientScript* Pool_GetClientScript(uint32_t id) { return g_ClientScripts.Get(id); }
uint32_t Pool_FindFreeClientScriptSlot() { return g_ClientScripts.FindFree(); }
CClientScript* Pool_FindClientScript(const char* fileName) {
  return FindByName(g_ClientScripts, fileName, [](CClientScript* record) { return record->m_szFileName; });
}
// The id is read from the record itself, so the pointer must still refer to a live record; null
// answers false.
bool Pool_DeleteClientScript(CClientScript* clientScript) {
  return clientScript && g_ClientScripts.Remove(clientScript->GetID(), clientScript);
}
bool Pool_DeleteClientScriptById(uint32_t id) { return g_ClientScripts.RemoveAt(id); }
// Removes one record per call, the lowest slot's match; an unknown name gives null and therefore
// false.
bool Pool_DeleteClientScriptByName(const char* fileName) {
  return Pool_DeleteClientScript(Pool_FindClientScript(fileName));
}
void Pool_DeleteAllClientScripts() { g_ClientScripts.Clear(); }

// A new sound has no folder or name and counts as unavailable until both are set and the probe
// succeeds.
CSound* Pool_NewSound() { return Pool_CreateInFreeSlot(g_Sounds); }
CSound* Pool_NewSoundAt(uint16_t id) { return Pool_CreateInSlot(g_Sounds, id); }
CSound* Pool_GetSound(uint32_t id) { return g_Sounds.Get(id); }
uint32_t Pool_FindFreeSoundSlot() { return g_Sounds.FindFree(); }
CSound* Pool_FindSound(const char* name) {
  return FindByName(g_Sounds, name, [](CSound* record) { return record->m_szName; });
}
bool Pool_DeleteSound(CSound* sound) { return sound && g_Sounds.Remove(sound->GetID(), sound); }
bool Pool_DeleteSoundById(uint32_t id) { return g_Sounds.RemoveAt(id); }
void Pool_DeleteAllSounds() { g_Sounds.Clear(); }
uint32_t Pool_CountAvailableSounds() { return CountExisting(g_Sounds); }

CSprite* Pool_NewSprite() { return Pool_CreateInFreeSlot(g_Sprites); }
CSprite* Pool_NewSpriteAt(uint16_t id) { return Pool_CreateInSlot(g_Sprites, id); }
CSprite* Pool_GetSprite(uint32_t id) { return g_Sprites.Get(id); }
uint32_t Pool_FindFreeSpriteSlot() { return g_Sprites.FindFree(); }
CSprite* Pool_FindSprite(const char* name) {
  return FindByName(g_Sprites, name, [](CSprite* record) { return record->m_szName; });
}
bool Pool_DeleteSprite(CSprite* sprite) { return sprite && g_Sprites.Remove(sprite->GetID(), sprite); }
bool Pool_DeleteSpriteById(uint32_t id) { return g_Sprites.RemoveAt(id); }
void Pool_DeleteAllSprites() { g_Sprites.Clear(); }
uint32_t Pool_CountAvailableSprites() { return CountExisting(g_Sprites); }

// A new colour starts as black with alpha 255; the caller fills in its public fields.
CCustomColour* Pool_NewCustomColour() { return Pool_CreateInFreeSlot(g_CustomColours); }
CCustomColour* Pool_NewCustomColourAt(uint16_t id) { return Pool_CreateInSlot(g_CustomColours, id); }
CCustomColour* Pool_GetCustomColour(uint32_t id) { return g_CustomColours.Get(id); }
uint32_t Pool_FindFreeCustomColourSlot() { return g_CustomColours.FindFree(); }
bool Pool_DeleteCustomColour(CCustomColour* colour) {
  return colour && g_CustomColours.Remove(colour->GetID(), colour);
}
bool Pool_DeleteCustomColourById(uint32_t id) { return g_CustomColours.RemoveAt(id); }
void Pool_DeleteAllCustomColours() { g_CustomColours.Clear(); }
