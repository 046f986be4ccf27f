// The join-time world lists against a recording peer: each list inflated from
// its zlib block and read field by field, the player list of one player, the
// colour and turret rules of the vehicle record, spawn class weapon slots,
// the visibility marks, and the handling records one message each.
#include <gtest/gtest.h>

#include <zlib.h>

#include <memory>
#include <vector>

#include "net/framing.h"
#include "net/network.h"
#include "net/world_lists.h"
#include "net_test_support.h"
#include "world/car_colours.h"
#include "world/checkpoint.h"
#include "world/handling_data.h"
#include "world/pickup.h"
#include "world/player.h"
#include "world/pools.h"
#include "world/spawn_class.h"
#include "world/sphere.h"
#include "world/vehicle.h"

namespace {

using net_test::RecordingPeer;

// The list of one message: header 127/sub, then the zlib block.
struct List {
  // Kept beside the reader because the reader is built from a pointer into this buffer. Moving a
  // List moves the vector's heap block along with it, so the pointer stays good when Inflate
  // returns.
  std::vector<unsigned char> plain;
  std::unique_ptr<CNetReader> reader;
};

// Checks the sub id and unpacks the block that follows the two header bytes: plain length, packed
// length, then the packed bytes. It uses EXPECT throughout, since the fatal ASSERT forms of gtest
// need a function that returns void.
List Inflate(const RecordingPeer::Sent& sent, uint8_t subId) {
  List out;
  EXPECT_EQ(sent.SubId(), subId);
  CNetReader r = sent.Reader();
  r.SkipBytes(2);
  uint32_t length = r.U32(), packed = r.U32();
  std::vector<unsigned char> bytes(packed);
  EXPECT_TRUE(packed == 0 || r.Stream().Read(reinterpret_cast<char*>(bytes.data()), packed));
  // The message may end in up to seven unused bits; eight or more would mean another byte after
  // the block.
  EXPECT_LT(r.BitsLeft(), 8u) << "nothing after the block";
  // At least one byte is allocated so that data() is a real pointer even for a length of 0. The
  // vector's size is therefore 1 for both an empty and a one-byte list.
  out.plain.resize(length ? length : 1);
  // zlib reads this variable as the room available and overwrites it with the bytes produced.
  // Giving it the declared length makes a longer block fail with Z_BUF_ERROR, and the comparison
  // below catches a shorter one.
  uLongf plainLength = length;
  EXPECT_EQ(uncompress(out.plain.data(), &plainLength, bytes.data(), packed), Z_OK);
  EXPECT_EQ(plainLength, length);
  out.reader.reset(new CNetReader(out.plain.data(), length));
  return out;
}

// Gives each test a recording peer and one player who asks for the lists. Tests fill the pools,
// call a sender through SendOne, and read the captured message back through Inflate.
class WorldLists : public ::testing::Test {
 protected:
  void SetUp() override {
    Net_SetPeerForTesting(&m_peer);
    // Index 4 lies between the 1 and 9 used by the player list test, so leaving out the requester
    // shows as a gap in the middle.
    m_requester = Pool_NewPlayerAt(4);
    ASSERT_NE(m_requester, nullptr);
    m_requester->m_Address = SystemAddress(0x0400000A, 5004);
  }
  // The pools are global and would carry their entries into the next test, where list counts and
  // ids would no longer match. The peer is a member of the fixture, so its pointer has to be
  // withdrawn before the fixture is destroyed.
  void TearDown() override {
    Pool_DeleteAllPlayers();
    Pool_DeleteAllVehicles();
    Pool_DeleteAllPickups();
    Pool_DeleteAllCheckpoints();
    Pool_DeleteAllSpheres();
    Pool_DeleteAllSpawnClasses();
    Net_SetPeerForTesting(nullptr);
  }
  // Runs one sender and takes what the peer recorded. A list must be exactly one message, sent
  // reliably and in order to the requester's address and not broadcast.
  RecordingPeer::Sent SendOne(void (*sender)(CPlayerPool*)) {
    sender(m_requester);
    std::vector<RecordingPeer::Sent> sent = m_peer.TakeSent();
    EXPECT_EQ(sent.size(), 1u);
    if (sent.empty()) return RecordingPeer::Sent{{127, 0}, 16, HIGH_PRIORITY, RELIABLE, 0, {}, false};
    EXPECT_EQ(sent[0].target.systemAddress, m_requester->m_Address);
    EXPECT_FALSE(sent[0].broadcast);
    EXPECT_EQ(sent[0].reliability, RELIABLE_ORDERED);
    return sent[0];
  }

