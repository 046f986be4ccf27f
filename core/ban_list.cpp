// The ban list: banlist.xml (root "bans", one "ban" element per ban with the
// attributes ip, qnid, name and type), the name and QNID tables tested at
// join, and the IP bans handed to the network peer. A ban is stored once and
// a removal lifts it wherever it stands. The file is replaced through a
// temporary file, so a failed save never leaves a cut-off ban list.
#include "core/ban_list.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <tinyxml.h>

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "RakPeerInterface.h"

#include "core/hash_table.h"
#include "core/log.h"
#include "core/xml_file.h"

namespace {

const char kBanFile[] = "banlist.xml";
const char kBanTempFile[] = "banlist.xml.tmp";
const char kBanBrokenFile[] = "banlist.xml.broken";
// A field a ban does not have is written as the integer 0.
const char kNoValue[] = "0";
const uint32_t kTableBuckets = 100;

TiXmlDocument* g_pBanDocument = nullptr;
CStringHashTable* g_pBannedNames = nullptr;
CStringHashTable* g_pBannedQNIDs = nullptr;
RakPeerInterface* g_pBanPeer = nullptr;
// Set when banlist.xml exists but could not be read: its bans are not in
// force, and the file is kept aside rather than overwritten by the next save.
bool g_bBanFileUnreadable = false;

// The attribute that is in force for a ban type; null for other types.
const char* KeyAttribute(int iType) {
  switch (iType) {
    case BANTYPE_NAME: return "name";
    case BANTYPE_IP: return "ip";
    case BANTYPE_QNID: return "qnid";
    default: return nullptr;
  }
}

// Reads the type attribute as a decimal number (no digits read 0); false
// when the ban has none. Any number, negative ones included, is a type.
bool ReadType(const TiXmlElement* pBan, int* piType) {
  const char* szType = pBan->Attribute("type");
  if (!szType) return false;
  *piType = (int)strtol(szType, nullptr, 10);
  return true;
}

// The type of a ban that has the attribute; 0 (no type in force) otherwise.
int TypeOf(const TiXmlElement* pBan) {
  int iType = 0;
  return ReadType(pBan, &iType) ? iType : 0;
}

// The in-force value of a ban: the attribute its type names, or null.
const char* KeyOf(const TiXmlElement* pBan) {
  const char* szKey = KeyAttribute(TypeOf(pBan));
  return szKey ? pBan->Attribute(szKey) : nullptr;
}

bool Ready() { return g_pBanDocument && g_pBannedNames && g_pBannedQNIDs && g_pBanPeer; }

TiXmlElement* FirstBan(TiXmlElement* pBans) { return pBans ? pBans->FirstChildElement("ban") : nullptr; }

TiXmlElement* BansElement() { return g_pBanDocument->FirstChildElement("bans"); }

// True when a ban of that type with that in-force value is stored.
bool IsStored(int iType, const char* szValue) {
  for (TiXmlElement* pBan = FirstBan(BansElement()); pBan; pBan = pBan->NextSiblingElement("ban")) {
    const char* szKey = KeyOf(pBan);
    if (TypeOf(pBan) == iType && szKey && strcmp(szKey, szValue) == 0) return true;
  }
  return false;
}

void Enforce(int iType, const char* szValue) {
  switch (iType) {
    case BANTYPE_NAME: CStringHashTable::Put(g_pBannedNames, szValue, (void*)1); break;
    case BANTYPE_IP: g_pBanPeer->AddToBanList(szValue, 0); break;
    case BANTYPE_QNID: CStringHashTable::Put(g_pBannedQNIDs, szValue, (void*)1); break;
    default: break;
  }
}

void Lift(int iType, const char* szValue) {
  switch (iType) {
    case BANTYPE_NAME: CStringHashTable::Remove(g_pBannedNames, szValue); break;
    case BANTYPE_IP: g_pBanPeer->RemoveFromBanList(szValue); break;
    case BANTYPE_QNID: CStringHashTable::Remove(g_pBannedQNIDs, szValue); break;
    default: break;
  }
}

// Appends a ban element, making the bans element when there is none.
void AppendBan(const char* szIP, const char* szQNID, const char* szName, int iType) {
  TiXmlElement* pBans = BansElement();
  if (!pBans) pBans = g_pBanDocument->LinkEndChild(new TiXmlElement("bans"))->ToElement();
  TiXmlElement* pBan = new TiXmlElement("ban");
  pBan->SetAttribute("ip", szIP);
  pBan->SetAttribute("qnid", szQNID);
  pBan->SetAttribute("name", szName);
  pBan->SetAttribute("type", iType);
  pBans->LinkEndChild(pBan);
}

// Writes the document to a temporary file and renames it over banlist.xml.
// A failure leaves the old file as it was and is reported; the change stays
// in force for this run.
bool SaveBanDocument() {
  FILE* pFile = fopen(kBanTempFile, "w");
  bool bOk = pFile && g_pBanDocument->SaveFile(pFile);
  if (pFile) {
    bOk = fflush(pFile) == 0 && bOk;
    bOk = fsync(fileno(pFile)) == 0 && bOk;
    bOk = fclose(pFile) == 0 && bOk;
  }
  if (bOk && g_bBanFileUnreadable) {
    g_bBanFileUnreadable = false;
    if (rename(kBanFile, kBanBrokenFile) == 0) {
      Log_Print("WARNING", 2, "%s could not be read; it is kept as %s.", kBanFile, kBanBrokenFile);
      Log_WriteServerLog("%s could not be read; it is kept as %s.", 3, kBanFile, kBanBrokenFile);
    }
  }
  if (bOk) bOk = rename(kBanTempFile, kBanFile) == 0;
  if (bOk) return true;
  int iError = errno;
  if (pFile) remove(kBanTempFile);
  Log_Print("WARNING", 2, "Could not save the ban list to %s (%s); the change holds until the server stops.", kBanFile,
            strerror(iError));
  Log_WriteServerLog("Could not save the ban list to %s (%s); the change holds until the server stops.", 3, kBanFile,
                     strerror(iError));
  return false;
}

}  // namespace

