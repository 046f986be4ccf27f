// Randomised test of the links between players, vehicles and trains: players,
// vehicles and trains are created, entered, left, respawned and deleted in
// random order (some removed while a script still holds them, some removed by
// an event handler), and after every step no link, seat or count may disagree.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/util_string.h"
#include "pool_test_support.h"

namespace {

// Runs long random sequences of operations on players, vehicles and trains and compares their
// links, seats and counts after each step. Step picks an operation, helpers such as Reserve,
// Entered and Exit carry it out the way the entry handlers would, and CheckWorld recomputes from
// the pools what the stored links and counters claim. The slot ranges are kept small so that the
// random picks often meet the same players and vehicles.
constexpr uint32_t kPlayerSlots = 12;
constexpr uint32_t kVehicleSlots = 16;

class WorldRandomTest : public PoolTest {
 protected:
  void TearDown() override {
    // The test empties m_held itself when it runs to its end. This loop matters when an assertion
    // leaves the test early, because the references must be given back before the base class
    // clears up.
    for (IRefCounter* held : m_held) held->Drop();
    m_held.clear();
    PoolTest::TearDown();
  }

  // The upper bound is inclusive, hence n - 1, and n must be at least 1: with 0 it would wrap to
  // the largest uint32_t.
  uint32_t Pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(m_random); }
  bool Chance(uint32_t percent) { return Pick(100) < percent; }

  CPlayerPool* RandomPlayer() { return Pool_GetPlayer(Pick(kPlayerSlots)); }
  IVehiclePoolInterface* RandomVehicleOrTrain() {
    if (Chance(70)) return Pool_GetVehicle(Pick(kVehicleSlots));
    return Pool_GetTrain(Pick(MAX_TRAINS));
  }

  // What the entry handlers do, written from the outside.
  void Reserve(CPlayerPool* p) {
    IVehiclePoolInterface* v = RandomVehicleOrTrain();
    // A seated player may enter another vehicle (switching), not its own.
    if (!v || v == p->GetVehicle() || p->GetEnteringVehicle()) return;
    if (v->GetType() == VEHICLETYPE_TRAIN) {
      uint8_t seat = static_cast<uint8_t>(Pick(MAX_TRAIN_SEATS));
      if (v->GetSeatOccupant(seat) != SEAT_EMPTY) return;
      v->SetSeatOccupant(seat, SEAT_RESERVED);
      // A train reservation consists of the mark in the seat, the pending flag and the player's
      // link and seat fields. CheckWorld matches the mark against the link and m_ucSeat, so they
      // have to be set together.
      v->SetEntryPending(true);
      p->SetEnteringVehicle(v);
      p->m_ucDoor = seat;
      p->m_ucSeat = seat;
      return;
    }
    static const uint8_t kDoors[] = {11, 12, DOOR_DRIVER, 16};
    uint8_t door = kDoors[Pick(4)];
    // The driver is stored apart from the numbered seats, so a driver's door asks GetDriver and
    // any other door is first turned into a seat number.
    if (door == DOOR_DRIVER ? v->GetDriver() != SEAT_EMPTY
                            : v->GetSeatOccupant(Util_GetSeatFromDoor(door)) != SEAT_EMPTY)
      return;
    ReserveThroughDoor(p, v, door);
  }

  // Turns a reservation into a seat. The entering link is cleared first, while m_ucDoor and
  // m_ucSeat still hold what the reservation chose. The vehicle type is tested along with the door
  // because for a train m_ucDoor is just the seat number.
  void Entered(CPlayerPool* p) {
    IVehiclePoolInterface* v = p->GetEnteringVehicle();
    if (!v) return;
    p->SetEnteringVehicle(nullptr);
    if (v->GetType() == VEHICLETYPE_VEHICLE && p->m_ucDoor == DOOR_DRIVER) {
      SitAsDriver(p, v);
    } else {
      SitAsPassenger(p, v, p->m_ucSeat);
    }
    v->SetEntryPending(false);
  }