  net_test::FakeClock m_clock;
  RecordingPeer m_peer;
  CPlayerPool* m_requester = nullptr;
};

TEST_F(WorldLists, PlayerListSkipsTheRequesterAndCutsUnjoinedRecords) {
  List alone = Inflate(SendOne(Net_SendPlayerList), 20);
  EXPECT_EQ(alone.reader->CompressedU8(), 0);
  EXPECT_EQ(alone.plain.size(), 1u) << "count 0 and no record";

  CPlayerPool* waiting = Pool_NewPlayerAt(1);
  CPlayerPool* joined = Pool_NewPlayerAt(9);
  joined->m_bJoined = 1;
  snprintf(joined->m_szColouredName, sizeof joined->m_szColouredName, "[#FF0000]Bob");
  joined->m_ucHealth = 77;
  joined->m_iScore = -5;
  joined->m_ucFlags = PLAYERFLAG_SPAWNED;
  joined->m_ucNametag = 1;
  joined->m_NametagColour = Colour(1, 2, 3);
  (void)waiting;
  // Ids come out ascending, 1 and then 9. The record for player 1 is only its id and a false bit,
  // so the next value read is already the id of player 9.
  List two = Inflate(SendOne(Net_SendPlayerList), 20);
  CNetReader& r = *two.reader;
  EXPECT_EQ(r.CompressedU8(), 2);
  EXPECT_EQ(r.CompressedU8(), 1);
  EXPECT_FALSE(r.Bit()) << "not joined: the record ends";
  EXPECT_EQ(r.CompressedU8(), 9);
  EXPECT_TRUE(r.Bit());
  char name[64];
  r.String(name, sizeof name);
  EXPECT_STREQ(name, "[#FF0000]Bob");
  // Fields without an expectation must still be read, in order and with the right type. The stream
  // has no field markers, so one read left out would shift every later value.
  r.Vector();
  r.F32();
  EXPECT_EQ(r.CompressedU8(), 77);
  for (int i = 0; i < 7; i++) r.CompressedU8();
  EXPECT_EQ(r.CompactI32(), -5);
  EXPECT_EQ(r.CompactU16(), 0);
  EXPECT_TRUE(r.Bit()) << "spawned";
  for (int i = 0; i < 4; i++) r.CompressedU8();
  EXPECT_TRUE(r.Bit());
  EXPECT_EQ(r.CompressedU8(), 1);
  EXPECT_EQ(r.CompressedU8(), 2);
  EXPECT_EQ(r.CompressedU8(), 3);
  EXPECT_TRUE(r.IsComplete());
}

// Four vehicles are created from the table and the list is read back against the same table, so
// the order of the rows is also the expected order of the records.
TEST_F(WorldLists, VehicleRecordsAndTheirMarks) {
  CCarPaletteColour* palette = Data_NewCarPaletteColour(7);
  ASSERT_NE(palette, nullptr);
  palette->m_ucRed = 10;
  palette->m_ucGreen = 20;
  palette->m_ucBlue = 30;
  // A colour of 255, or an index with no palette entry, in either place makes both colours go out
  // as RGB. In the last row colour 1 is the valid entry 7, yet red is 200 because colour 2 fails.
  const struct {
    uint32_t model;
    uint8_t colour1, colour2;
    bool wrecked;
    float health;
    // Health divided by four with the fraction dropped: 1000 gives 250, 100 gives 25, and 999.9
    // gives 249.975 and so 249.
    int health_byte;
    bool turret;
    int red;  // first colour's red
  } cases[] = {
      {90, 7, 7, false, 1000.0f, 250, false, 10},
      {91, 255, 7, true, 100.0f, 25, false, 200},  // an RGB colour 1: both RGB
      {97, 7, 7, false, 999.9f, 249, true, 10},
      {122, 7, 200, false, 1000.0f, 250, true, 200},  // palette 200 does not exist
  };
  for (const auto& c : cases) {
    CVehiclePool* v = Pool_NewVehicle();
    ASSERT_NE(v, nullptr);
    v->SetModel(c.model);
    v->m_ucColour1 = c.colour1;
    v->m_ucColour2 = c.colour2;
    // Every vehicle gets this colour, whichever rule applies to it. A red of 10 in the record then
    // proves the palette was used, and 200 proves the RGB value was.
    v->m_RGBColour1 = Colour(200, 201, 202);
    v->m_fHealth = c.health;
    v->SetWrecked(c.wrecked);
    v->SetStreamedIn(m_requester->GetID(), true);
  }
  List list = Inflate(SendOne(Net_SendVehicleList), 21);
  CNetReader& r = *list.reader;
  EXPECT_EQ(r.CompactU16(), 4);
  // Ids are expected to run from 0, which holds only if the vehicle pool was empty when the test
  // began.
  uint16_t id = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(r.CompactU16(), id) << "model " << c.model;
    EXPECT_EQ(r.CompactI32(), (int32_t)c.model);
    r.ScaledVector();
    r.F32();
    EXPECT_EQ(r.CompressedU8(), c.health_byte) << "model " << c.model;
    r.CompressedU8();
    EXPECT_EQ(r.CompressedU8(), c.red) << "model " << c.model;
    for (int i = 0; i < 5; i++) r.CompressedU8();
    r.CompressedU8();
    r.CompressedU8();
    // The two floats exist only in the records of turret models. Reading them for another model,
    // or missing them here, would put the wrecked bit and all that follows out of step.
    if (c.turret) {
      r.F32();
      r.F32();
    }
    EXPECT_EQ(r.Bit(), c.wrecked) << "model " << c.model;
    r.Bit();
    r.Bit();
    r.CompressedU8();
    r.CompressedU8();
    r.Bit();
    for (int i = 0; i < 10; i++) r.CompressedU8();
    r.CompactU32();
    r.CompactU32();
    r.Bit();
    for (int i = 0; i < 4; i++) r.CompressedU8();
    r.CompactU16();
    CVehiclePool* v = Pool_GetVehicle(id);
    // Sending the list changes the vehicle itself: the requester now counts as knowing it, and the
    // streamed-in mark set above is cleared.
    EXPECT_TRUE(v->IsKnownTo(m_requester->GetID()));
    EXPECT_FALSE(v->IsStreamedIn(m_requester->GetID()));
    id++;
  }
  EXPECT_TRUE(r.IsComplete());
  EXPECT_LT(r.BitsLeft(), 8u) << "every record read to its end";
  // Entry 7 of the shared palette was overwritten above, so the colours are loaded again for later
  // tests.
  Data_LoadCarColours();
}

