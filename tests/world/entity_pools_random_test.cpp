// Random sequences of joins, departures, creates, deletes (right and wrong
// kind) and stream-ins over checkpoints, spheres, pickups and blips; after
// every step no count, total or streamed count disagrees with the tables.
#include <random>

#include "entity_pools_fixture.h"

namespace {

// Runs 20 fixed seeds of 1500 random steps each and recounts the tables after every step. A step
// draws a player slot from 0 to 5, an id from 0 to 7 and one of 14 actions; the small ranges make
// collisions, refusals and slot reuse common. StreamIn and StreamInPickup change an entity's entry
// and the player's counter as a pair, and CheckInvariants compares those counters with a full
// scan.
constexpr uint8_t kPlayers = 6;

// Streams the entity in to the player the way the streamer does: the entry
// and the player's count together.
template <typename T>
void StreamIn(T* entity, CPlayerPool* player, uint32_t CPlayerPool::*counter) {
  // Null is normal here, since the drawn slot or id may be empty. An entry already set must not
  // count again, or the counter would read 2 for one streamed entity.
  if (!entity || !player || entity->m_ucStreamedIn[player->GetID()]) return;
  entity->m_ucStreamedIn[player->GetID()] = 1;
  player->*counter += 1;
}

void StreamInPickup(CPickupPool* pickup, CPlayerPool* player) {
  if (!pickup || !player || pickup->IsStreamedIn(player->GetID())) return;
  pickup->SetStreamedIn(player->GetID(), true);
  player->m_uiStreamedPickups++;
}

// Counts client entities by looking up each id, then adds the global ones to the same streamed
// sums. Two client checkpoints and one global checkpoint streamed in to a player must give a
// counter of 3.
void CheckInvariants() {
  uint32_t checkpointTotal = 0, sphereTotal = 0, blipTotal = 0;
  // Only the first kPlayers slots ever hold a player.
  for (uint8_t p = 0; p < kPlayers; p++) {
    CPlayerPool* player = Pool_GetPlayer(p);
    uint32_t checkpoints = 0, spheres = 0, blips = 0, streamedCheckpoints = 0, streamedSpheres = 0, streamedPickups = 0;
    for (uint32_t id = 0; id < MAX_CLIENT_CHECKPOINTS; id++) {
      if (CCheckpointPool* c = Pool_GetClientCheckpoint(p, id)) {
        ASSERT_EQ(c->GetOwner(), p);
        ASSERT_EQ(c->GetID(), id);
        checkpoints++;
        streamedCheckpoints += c->m_ucStreamedIn[p] ? 1 : 0;
      }
      if (CSpherePool* s = Pool_GetClientSphere(p, id)) {
        ASSERT_EQ(s->GetOwner(), p);
        spheres++;
        streamedSpheres += s->m_ucStreamedIn[p] ? 1 : 0;
      }
    }
    for (uint32_t id = 0; id < MAX_CLIENT_BLIPS; id++) blips += Pool_GetClientBlip(p, id) ? 1 : 0;
    ASSERT_EQ(Pool_GetClientCheckpointCount(p), checkpoints);
    ASSERT_EQ(Pool_GetClientSphereCount(p), spheres);
    ASSERT_EQ(Pool_GetClientBlipCount(p), blips);
    // An empty slot has no player counters to compare, but it must not own any client entity
    // either.
    if (!player) {
      ASSERT_EQ(checkpoints + spheres + blips, 0u) << "client entities outlived player " << (int)p;
      continue;
    }
    checkpointTotal += checkpoints;
    sphereTotal += spheres;
    blipTotal += blips;
    g_Checkpoints.ForEach([&](CCheckpointPool* c) { streamedCheckpoints += c->m_ucStreamedIn[p] ? 1 : 0; });
    g_Spheres.ForEach([&](CSpherePool* s) { streamedSpheres += s->m_ucStreamedIn[p] ? 1 : 0; });
    g_Pickups.ForEach([&](CPickupPool* k) { streamedPickups += k->IsStreamedIn(p) ? 1 : 0; });
    ASSERT_EQ(player->m_uiStreamedCheckpoints, streamedCheckpoints) << "player " << (int)p;
    ASSERT_EQ(player->m_uiStreamedSpheres, streamedSpheres) << "player " << (int)p;
    ASSERT_EQ(player->m_uiStreamedPickups, streamedPickups) << "player " << (int)p;
  }
  ASSERT_EQ(Pool_GetClientCheckpointTotal(), checkpointTotal);
  ASSERT_EQ(Pool_GetClientSphereTotal(), sphereTotal);
  ASSERT_EQ(Pool_GetClientBlipTotal(), blipTotal);
}

TEST_F(EntityPoolsTest, RandomSequencesKeepEveryCountInStep) {
  for (uint32_t seed = 1; seed <= 20; seed++) {
    SCOPED_TRACE(seed);
    // Each seed starts from an empty world, so its result does not depend on the seeds before it.
    ClearWorldForTest();
    std::mt19937 random(seed);
    // Yields 0 to n - 1, so n must not be 0.
    auto pick = [&](uint32_t n) { return (uint32_t)(random() % n); };
    for (int step = 0; step < 1500; step++) {
      uint8_t p = (uint8_t)pick(kPlayers);
      // Looked up afresh in every step, because an earlier step may have deleted the player; null
      // is passed on to the calls below.
      CPlayerPool* player = Pool_GetPlayer(p);
      uint16_t id = (uint16_t)pick(8);
      switch (pick(14)) {
        // Results are ignored here and in the other cases: a refused call is part of the sequence,
        // and only the state it leaves is judged.
        case 0: Pool_NewPlayerAt(p); break;
        case 1: Pool_DeletePlayer(player); break;
        case 2: Pool_NewClientCheckpoint(p); break;
        case 3: Pool_NewClientSphereAt(p, id); break;
        case 4: Pool_NewClientBlip(p); break;
        case 5:
          Pool_NewCheckpointAt(id);
          Pool_NewSphere();
          Pool_NewPickupAt(id);
          break;
        case 6:  // delete by reference, sometimes through the wrong kind's delete
          // The wrong kind's delete must refuse the entity and leave every count as it was.
          if (CCheckpointPool* c = Pool_GetClientCheckpoint(p, id))
            pick(2) ? Pool_DeleteClientCheckpoint(c) : Pool_DeleteCheckpoint(c);
          if (CSpherePool* s = Pool_GetSphere(id)) pick(2) ? Pool_DeleteSphere(s) : Pool_DeleteClientSphere(s);
          if (CRadarPool* b = Pool_GetClientBlip(p, id)) pick(2) ? Pool_DeleteClientBlip(b) : Pool_DeleteBlip(b);
          break;
        case 7:
          Pool_DeleteCheckpointById(id);
          Pool_DeleteClientSphereById(p, id);
          Pool_DeletePickupById(id);
          break;
        case 8:
          StreamIn(Pool_GetCheckpoint(id), player, &CPlayerPool::m_uiStreamedCheckpoints);
          StreamIn(Pool_GetSphere(id), player, &CPlayerPool::m_uiStreamedSpheres);
          StreamInPickup(Pool_GetPickup(id), player);
          break;
        case 9:
          // A client entity is streamed in only to its owner, and it raises the same counter as a
          // global one.
          StreamIn(Pool_GetClientCheckpoint(p, id), player, &CPlayerPool::m_uiStreamedCheckpoints);
          StreamIn(Pool_GetClientSphere(p, id), player, &CPlayerPool::m_uiStreamedSpheres);
          break;
        case 10: Pool_DeleteClientCheckpointsOf(p); break;
        case 11:
          Pool_DeleteClientBlipById(p, id);
          Pool_DeleteSphereById(id);
          break;
        case 12:
          // One draw in 20 of one case in 14 is one step in 280, about five per seed, so the pools
          // have time to fill in between.
          if (pick(20) == 0) {
            Pool_DeleteAllClientSpheres();
            Pool_DeleteAllPickups();
          }
          break;
        case 13: Pool_DeletePickup(Pool_GetPickup(id)); break;
      }
      CheckInvariants();
      // An ASSERT inside CheckInvariants leaves only that function, so the loops have to be
      // stopped here at the first broken step.
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