  void Exit(CPlayerPool* p) {
    IVehiclePoolInterface* v = p->GetVehicle();
    if (!v) return;
    p->SetVehicle(nullptr);  // frees its seat; an emptied vehicle becomes used
    v->SetEntryPending(false);
    // The seat and door fields may describe a vehicle being entered.
    if (!p->GetEnteringVehicle()) {
      p->m_ucPassenger = 0;
      p->m_ucSeat = 0;
      p->m_ucDoor = DOOR_NONE;
    }
  }

  void StreamIn(CPlayerPool* p) {
    CVehiclePool* v = Pool_GetVehicle(Pick(kVehicleSlots));
    // A vehicle already streamed in must not be counted again, since CheckWorld compares
    // m_uiStreamedVehicles with the number of vehicles whose flag is set for this player.
    if (!v || v->IsStreamedIn(p->GetID())) return;
    v->SetStreamedIn(p->GetID(), true);
    ++p->m_uiStreamedVehicles;
  }

  // Plays a script that keeps a reference. Callers hold the entity before deleting it, so the
  // object outlives its place in the pool until operation 5 or the end of the round drops it.
  void Hold(IRefCounter* entity) {
    entity->Grab();
    m_held.push_back(entity);
  }

  void Step() {
    m_uiLastOp = Pick(16);
    switch (m_uiLastOp) {
      case 0:
      case 1: Pool_NewPlayerAt(static_cast<uint8_t>(Pick(kPlayerSlots))); break;
      case 2:
        if (CPlayerPool* p = RandomPlayer()) {
          if (Chance(30)) Hold(p);
          // The player gives up seat and reservation before leaving the pool. Otherwise a seat
          // would go on naming a player who is gone, which checkSeats reports.
          p->ReleaseVehicle();
          Pool_DeletePlayer(p);
        }
        break;
      case 3:
        if (Chance(50)) {
          Pool_NewVehicleAt(Pick(kVehicleSlots));
        } else if (Pool_FindFreeVehicleSlot() < kVehicleSlots) {
          Pool_NewVehicle();
        }
        break;
      case 4:
        if (CVehiclePool* v = Pool_GetVehicle(Pick(kVehicleSlots))) {
          if (Chance(30)) Hold(v);
          Pool_DeleteVehicle(v);
        }
        break;
      case 5:
        if (!m_held.empty()) {
          uint32_t i = Pick(static_cast<uint32_t>(m_held.size()));
          m_held[i]->Drop();
          m_held.erase(m_held.begin() + i);
        }
        break;
      case 6:
      case 7:
        if (CPlayerPool* p = RandomPlayer()) Reserve(p);
        break;
      case 8:
      case 9:
        if (CPlayerPool* p = RandomPlayer()) Entered(p);
        break;
      case 10:
        if (CPlayerPool* p = RandomPlayer()) Exit(p);
        break;
      case 11:
        if (CVehiclePool* v = Pool_GetVehicle(Pick(kVehicleSlots))) {
          // Sets up wrecks, one-time and script-owned vehicles so that the later respawn
          // operations, 12 and 13, meet varied combinations.
          v->m_fHealth = static_cast<float>(Pick(1000));
          if (Chance(30)) {
            v->SetWrecked(true);
            v->SetWreckTime(RakNet::GetTime());
          }
          if (Chance(20)) v->m_ucFlags |= VEHICLEFLAG_ONE_TIME;
          if (Chance(20)) v->m_ucScriptFlags |= VEHICLESCRIPT_OWNED;
        }
        break;
      case 12:
        if (CVehiclePool* v = Pool_GetVehicle(Pick(kVehicleSlots))) v->Respawn();
        break;
      case 13:
        // Time only moves forward, by 0 to 39999 ms, so several of these steps may pass before a
        // given wait has run out.
        SetNow(TestState().ullNowMs + Pick(40000));
        World_CheckRespawns();
        break;
      case 14:
        if (Chance(30)) {
          Pool_DeleteAllTrains();
        } else if (Chance(50)) {
          Pool_CreateDefaultTrains();
        } else if (CTrainPool* t = Pool_GetTrain(Pick(MAX_TRAINS))) {
          if (Chance(30)) Hold(t);
          Pool_DeleteTrain(t);
        }
        break;
      case 15:
        if (CPlayerPool* p = RandomPlayer()) StreamIn(p);
        break;
    }
  }

