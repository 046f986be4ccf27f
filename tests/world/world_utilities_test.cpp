// Text and geometry helpers: colour codes, sanitising, tokens, numbers,
// point-in-polygon and random strings.
#include "world/world_utilities.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>

static std::string Strip(const char* in, size_t size = 64) {
  char out[300];
  memset(out, 'X', sizeof(out));
  Util_StripColourCodes(in, out, size);
  return out;
}

TEST(WorldUtilities, StripColourCodes) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"[#FF0000]Bob", "Bob"},
      {"B[#FF0000]o[#1]b", "Bob"},
      {"[#]", "[#]"},
      {"[#FF00]x", "[#FF00]x"},  // seven characters: neither form
      {"end[#FF00", "end[#FF00"},  // a code cut by the end of the text stays
      {"[#12345", "[#12345"},
      {"[#1", "[#1"},
      {"[#x][#y]", ""},
  };
  for (auto& c : cases) EXPECT_EQ(c.out, Strip(c.in)) << c.in;
}

TEST(WorldUtilities, StripColourCodesStaysInsideTheOutput) {
  std::string longName(400, 'a');
  EXPECT_EQ(std::string(63, 'a'), Strip(longName.c_str(), 64));
  EXPECT_EQ(std::string(256, 'a'), Strip(longName.c_str(), 300));
  EXPECT_EQ("", Strip(longName.c_str(), 1));
}

TEST(WorldUtilities, SanitiseText) {
  char text[] = "100% \x01ok\t\xe9\x7f";
  Util_SanitiseText(text);
  EXPECT_STREQ("100? ?ok??\x7f", text);
}

TEST(WorldUtilities, ContainsNoCase) {
  EXPECT_TRUE(Util_ContainsNoCase("Sniper Rifle", "RIFLE"));
  EXPECT_TRUE(Util_ContainsNoCase("abc", ""));
  EXPECT_TRUE(Util_ContainsNoCase("", ""));
  EXPECT_FALSE(Util_ContainsNoCase("abc", "abcd"));
  EXPECT_FALSE(Util_ContainsNoCase("", "a"));
}

TEST(WorldUtilities, TokensPrefixesAndNumbers) {
  EXPECT_EQ(2, Util_CountTokens("a,,b,", ','));
  EXPECT_EQ(0, Util_CountTokens("", ','));
  EXPECT_EQ(0, Util_CountTokens(",,,", ','));
  EXPECT_EQ(3, Util_CountTokens(" x y  z", ' '));
  EXPECT_TRUE(Util_IsPrefix("ab", "abc"));
  EXPECT_TRUE(Util_IsPrefix("abc", "abc"));
  EXPECT_FALSE(Util_IsPrefix("", "abc"));
  EXPECT_FALSE(Util_IsPrefix("abcd", "abc"));
  struct {
    const char* text;
    bool numeric;
  } numbers[] = {{"0", true},    {"-12", true}, {"007", true},  {"", false},    {"-", false},
                 {"1.5", false}, {"+1", false}, {"12a", false}, {"1\n", false}, {"--1", false}};
  for (auto& c : numbers) EXPECT_EQ(c.numeric, Util_IsNumeric(c.text)) << c.text;
  char text[] = "MiXeD 1";
  EXPECT_EQ(text, Util_ToLower(text));
  EXPECT_STREQ("mixed 1", text);
  EXPECT_EQ(nullptr, Util_ToLower(nullptr));
}

TEST(WorldUtilities, WrapAngles) {
  Vector3 angles(-90.0f, 360.0f, 725.0f);
  Util_WrapAngles(angles);
  EXPECT_EQ(270.0f, angles.x);
  EXPECT_EQ(0.0f, angles.y);
  EXPECT_EQ(5.0f, angles.z);
  Vector3 big(-720.0f, 359.5f, 1080.25f);
  Util_WrapAngles(big);
  EXPECT_EQ(Vector3(0.0f, 359.5f, 0.25f), big);
}

TEST(WorldUtilities, PointInPolygon) {
  const float square[] = {0, 0, 2, 0, 2, 2, 0, 2};
  EXPECT_TRUE(Util_IsPointInPolygon(1, 1, 4, square));
  EXPECT_FALSE(Util_IsPointInPolygon(3, 1, 4, square));
  EXPECT_FALSE(Util_IsPointInPolygon(1, 3, 4, square));
  EXPECT_FALSE(Util_IsPointInPolygon(1, -1, 4, square));
  EXPECT_FALSE(Util_IsPointInPolygon(1, 1, 0, square));
  // A concave "U": the notch between the arms is outside.
  const float u[] = {0, 0, 3, 0, 3, 3, 2, 3, 2, 1, 1, 1, 1, 3, 0, 3};
  EXPECT_TRUE(Util_IsPointInPolygon(0.5f, 2, 8, u));
  EXPECT_FALSE(Util_IsPointInPolygon(1.5f, 2, 8, u));
  EXPECT_TRUE(Util_IsPointInPolygon(1.5f, 0.5f, 8, u));
}

TEST(WorldUtilities, RandomStringLengthAndAlphabet) {
  srand(7);
  for (int i = 0; i < 200; ++i) {
    char buf[16] = {0};
    Util_RandomString(buf, 10, 2);
    size_t len = strlen(buf);
    EXPECT_GE(len, 2u);
    EXPECT_LT(len, 10u);
    EXPECT_EQ(len, strspn(buf, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ123456789"));
  }
  char buf[4] = {0};
  Util_RandomString(buf, 2, 2);  // no length can be drawn: nothing written
  Util_RandomString(buf, 0, 0);
  EXPECT_STREQ("", buf);
}

TEST(WorldUtilities, FileExists) {
  EXPECT_TRUE(Util_FileExists(SERVER_TEST_DATA "/world/surface/QN/data/surface.dat"));
  EXPECT_FALSE(Util_FileExists(SERVER_TEST_DATA "/world/no such file"));
}
