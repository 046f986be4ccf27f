// The ban list: banlist.xml as stored and saved, bans in force at join and on
// the peer, one stored copy per ban, removal everywhere, and failed saves.
#include "core/ban_list.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "RakPeerInterface.h"

#include "core/log.h"
#include "tests/lib/raknet/null_peer.h"

namespace {

// Keeps the peer's ban list as the ban module leaves it; nothing else of the
// peer is used.
class RecordingPeer : public NullPeer {
 public:
  void AddToBanList(const char* szIP, RakNetTime milliseconds) override { banned[szIP] = milliseconds; }
  void RemoveFromBanList(const char* szIP) override {
    banned.erase(szIP);
    removed.push_back(szIP);
  }
  void ClearBanList() override { banned.clear(); }
  bool IsBanned(const char* szIP) override { return banned.count(szIP) != 0; }
  bool IsBanned(const std::string& ip) { return IsBanned(ip.c_str()); }

  std::map<std::string, RakNetTime> banned;
  std::vector<std::string> removed;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Each test runs in a fresh folder, with the server log and the console
// captured, and ends with the ban list freed.
class BanList : public ::testing::Test {
 protected:
  void SetUp() override {
    char szTemplate[] = "/tmp/ban_list_test_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(szTemplate));
    m_dir = szTemplate;
    ASSERT_NE(nullptr, getcwd(m_szOldDir, sizeof(m_szOldDir)));
    ASSERT_EQ(0, chdir(m_dir.c_str()));
    snprintf(g_szServerLogPath, sizeof(g_szServerLogPath), "%s/ServerLog.log", m_dir.c_str());
    g_iLogMinLevel = 1;
    m_pConsole = tmpfile();
    Log_SetConsoleStreamForTesting(m_pConsole);
  }
  void TearDown() override {
    Ban_Free();
    Log_SetConsoleStreamForTesting(nullptr);
    if (m_pConsole) fclose(m_pConsole);
    g_szServerLogPath[0] = '\0';
    ASSERT_EQ(0, chdir(m_szOldDir));
    std::string cmd = "rm -rf '" + m_dir + "'";
    ASSERT_EQ(0, system(cmd.c_str()));
  }

  void UseFixture(const char* name) {
    std::ofstream(m_dir + "/banlist.xml", std::ios::binary)
        << ReadFile(std::string(SERVER_TEST_DATA) + "/core/" + name);
  }
  void LoadAndStart() {
    Ban_Load();
    Ban_SetPeer(&m_peer);
    Ban_ApplyToPeer();
  }
  std::string BanFile() const { return ReadFile(m_dir + "/banlist.xml"); }
  std::string Console() const {
    fflush(m_pConsole);
    rewind(m_pConsole);
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof(buf), m_pConsole)) out += buf;
    return out;
  }
  std::string ServerLog() const { return ReadFile(m_dir + "/ServerLog.log"); }

  std::string m_dir;
  char m_szOldDir[4096];
  FILE* m_pConsole = nullptr;
  RecordingPeer m_peer;
};

TEST_F(BanList, AddressBanIntoAMissingFile) {
  LoadAndStart();
  EXPECT_TRUE(Ban_Add("10.0.0.5", true));
  EXPECT_EQ("<bans>\n    <ban ip=\"10.0.0.5\" qnid=\"0\" name=\"0\" type=\"2\" />\n</bans>\n", BanFile());
  ASSERT_TRUE(m_peer.IsBanned("10.0.0.5"));
  EXPECT_EQ(0u, m_peer.banned["10.0.0.5"]);  // for ever
  EXPECT_FALSE(FileExists(m_dir + "/banlist.xml.tmp"));
  // The same ban again is stored once.
  EXPECT_TRUE(Ban_Add("10.0.0.5", true));
  EXPECT_EQ(1u, m_peer.banned.size());
  EXPECT_EQ("<bans>\n    <ban ip=\"10.0.0.5\" qnid=\"0\" name=\"0\" type=\"2\" />\n</bans>\n", BanFile());
  EXPECT_EQ("", Console());
}

TEST_F(BanList, NothingChangesBeforeThePeerExists) {
  Ban_Load();
  EXPECT_FALSE(Ban_Add("10.0.0.5", true));
  EXPECT_FALSE(Ban_AddPlayer("1.2.3.4", "QN", "Bob", BANTYPE_NAME));
  EXPECT_FALSE(Ban_Remove(BANTYPE_IP, "10.0.0.5"));
  EXPECT_FALSE(FileExists(m_dir + "/banlist.xml"));
  EXPECT_FALSE(Ban_IsBanned("Bob", "QN"));
  Ban_Free();
  EXPECT_FALSE(Ban_IsBanned("Bob", "QN"));  // no tables at all
}

