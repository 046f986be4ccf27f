// CSpherePool is one sphere (the name names one sphere): global ones in a
// table of 250, client ones in a table of 250 per owning player.
#ifndef WORLD_SPHERE_H
#define WORLD_SPHERE_H

#include <stdint.h>

#include "core/vector.h"
#include "world/client_tables.h"
#include "world/player_marks.h"
#include "world/ref_counter.h"
#include "world/slot_table.h"

constexpr uint32_t MAX_SPHERES = 250;
constexpr uint32_t MAX_CLIENT_SPHERES = 250;

class CSpherePool : public IRefCounter, public CPlayerMarks {
 public:
  CSpherePool(uint16_t id, uint8_t owner) : m_usId(id), m_ucOwner(owner) {}

  uint16_t GetID() const { return m_usId; }
  // NO_OWNER for a global sphere, else the player it belongs to.
  uint8_t GetOwner() const { return m_ucOwner; }
  // Lets go of every player's entries, lowering the streamed counts.
  void Detach() { ReleaseStreamed(&CPlayerPool::m_uiStreamedSpheres); }
  // Red, green and blue; alpha stays.
  void SetColour(uint8_t red, uint8_t green, uint8_t blue) {
    m_Colour.r = red;
    m_Colour.g = green;
    m_Colour.b = blue;
  }

  Vector3 m_vecPosition;
  float m_fRadius = 4.0f;
  uint8_t m_ucVirtualWorld = 0;
  uint8_t m_ucType = 0;
  Colour m_Colour{0, 128, 255, 255};

 protected:
  // Lowers the streamed-sphere count of every player it was streamed in to.
  ~CSpherePool() override;

 private:
  uint16_t m_usId;
  uint8_t m_ucOwner;
};

typedef CSlotTable<CSpherePool, MAX_SPHERES> CSphereTable;
extern CSphereTable g_Spheres;
extern CClientSlotTables<CSpherePool, MAX_CLIENT_SPHERES> g_ClientSpheres;

CSpherePool* Pool_NewSphere();
CSpherePool* Pool_NewSphereAt(uint16_t id);
uint32_t Pool_FindFreeSphereSlot();
CSpherePool* Pool_GetSphere(uint32_t id);
// False for null or a sphere that is not the one in the global slot (a
// client sphere with the same id included).
bool Pool_DeleteSphere(CSpherePool* sphere);
bool Pool_DeleteSphereById(uint32_t id);

// Null for a player past 127 or a slot without a player.
CSpherePool* Pool_NewClientSphere(uint8_t player);
CSpherePool* Pool_NewClientSphereAt(uint8_t player, uint16_t id);
uint32_t Pool_FindFreeClientSphereSlot(uint8_t player);
CSpherePool* Pool_GetClientSphere(uint32_t player, uint32_t id);
// False for null, a global sphere, or one its owner's slot does not hold.
bool Pool_DeleteClientSphere(CSpherePool* sphere);
bool Pool_DeleteClientSphereById(uint32_t player, uint32_t id);
uint32_t Pool_GetClientSphereCount(uint32_t player);
uint32_t Pool_GetClientSphereTotal();

#endif
