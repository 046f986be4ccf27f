// The records of files that clients download or use (client script files,
// sounds, sprites) and of custom colours, each in a table of plain records
// that are freed outright. A file record probes its file when both its folder
// and its name are known: exists and checksum.
#ifndef WORLD_RESOURCE_FILES_H
#define WORLD_RESOURCE_FILES_H

#include <stdint.h>

#include "world/slot_table.h"

constexpr uint32_t MAX_CLIENT_SCRIPTS = 250;
constexpr uint32_t MAX_SOUNDS = 1000;
constexpr uint32_t MAX_SPRITES = 1000;
constexpr uint32_t MAX_CUSTOM_COLOURS = 1000;

// Plain records: the table frees one through Drop (no reference count).
template <typename T>
struct CPlainRecord {
  void Drop() const { delete static_cast<const T*>(this); }
};

class CClientScript : public CPlainRecord<CClientScript> {
 public:
  CClientScript(uint16_t id, const char* fileName);
  uint16_t GetID() const { return m_usId; }
  // Stores the package folder and probes ./Scripts/<folder>/<file name>.
  void SetFolder(const char* folder);

  char m_szFolder[32] = {};
  char m_szFileName[32] = {};
  uint32_t m_uiChecksum = 0;
  uint8_t m_bExists = 0;

 private:
  uint16_t m_usId;
};

// A sound or sprite file: folder + "/" + name, probed once both are set.
class CMediaFile {
 public:
  explicit CMediaFile(uint16_t id) : m_usId(id) {}
  uint16_t GetID() const { return m_usId; }
  void SetFolder(const char* folder);
  void SetFile(const char* name);

  char m_szName[64] = {};
  char m_szFolder[256] = {};
  uint32_t m_uiChecksum = 0;
  uint8_t m_bExists = 0;

 private:
  void Probe();
  uint16_t m_usId;
};

class CSound : public CMediaFile, public CPlainRecord<CSound> {
 public:
  explicit CSound(uint16_t id) : CMediaFile(id) {}
  using CPlainRecord<CSound>::Drop;
};

class CSprite : public CMediaFile, public CPlainRecord<CSprite> {
 public:
  explicit CSprite(uint16_t id) : CMediaFile(id) {}
  using CPlainRecord<CSprite>::Drop;
  char m_szPackage[128] = {};  // the owning script package
};

class CCustomColour : public CPlainRecord<CCustomColour> {
 public:
  explicit CCustomColour(uint16_t id) : m_usId(id) {}
  uint16_t GetID() const { return m_usId; }
  uint8_t m_ucRed = 0, m_ucGreen = 0, m_ucBlue = 0, m_ucAlpha = 255;

 private:
  uint16_t m_usId;
};

extern CSlotTable<CClientScript, MAX_CLIENT_SCRIPTS> g_ClientScripts;
extern CSlotTable<CSound, MAX_SOUNDS> g_Sounds;
extern CSlotTable<CSprite, MAX_SPRITES> g_Sprites;
extern CSlotTable<CCustomColour, MAX_CUSTOM_COLOURS> g_CustomColours;

// The file name is copied (at most 31 characters).
CClientScript* Pool_NewClientScript(const char* fileName);
CClientScript* Pool_NewClientScriptAt(uint16_t id, const char* fileName);
CClientScript* Pool_GetClientScript(uint32_t id);
uint32_t Pool_FindFreeClientScriptSlot();
// The first record in slot order with exactly this file name.
CClientScript* Pool_FindClientScript(const char* fileName);
bool Pool_DeleteClientScript(CClientScript* clientScript);
bool Pool_DeleteClientScriptById(uint32_t id);
bool Pool_DeleteClientScriptByName(const char* fileName);

CSound* Pool_NewSound();
CSound* Pool_NewSoundAt(uint16_t id);
CSound* Pool_GetSound(uint32_t id);
uint32_t Pool_FindFreeSoundSlot();
CSound* Pool_FindSound(const char* name);
bool Pool_DeleteSound(CSound* sound);
bool Pool_DeleteSoundById(uint32_t id);
uint32_t Pool_CountAvailableSounds();

CSprite* Pool_NewSprite();
CSprite* Pool_NewSpriteAt(uint16_t id);
CSprite* Pool_GetSprite(uint32_t id);
uint32_t Pool_FindFreeSpriteSlot();
CSprite* Pool_FindSprite(const char* name);
bool Pool_DeleteSprite(CSprite* sprite);
bool Pool_DeleteSpriteById(uint32_t id);
void Pool_DeleteAllSprites();
uint32_t Pool_CountAvailableSprites();

CCustomColour* Pool_NewCustomColour();
CCustomColour* Pool_NewCustomColourAt(uint16_t id);
CCustomColour* Pool_GetCustomColour(uint32_t id);
uint32_t Pool_FindFreeCustomColourSlot();
bool Pool_DeleteCustomColour(CCustomColour* colour);
bool Pool_DeleteCustomColourById(uint32_t id);
void Pool_DeleteAllCustomColours();

#endif
