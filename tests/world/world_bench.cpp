// Benchmark program (not a test): fills every pool of the world to its limit,
// prints the resident memory of the full world and the cost of one respawn
// pass over the full pools, both with nothing due and with everything due.
// With --one-pass=idle or --one-pass=due it runs one pass of that kind and no
// timing, for counting instructions (valgrind --tool=callgrind
// --toggle-collect='World_Check*').
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "GetTime.h"
#include "script/script.h"
#include "world/blip.h"
#include "world/bridge.h"
#include "world/checkpoint.h"
#include "world/object.h"
#include "world/pickup.h"
#include "world/player.h"
#include "world/player_traces.h"
#include "world/pools.h"
#include "world/resource_files.h"
#include "world/spawn_class.h"
#include "world/sphere.h"
#include "world/train.h"
#include "world/vehicle.h"

namespace {

uint64_t g_ullNowMs = 1000000;
RakNetTimeUS BenchClock() { return g_ullNowMs * 1000; }

long ResidentKB() {
  FILE* file = fopen("/proc/self/status", "r");
  if (!file) return -1;
  char line[256];
  long kb = -1;
  while (fgets(line, sizeof(line), file))
    if (strncmp(line, "VmRSS:", 6) == 0) sscanf(line + 6, "%ld", &kb);
  fclose(file);
  return kb;
}

template <typename Create>
uint32_t Fill(Create create) {
  uint32_t n = 0;
  while (create()) ++n;
  return n;
}

// Best and median of repeated runs, in microseconds.
template <typename Run>
void Time(const char* what, int runs, Run run) {
  std::vector<double> us;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    run();
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(us.begin(), us.end());
  printf("%-44s best %8.1f us  median %8.1f us  worst %8.1f us  (%d runs)\n", what, us.front(), us[us.size() / 2],
         us.back(), runs);
}

}  // namespace

int main(int argc, char** argv) {
  const char* onePass = argc > 1 && strncmp(argv[1], "--one-pass=", 11) == 0 ? argv[1] + 11 : nullptr;
  RakNet::SetClockForTesting(BenchClock, nullptr);
  long before = ResidentKB();

  uint32_t players = 0;
  for (uint32_t slot = 0; slot < MAX_PLAYERS; ++slot)
    players += Pool_NewPlayerAt(static_cast<uint8_t>(slot)) != nullptr;
  uint32_t vehicles = Fill([] { return Pool_NewVehicle(); });
  Pool_CreateDefaultTrains();
  uint32_t pickups = Fill([] { return Pool_NewPickup(); });
  uint32_t objects = Fill([] { return Pool_NewObject(); });
  uint32_t checkpoints = Fill([] { return Pool_NewCheckpoint(); });
  uint32_t spheres = Fill([] { return Pool_NewSphere(); });
  uint32_t blips = Fill([] { return Pool_NewBlip(); });
  uint32_t clientCheckpoints = 0, clientSpheres = 0, clientBlips = 0;
  for (uint32_t slot = 0; slot < MAX_PLAYERS; ++slot) {
    uint8_t p = static_cast<uint8_t>(slot);
    clientCheckpoints += Fill([p] { return Pool_NewClientCheckpoint(p); });
    clientSpheres += Fill([p] { return Pool_NewClientSphere(p); });
    clientBlips += Fill([p] { return Pool_NewClientBlip(p); });
  }
  uint32_t spawnClasses = Fill([] { return Pool_NewSpawnClass(); });
  uint32_t spawnScreens = Fill([] { return Pool_NewSpawnScreen(); });
  uint32_t sounds = Fill([] { return Pool_NewSound(); });
  uint32_t sprites = Fill([] { return Pool_NewSprite(); });
  uint32_t colours = Fill([] { return Pool_NewCustomColour(); });
  // Every vehicle streamed in to every player, as in a crowded world.
  g_Vehicles.ForEach([](CVehiclePool* v) { v->SetStreamedIn(ALL_PLAYERS, true); });
  long after = ResidentKB();

  printf("players %u, vehicles %u, trains %u, pickups %u, objects %u\n", players, vehicles, Pool_GetTrainCount(),
         pickups, objects);
  printf("checkpoints %u + %u client, spheres %u + %u client, blips %u + %u client\n", checkpoints, clientCheckpoints,
         spheres, clientSpheres, blips, clientBlips);
  printf("spawn classes %u, spawn screens %u, sounds %u, sprites %u, custom colours %u\n", spawnClasses, spawnScreens,
         sounds, sprites, colours);
  printf("resident memory: %.1f MB full world (%.1f MB before filling, %.1f MB for the pools; goal < 32 MB)\n",
         after / 1024.0, before / 1024.0, (after - before) / 1024.0);

  // Nothing due: every vehicle used long ago but occupied, pickups shown.
  g_Vehicles.ForEach([](CVehiclePool* v) {
    v->SetUsed(true);
    v->SetOccupied(true);
  });
  auto pass = [] {
    World_CheckPickupRespawns();
    World_CheckVehicleRespawns();
  };
  // Everything due: each pass respawns every vehicle and shows every pickup;
  // every player drives one of them, so those resets clear the players' links.
  auto makeDue = [] {
    g_Vehicles.ForEach([](CVehiclePool* v) {
      v->SetWrecked(true);
      v->SetWreckTime(0);
    });
    g_Players.ForEach([](CPlayerPool* player) {
      CVehiclePool* v = g_Vehicles.Get(player->GetID());
      v->SetDriver(player->GetID());
      player->SetVehicle(v);
    });
    g_Pickups.ForEach([](CPickupPool* p) {
      p->m_ucFlags |= PICKUPFLAG_TAKEN;
      p->m_ullTakenTime = 0;
    });
  };
  if (onePass) {
    if (strcmp(onePass, "due") == 0) makeDue();
    pass();
  } else {
    Time("respawn pass, nothing due", 200, pass);
    Time("respawn pass, every vehicle and pickup due", 50, [&] {
      makeDue();
      pass();
    });
    Time("  vehicle pass alone, every vehicle due", 50, [&] {
      makeDue();
      World_CheckVehicleRespawns();
    });
    Time("  pickup pass alone, every pickup due", 50, [&] {
      makeDue();
      World_CheckPickupRespawns();
    });
    Time("  (marking them due, included above)", 50, makeDue);
    // A loaded script makes every due entity raise its event, even when the
    // script has no handler for it.
    CScript* script = Script_Create("bench.nut");
    Time("every due, one script listed (no handlers)", 50, [&] {
      makeDue();
      pass();
    });
    Script_Unload(script);
  }

  Pool_DeleteAllVehicles();
  Pool_DeleteAllTrains();
  Pool_DeleteAllPlayers();
  RakNet::SetClockForTesting(nullptr, nullptr);
  return 0;
}