TEST_F(BanList, NameAndQNIDBansAreExactAndCaseSensitive) {
  LoadAndStart();
  EXPECT_TRUE(Ban_Add("QN-ABC", false));
  EXPECT_TRUE(Ban_AddPlayer("9.9.9.9", "QN-BOB", "Bob", BANTYPE_NAME));
  struct {
    const char* name;
    const char* qnid;
    bool banned;
  } cases[] = {{"Alice", "QN-ABC", true}, {"Alice", "qn-abc", false}, {"Alice", "QN-AB", false},
               {"Bob", "QN-1", true},     {"bob", "QN-1", false},     {"Bobby", "QN-BOB", false},
               {nullptr, "QN-ABC", true}, {"Bob", nullptr, true},     {nullptr, nullptr, false}};
  for (auto& c : cases)
    EXPECT_EQ(c.banned, Ban_IsBanned(c.name, c.qnid)) << (c.name ? c.name : "-") << " " << (c.qnid ? c.qnid : "-");
  // A name ban of a player records his address and QNID without banning them.
  EXPECT_FALSE(m_peer.IsBanned("9.9.9.9"));
  EXPECT_FALSE(Ban_IsBanned("Alice", "QN-BOB"));
  EXPECT_NE(std::string::npos, BanFile().find("<ban ip=\"0\" qnid=\"QN-ABC\" name=\"0\" type=\"3\" />\n"
                                              "    <ban ip=\"9.9.9.9\" qnid=\"QN-BOB\" name=\"Bob\" type=\"1\" />"));
}

TEST_F(BanList, StoredBansComeIntoForceWithThePeer) {
  UseFixture("banlist_mixed.xml");
  Ban_Load();
  EXPECT_FALSE(Ban_IsBanned("Eve", "QN-X"));  // tables stay empty until the peer starts
  Ban_SetPeer(&m_peer);
  Ban_ApplyToPeer();
  // Only the first bans element; elements without their key or type, and
  // other elements, are skipped; type 5 is kept without effect.
  std::map<std::string, RakNetTime> expected = {{"1.1.1.1", 0}, {"2.2.2.2", 0}};
  EXPECT_EQ(expected, m_peer.banned);
  EXPECT_TRUE(Ban_IsBanned("Eve", ""));
  EXPECT_TRUE(Ban_IsBanned("", "QN-X"));
  EXPECT_FALSE(Ban_IsBanned("Bob", "QN-BOB"));  // Bob's ban is by address
  EXPECT_FALSE(Ban_IsBanned("Five", "QN-T5"));
  EXPECT_FALSE(Ban_IsBanned("NoType", ""));
  // A later save keeps the type 5 element and the declaration line.
  EXPECT_TRUE(Ban_Add("QN-NEW", false));
  std::string file = BanFile();
  EXPECT_EQ(0u, file.find("<?xml version=\"1.0\" ?>\n"));
  EXPECT_NE(std::string::npos, file.find("name=\"Five\" type=\"5\""));
  EXPECT_NE(std::string::npos, file.find("<ban ip=\"0\" qnid=\"QN-NEW\" name=\"0\" type=\"3\" />\n</bans>\n<bans>"));
}

TEST_F(BanList, RemovalLiftsTheBanEverywhere) {
  UseFixture("banlist_mixed.xml");
  LoadAndStart();
  // Both stored copies of 1.1.1.1 go, and the peer lets it in again.
  EXPECT_TRUE(Ban_Remove(BANTYPE_IP, "1.1.1.1"));
  EXPECT_FALSE(m_peer.IsBanned("1.1.1.1"));
  EXPECT_EQ(std::string::npos, BanFile().find("1.1.1.1"));
  // Removing Bob by name removes his address ban from the peer as well.
  EXPECT_TRUE(Ban_Remove(BANTYPE_NAME, "Bob"));
  EXPECT_FALSE(m_peer.IsBanned("2.2.2.2"));
  EXPECT_EQ(std::string::npos, BanFile().find("Bob"));
  // Eve by QNID: her name ban is lifted.
  EXPECT_TRUE(Ban_Remove(BANTYPE_QNID, "QN-EVE"));
  EXPECT_FALSE(Ban_IsBanned("Eve", ""));
  EXPECT_TRUE(Ban_IsBanned("", "QN-X"));
  EXPECT_TRUE(Ban_Remove(BANTYPE_QNID, "QN-X"));
  EXPECT_FALSE(Ban_IsBanned("", "QN-X"));
  EXPECT_FALSE(Ban_Remove(BANTYPE_QNID, "QN-X"));
  EXPECT_FALSE(Ban_Remove(4, "x"));
}