void Ban_Load() {
  delete g_pBanDocument;
  g_pBanDocument = new (std::nothrow) TiXmlDocument(kBanFile);
  // A missing or empty file is an empty list. A file that cannot be read
  // as XML is reported, since none of its bans are in force; it is kept.
  g_bBanFileUnreadable = false;
  XmlFileProblem problem = XML_FILE_OK;
  if (g_pBanDocument && !Xml_LoadFile(g_pBanDocument, kBanFile, &problem)) {
    g_bBanFileUnreadable = problem != XML_FILE_MISSING && problem != XML_FILE_EMPTY;
    if (g_bBanFileUnreadable) {
      std::string reason = Xml_DescribeProblem(problem, g_pBanDocument);
      Log_Print("WARNING", 2, "%s cannot be read: %s. No bans are in force from it; the file is kept.", kBanFile,
                reason.c_str());
      Log_WriteServerLog("%s cannot be read: %s. No bans are in force from it; the file is kept.", 3, kBanFile,
                         reason.c_str());
    }
    g_pBanDocument->Clear();
  }
  if (g_pBannedNames) CStringHashTable::Destroy(g_pBannedNames);
  if (g_pBannedQNIDs) CStringHashTable::Destroy(g_pBannedQNIDs);
  g_pBannedNames = CStringHashTable::Create(kTableBuckets);
  g_pBannedQNIDs = CStringHashTable::Create(kTableBuckets);
}

void Ban_Free() {
  delete g_pBanDocument;
  g_pBanDocument = nullptr;
  if (g_pBannedNames) CStringHashTable::Destroy(g_pBannedNames);
  if (g_pBannedQNIDs) CStringHashTable::Destroy(g_pBannedQNIDs);
  g_pBannedNames = nullptr;
  g_pBannedQNIDs = nullptr;
  g_pBanPeer = nullptr;
}

void Ban_SetPeer(RakPeerInterface* pPeer) { g_pBanPeer = pPeer; }

void Ban_ApplyToPeer() {
  if (!Ready()) return;
  for (TiXmlElement* pBan = FirstBan(BansElement()); pBan; pBan = pBan->NextSiblingElement("ban")) {
    if (const char* szKey = KeyOf(pBan)) Enforce(TypeOf(pBan), szKey);
  }
}

bool Ban_IsBanned(const char* szName, const char* szQNID) {
  if (!g_pBannedNames || !g_pBannedQNIDs) return false;
  if (szName && CStringHashTable::Get(g_pBannedNames, szName)) return true;
  return szQNID && CStringHashTable::Get(g_pBannedQNIDs, szQNID);
}

bool Ban_Add(const char* szValue, bool bIP) {
  if (!Ready() || !szValue || !szValue[0]) return false;
  int iType = bIP ? BANTYPE_IP : BANTYPE_QNID;
  if (!IsStored(iType, szValue)) {
    AppendBan(bIP ? szValue : kNoValue, bIP ? kNoValue : szValue, kNoValue, iType);
    SaveBanDocument();
  }
  Enforce(iType, szValue);
  return true;
}

bool Ban_AddPlayer(const char* szIP, const char* szQNID, const char* szName, int iType) {
  if (!Ready()) return false;
  szIP = szIP ? szIP : "";
  szQNID = szQNID ? szQNID : "";
  szName = szName ? szName : "";
  const char* szKey = iType == BANTYPE_NAME ? szName : iType == BANTYPE_IP ? szIP : szQNID;
  // A type that is not in force is stored as given, every time.
  if (!KeyAttribute(iType) || !IsStored(iType, szKey)) {
    AppendBan(szIP, szQNID, szName, iType);
    SaveBanDocument();
  }
  if (KeyAttribute(iType)) Enforce(iType, szKey);
  return true;
}

bool Ban_Remove(int iType, const char* szValue) {
  const char* szField = KeyAttribute(iType);
  if (!Ready() || !szField || !szValue) return false;
  TiXmlElement* pBans = BansElement();
  // Every ban whose field equals the value goes. A "0" that only stands for
  // a field the ban does not have matches nothing but a ban of that type.
  std::vector<std::pair<int, std::string>> lifted;
  int iRemoved = 0;
  for (TiXmlElement* pBan = FirstBan(pBans); pBan;) {
    TiXmlElement* pNext = pBan->NextSiblingElement("ban");
    int iOwnType = 0;
    const char* szFieldValue = pBan->Attribute(szField);
    if (ReadType(pBan, &iOwnType) && szFieldValue && strcmp(szFieldValue, szValue) == 0 &&
        (iOwnType == iType || strcmp(szFieldValue, kNoValue) != 0)) {
      if (const char* szKey = KeyOf(pBan)) lifted.emplace_back(iOwnType, szKey);
      pBans->RemoveChild(pBan);
      ++iRemoved;
    }
    pBan = pNext;
  }
  if (iRemoved == 0) return false;  // nothing matched: the file is not touched
  if (iType == BANTYPE_IP) lifted.emplace_back(BANTYPE_IP, szValue);
  // Lift what no remaining ban still holds in force.
  for (const auto& ban : lifted) {
    if (!IsStored(ban.first, ban.second.c_str())) Lift(ban.first, ban.second.c_str());
  }
  SaveBanDocument();
  return true;
}