  template <typename Table>
  static std::string CheckTable(const Table& table, const char* what) {
    uint32_t live = 0;
    for (uint32_t id = 0; id < Table::kLimit; ++id) {
      if (!table.Get(id)) continue;
      ++live;
      if (table.Get(id)->GetID() != id) return std::string(what) + " id differs from its slot";
    }
    if (live != table.Count()) return std::string(what) + " live count";
    // Slots below the hint must be occupied, so a search for a free slot may start there. The
    // second bound keeps the loop inside a full table, whose hint may equal the limit.
    for (uint32_t id = 0; id < table.Hint() && id < Table::kLimit; ++id)
      if (!table.Get(id)) return std::string(what) + " empty slot below the hint";
    return "";
  }

  // Empty when every link, seat and count agrees.
  static std::string CheckWorld() {
    std::string problem = CheckTable(g_Players, "players");
    if (problem.empty()) problem = CheckTable(g_Vehicles, "vehicles");
    if (problem.empty()) problem = CheckTable(g_Trains, "trains");
    if (!problem.empty()) return problem;
    if (Pool_GetConnectedPlayers().Count() != g_Players.Count()) return "connected list count";

    for (uint32_t slot = 0; slot < MAX_PLAYERS; ++slot) {
      CPlayerPool* p = g_Players.Get(slot);
      if (!p) continue;
      std::string who = "player " + std::to_string(slot) + ": ";
      // IsSet tells whether a link is stored, and GetVehicle whether it still leads to something.
      // A link that is set but resolves to nothing was left behind by a deletion.
      if (p->GetVehicleLink().IsSet()) {
        IVehiclePoolInterface* v = p->GetVehicle();
        if (!v) return who + "current vehicle link resolves to nothing";
        // The seat field is shared with a vehicle being entered, so the
        // player is looked for in every seat.
        bool held = v->GetDriver() == slot;
        for (uint8_t seat = 0; seat < MAX_VEHICLE_SEATS; ++seat) held |= v->GetSeatOccupant(seat) == slot;
        if (!held) return who + "no seat of its vehicle holds it";
      }
      if (p->GetEnteringLink().IsSet()) {
        IVehiclePoolInterface* v = p->GetEnteringVehicle();
        if (!v) return who + "entering link resolves to nothing";
        bool driverDoor = v->GetType() == VEHICLETYPE_VEHICLE && p->m_ucDoor == DOOR_DRIVER;
        uint8_t held = driverDoor ? v->GetDriver() : v->GetSeatOccupant(p->m_ucSeat);
        // The seat must still carry the reserved mark. If it were empty or held a player, someone
        // else could have the place this player is about to take.
        if (held != SEAT_RESERVED) return who + "its reservation is gone";
      }
      uint32_t streamed = 0;
      g_Vehicles.ForEach([&](CVehiclePool* v) { streamed += v->IsStreamedIn(static_cast<uint8_t>(slot)); });
      if (streamed != p->m_uiStreamedVehicles) return who + "streamed vehicle count";
    }

    // How many seats, over every vehicle and train, hold each player.
    uint8_t seatsHeld[MAX_PLAYERS] = {};
    auto checkSeats = [&seatsHeld](IVehiclePoolInterface* v, uint8_t seats, bool hasDriver) -> std::string {
      std::string what =
          (v->GetType() == VEHICLETYPE_TRAIN ? "train " : "vehicle ") + std::to_string(v->GetID()) + ": ";
      uint8_t counted = 0;
      // Seat -1 stands for the driver, which trains do not have, so they start at 0.
      for (int seat = hasDriver ? -1 : 0; seat < seats; ++seat) {
        uint8_t occupant = seat < 0 ? v->GetDriver() : v->GetSeatOccupant(static_cast<uint8_t>(seat));
        // Only real players count as passengers. Seat 0 counts for a train but not for a vehicle:
        // a vehicle with a driver, a player in seat 1 and a reserved seat 2 has one passenger. The
        // comparison needs both special marks to lie above the player ids.
        if (seat > 0 || (!hasDriver && seat == 0)) counted += occupant < SEAT_RESERVED;
        if (occupant == SEAT_EMPTY) continue;
        if (occupant == SEAT_RESERVED) {
          int holders = 0;
          for (CList<CPlayerPool*>::Node* n = Pool_GetConnectedPlayers().Head(); n; n = n->next) {
            CPlayerPool* p = n->value;
            bool driverDoor = hasDriver && p->m_ucDoor == DOOR_DRIVER;
            if (p->GetEnteringVehicle() == v && (seat < 0 ? driverDoor : !driverDoor && p->m_ucSeat == seat)) ++holders;
          }
          // A reservation belongs to exactly one player. With none it would block the seat for
          // good, and with two both would sit down in it.
          if (holders != 1)
            return what + "reservation of seat " + std::to_string(seat) + " held by " + std::to_string(holders);
          continue;
        }
        CPlayerPool* p = Pool_GetPlayer(occupant);
        if (!p) return what + "seat " + std::to_string(seat) + " names a player who is gone";
        if (p->GetVehicle() != v) return what + "seat " + std::to_string(seat) + " names a player who is elsewhere";
        // The tally lives outside the lambda and runs over vehicles and trains alike, so a player
        // sitting in a vehicle and in a train at once reaches 2 and is reported.
        if (++seatsHeld[occupant] > 1) return what + "player " + std::to_string(occupant) + " holds two seats";
      }
      if (counted != v->GetPassengerCount()) return what + "passenger count";
      return "";
    };
    std::string seats;
    g_Vehicles.ForEach([&](CVehiclePool* v) {
      // ForEach has no early exit here, so the first problem is kept by skipping the vehicles
      // after it.
      if (seats.empty()) seats = checkSeats(v, MAX_VEHICLE_SEATS, true);
    });
    g_Trains.ForEach([&](CTrainPool* t) {
      if (seats.empty()) seats = checkSeats(t, MAX_TRAIN_SEATS, false);
    });
    return seats;
  }