TEST_F(BanList, ARemovalThatMatchesNothingLeavesTheFileAlone) {
  UseFixture("banlist_compact.xml");
  LoadAndStart();
  EXPECT_FALSE(Ban_Remove(BANTYPE_IP, "9.9.9.9"));
  // "0" stands for a field an address ban does not have; it is no QNID.
  EXPECT_FALSE(Ban_Remove(BANTYPE_QNID, "0"));
  EXPECT_FALSE(Ban_Remove(BANTYPE_NAME, "0"));
  EXPECT_EQ("<bans><ban ip=\"1.2.3.4\" qnid=\"0\" name=\"0\" type=\"2\"/></bans>", BanFile());
  EXPECT_TRUE(m_peer.IsBanned("1.2.3.4"));
  EXPECT_TRUE(m_peer.removed.empty());
}

TEST_F(BanList, AnyTypeNumberCountsButAMissingTypeNeverMatches) {
  std::ofstream(m_dir + "/banlist.xml") << "<bans><ban ip=\"8.8.8.8\" qnid=\"0\" name=\"Neg\" type=\"-1\"/>"
                                           "<ban ip=\"8.8.8.8\" qnid=\"0\" name=\"NoType\"/></bans>";
  LoadAndStart();
  EXPECT_TRUE(m_peer.banned.empty());  // neither is in force
  // A negative type is still a type: the removal finds that ban, and only it.
  EXPECT_TRUE(Ban_Remove(BANTYPE_IP, "8.8.8.8"));
  EXPECT_EQ("<bans>\n    <ban ip=\"8.8.8.8\" qnid=\"0\" name=\"NoType\" />\n</bans>\n", BanFile());
  EXPECT_FALSE(Ban_Remove(BANTYPE_NAME, "NoType"));
}

TEST_F(BanList, AnAddressStillBannedByAnotherBanStaysBanned) {
  LoadAndStart();
  EXPECT_TRUE(Ban_AddPlayer("5.6.7.8", "QN-A", "Ann", BANTYPE_IP));
  EXPECT_TRUE(Ban_AddPlayer("5.6.7.8", "QN-B", "Ben", BANTYPE_QNID));
  EXPECT_TRUE(Ban_Remove(BANTYPE_IP, "5.6.7.8"));  // both records carry the address
  EXPECT_FALSE(m_peer.IsBanned("5.6.7.8"));
  EXPECT_FALSE(Ban_IsBanned("", "QN-B"));
  EXPECT_TRUE(Ban_AddPlayer("5.6.7.8", "QN-A", "Ann", BANTYPE_IP));
  EXPECT_TRUE(Ban_AddPlayer("5.6.7.8", "QN-C", "Cid", BANTYPE_NAME));
  EXPECT_TRUE(Ban_Remove(BANTYPE_NAME, "Cid"));
  EXPECT_TRUE(m_peer.IsBanned("5.6.7.8"));  // Ann's address ban remains
  EXPECT_EQ(1u, m_peer.banned.size());
}

TEST_F(BanList, BrokenFileIsTreatedAsEmptyAndKeptAside) {
  UseFixture("banlist_broken.xml");
  std::string broken = BanFile();
  LoadAndStart();
  EXPECT_TRUE(m_peer.banned.empty());
  EXPECT_TRUE(Ban_Add("QN-1", false));
  EXPECT_EQ("<bans>\n    <ban ip=\"0\" qnid=\"QN-1\" name=\"0\" type=\"3\" />\n</bans>\n", BanFile());
  // The unreadable file is not lost under the new one.
  EXPECT_EQ(broken, ReadFile(m_dir + "/banlist.xml.broken"));
  EXPECT_NE(std::string::npos, Console().find("banlist.xml could not be read; it is kept as banlist.xml.broken."));
  EXPECT_TRUE(Ban_Add("QN-2", false));
  EXPECT_EQ(broken, ReadFile(m_dir + "/banlist.xml.broken"));
}