TEST_F(WorldLists, SpawnClassWeaponSlots) {
  CSpawnClass* c = Pool_NewSpawnClass();
  ASSERT_NE(c, nullptr);
  c->m_ucWeapons[0] = 5;
  c->m_uiAmmo[0] = 300;
  c->m_ucWeapons[3] = 9;
  // 70000 does not fit in 16 bits, so this slot also shows that the ammunition is not cut to a
  // short.
  c->m_uiAmmo[3] = 70000;
  List list = Inflate(SendOne(Net_SendSpawnClassList), 18);
  CNetReader& r = *list.reader;
  EXPECT_EQ(r.CompressedU8(), 1);
  EXPECT_EQ(r.CompressedU8(), c->GetID());
  for (int i = 0; i < 4; i++) r.CompressedU8();
  r.Vector();
  r.F32();
  // Each of the twelve slots costs one bit; weapon and ammunition follow only when it is set.
  // Filling slots 0 and 3 puts empty slots both between and after the held ones.
  for (int slot = 0; slot < 12; slot++) {
    bool held = r.Bit();
    EXPECT_EQ(held, slot == 0 || slot == 3) << "slot " << slot;
    if (!held) continue;
    EXPECT_EQ(r.CompressedU8(), slot == 0 ? 5 : 9);
    EXPECT_EQ(r.CompactU32(), slot == 0 ? 300u : 70000u);
  }
  EXPECT_TRUE(r.IsComplete());
  EXPECT_LT(r.BitsLeft(), 8u);
}