  std::mt19937 m_random;
  uint32_t m_uiLastOp = 0;
  std::vector<IRefCounter*> m_held;
};

TEST_F(WorldRandomTest, LinksSeatsAndCountsAlwaysAgree) {
  // Handlers that remove a vehicle in the middle of the world's own steps.
  TestState().handler = [](const RecordedEvent& e) {
    // This generator is static and not reseeded per round, so its draws depend on the rounds
    // before. To repeat a failure, run from seed 1 and not from the reported seed alone.
    static std::mt19937 handlerRandom(7);
    if (e.name != "onSSVBridgeUpdate" && handlerRandom() % 4 == 0)
      Pool_DeleteVehicleById(handlerRandom() % kVehicleSlots);
    return handlerRandom() % 2 == 0;
  };
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    m_random.seed(seed);
    for (int step = 0; step < 2000; ++step) {
      Step();
      std::string problem = CheckWorld();
      // Stops at the first mismatch, since later steps would build on broken links. The operation
      // number is the case in Step that ran last.
      ASSERT_EQ(problem, "") << "seed " << seed << ", step " << step << " (operation " << m_uiLastOp << ")";
    }
    // Players leave one at a time with a check after each, which shows whose departure left
    // something behind. Clearing the pool in one go would hide that.
    for (uint32_t slot = 0; slot < kPlayerSlots; ++slot) {
      if (CPlayerPool* p = Pool_GetPlayer(slot)) {
        p->ReleaseVehicle();
        Pool_DeletePlayer(p);
        ASSERT_EQ(CheckWorld(), "") << "seed " << seed << " after player " << slot << " left";
      }
    }
    for (IRefCounter* held : m_held) held->Drop();
    m_held.clear();
    Pool_DeleteAllPlayers();
    Pool_DeleteAllVehicles();
    Pool_DeleteAllTrains();
    // With the pools emptied this checks that the counts are back at 0, so the next seed starts
    // without leftovers.
    ASSERT_EQ(CheckWorld(), "") << "seed " << seed << " after clearing";
  }
}

}  // namespace