TEST_F(BanList, AnUnreadableFileIsReportedAtLoadAndKept) {
  struct Case {
    const char* name;
    std::string text;
    const char* reason;
  };
  std::string deep;
  for (int i = 0; i < 40000; ++i) deep += "<bans>";
  const Case cases[] = {
      {"nested 40,000 levels deep", deep, "its elements nest deeper than 256 levels"},
      {"binary",
       std::string("\x7f"
                   "ELF\x02\x01\x01\0\0\0<bans>",
                   16),
       "it holds binary data"},
      {"not XML", "10.0.0.5\n10.0.0.6\n", "it is not XML (no element in it)"},
      {"broken XML", ReadFile(std::string(SERVER_TEST_DATA) + "/core/banlist_broken.xml"), "it is not XML ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(m_dir + "/banlist.xml", std::ios::binary) << c.text;
    ASSERT_EQ(0, ftruncate(fileno(m_pConsole), 0));
    rewind(m_pConsole);
    LoadAndStart();
    EXPECT_TRUE(m_peer.banned.empty());
    std::string report = std::string("banlist.xml cannot be read: ") + c.reason;
    EXPECT_NE(std::string::npos, Console().find("WARNING: \033[0;1m" + report)) << Console();
    EXPECT_NE(std::string::npos, Console().find("No bans are in force from it; the file is kept.\n"));
    EXPECT_NE(std::string::npos, ServerLog().find("> " + report));
    EXPECT_EQ(c.text, BanFile()) << "the file is left as it was";
    Ban_Free();
  }
  // A missing, empty or blank file is an empty list, without a word.
  for (const char* text : {"", " \n\t\r\n"}) {
    std::ofstream(m_dir + "/banlist.xml", std::ios::binary) << text;
    ASSERT_EQ(0, ftruncate(fileno(m_pConsole), 0));
    rewind(m_pConsole);
    LoadAndStart();
    EXPECT_EQ("", Console());
    Ban_Free();
  }
}

TEST_F(BanList, FailedSaveKeepsTheOldFileAndIsReported) {
  UseFixture("banlist_compact.xml");
  LoadAndStart();
  // A folder where the temporary file would go makes the save fail.
  ASSERT_EQ(0, mkdir((m_dir + "/banlist.xml.tmp").c_str(), 0755));
  EXPECT_TRUE(Ban_Add("10.0.0.9", true));
  EXPECT_EQ("<bans><ban ip=\"1.2.3.4\" qnid=\"0\" name=\"0\" type=\"2\"/></bans>", BanFile());
  EXPECT_TRUE(m_peer.IsBanned("10.0.0.9"));  // in force for this run
  EXPECT_NE(std::string::npos, Console().find("WARNING: "));
  EXPECT_NE(std::string::npos, Console().find("Could not save the ban list to banlist.xml"));
  EXPECT_NE(std::string::npos, ServerLog().find("> Could not save the ban list to banlist.xml"));
  EXPECT_TRUE(FileExists(m_dir + "/banlist.xml.tmp"));  // the folder is left alone
  // Once saving works again, the next change stores both.
  ASSERT_EQ(0, rmdir((m_dir + "/banlist.xml.tmp").c_str()));
  EXPECT_TRUE(Ban_Add("QN-2", false));
  std::string file = BanFile();
  EXPECT_NE(std::string::npos, file.find("ip=\"1.2.3.4\""));
  EXPECT_NE(std::string::npos, file.find("ip=\"10.0.0.9\""));
  EXPECT_NE(std::string::npos, file.find("qnid=\"QN-2\""));
}

TEST_F(BanList, ReloadingStartsFromTheFile) {
  LoadAndStart();
  EXPECT_TRUE(Ban_AddPlayer("1.2.3.4", "QN-Z", "Zed & <Co>", BANTYPE_NAME));
  EXPECT_TRUE(Ban_AddPlayer("1.2.3.5", "QN-Y", "Yan", 7));  // stored, not in force
  Ban_Load();
  Ban_SetPeer(&m_peer);
  EXPECT_FALSE(Ban_IsBanned("Zed & <Co>", ""));
  Ban_ApplyToPeer();
  EXPECT_TRUE(Ban_IsBanned("Zed & <Co>", ""));
  EXPECT_FALSE(Ban_IsBanned("Yan", "QN-Y"));
  EXPECT_NE(std::string::npos, BanFile().find("name=\"Yan\" type=\"7\""));
}

}  // namespace