TEST_F(WorldLists, PickupCheckpointAndSphereMarks) {
  CPickupPool* pickup = Pool_NewPickup();
  CCheckpointPool* checkpoint = Pool_NewCheckpoint();
  CSpherePool* sphere = Pool_NewSphere();
  ASSERT_TRUE(pickup && checkpoint && sphere);
  uint8_t id = m_requester->GetID();
  // The streamed-in marks are set by hand so that their clearing by the list senders can be seen.
  pickup->SetStreamedIn(id, true);
  checkpoint->m_ucStreamedIn[id] = 1;
  sphere->m_ucStreamedIn[id] = 1;
  pickup->m_ucFlags |= PICKUPFLAG_TAKEN;
  List pickups = Inflate(SendOne(Net_SendPickupList), 23);
  EXPECT_EQ(pickups.reader->CompactU16(), 1);
  pickups.reader->CompactU16();
  pickups.reader->CompactI32();
  pickups.reader->ScaledVector();
  EXPECT_TRUE(pickups.reader->Bit()) << "taken";
  // The returned lists are dropped because Inflate itself checks the sub id, the lengths and the
  // zlib block.
  Inflate(SendOne(Net_SendCheckpointList), 24);
  Inflate(SendOne(Net_SendSphereList), 25);
  EXPECT_TRUE(pickup->IsKnownTo(id));
  EXPECT_FALSE(pickup->IsStreamedIn(id));
  EXPECT_EQ(checkpoint->m_ucKnownTo[id], 1);
  EXPECT_EQ(checkpoint->m_ucStreamedIn[id], 0);
  EXPECT_EQ(sphere->m_ucKnownTo[id], 1);
  EXPECT_EQ(sphere->m_ucStreamedIn[id], 0);
}

TEST_F(WorldLists, HandlingRecordsOneMessageEach) {
  Data_FreeHandling();
  Data_LoadDefaultHandling();
  // Without this check an empty table would pass, as the loop below would have nothing to look at.
  ASSERT_GT(g_usDefaultHandlingCount, 0);
  Net_SendHandlingList(m_requester);
  std::vector<RecordingPeer::Sent> sent = m_peer.TakeSent();
  ASSERT_EQ(sent.size(), (size_t)g_usCustomHandlingCount + g_usDefaultHandlingCount);
  // Starting at -1 allows model 0 as the first record. The strict comparison in the loop refuses
  // duplicates as well as a wrong order.
  int previous = -1;
  for (const auto& s : sent) {
    EXPECT_EQ(s.SubId(), 28);
    EXPECT_EQ(s.bytes[0], 127) << "not compressed, no time stamp";
    CNetReader r = s.Reader();
    r.SkipBytes(2);
    int model = r.CompactU16();
    EXPECT_GT(model, previous) << "ascending models";
    previous = model;
    EXPECT_EQ(r.CompactU16(), model);
    r.CompressedU8();
    r.Vector();
    r.Vector();
    for (int i = 0; i < 16; i++) r.F32();
    for (int i = 0; i < 5; i++) r.CompressedU8();
    r.CompactI32();
    r.CompactI32();
    r.CompactU32();
    r.CompactU32();
    EXPECT_FALSE(r.Bit()) << "a default record";
    EXPECT_TRUE(r.IsComplete());
  }
}

// The two conditions are tried apart: first no player while a peer is set, then a valid player
// while none is. The count at the end covers both.
TEST_F(WorldLists, NothingWithoutAPeerOrAPlayer) {
  Net_SendVehicleList(nullptr);
  Net_SetPeerForTesting(nullptr);
  Net_SendPlayerList(m_requester);
  Net_SendHandlingList(m_requester);
  Net_SetPeerForTesting(&m_peer);
  EXPECT_EQ(m_peer.SentCount(), 0u);
}

}  // namespace
