// Vector3, Vector2D, Colour and Vector3i.
#include <gtest/gtest.h>

#include <math.h>

#include "core/vector.h"

// Runs the value types on small literal inputs whose results can be worked out by hand. Float
// vectors compare with a tolerance, integer ones exactly, and Colour equality leaves alpha out, so
// alpha has its own checks below. Each test builds its own values and needs no set-up or order.
TEST(Vector3, EqualityHasAnAbsoluteTolerance) {
  // The first pair differs by about 0.0000005 and counts as equal, the second by about 0.000002
  // and does not. The limit lies between them and applies to each component.
  EXPECT_TRUE(Vector3(1, 2, 3) == Vector3(1.0000005f, 2, 3));
  EXPECT_FALSE(Vector3(1, 2, 3) == Vector3(1.000002f, 2, 3));
  EXPECT_TRUE(Vector3(1, 2, 3) != Vector3(1, 2, 3.1f));
  EXPECT_TRUE(Vector3(0.0000009f, -0.000001f, 0).IsZero());
  EXPECT_FALSE(Vector3(0, 0.00001f, 0).IsZero());
}

// One vector is greater only if every component is. (2, 0, 2) and (1, 1, 1) are therefore neither
// greater nor less, so a false > does not imply <=.
TEST(Vector3, OrderingIsPartial) {
  EXPECT_TRUE(Vector3(2, 2, 2) > Vector3(1, 1, 1));
  EXPECT_TRUE(Vector3(1, 1, 1) < Vector3(2, 2, 2));
  EXPECT_FALSE(Vector3(2, 0, 2) > Vector3(1, 1, 1));
  EXPECT_FALSE(Vector3(2, 0, 2) < Vector3(1, 1, 1));
  EXPECT_FALSE(Vector3(1, 1, 1) > Vector3(1, 1, 1));
}

TEST(Vector3, Arithmetic) {
  Vector3 v(3, 4, 0);
  EXPECT_FLOAT_EQ(v.Length(), 5.0f);
  EXPECT_FLOAT_EQ(v.Normalise(), 5.0f);
  EXPECT_TRUE(v == Vector3(0.6f, 0.8f, 0));
  // A zero vector has no direction: Normalise returns length 0 and leaves the components as they
  // were instead of dividing by 0.
  Vector3 zero;
  EXPECT_EQ(zero.Normalise(), 0.0f);
  EXPECT_TRUE(zero == Vector3(0, 0, 0));
  EXPECT_TRUE(Vector3(1, 2, 3) + 1.0f == Vector3(2, 3, 4));
  EXPECT_TRUE(Vector3(1, 2, 3) * Vector3(2, 2, 2) - Vector3(1, 1, 1) == Vector3(1, 3, 5));
  EXPECT_TRUE(-Vector3(1, -2, 3) == Vector3(-1, 2, -3));
  EXPECT_TRUE(Vector3(2, 4, 8) / 2.0f == Vector3(1, 2, 4));
  EXPECT_TRUE(isinf((Vector3(1, 1, 1) / 0.0f).x));
  EXPECT_FLOAT_EQ(DotProduct(Vector3(1, 2, 3), Vector3(4, 5, 6)), 32.0f);
  EXPECT_FLOAT_EQ(Util_GetDistance3D(Vector3(1, 1, 1), Vector3(4, 5, 1)), 5.0f);
  EXPECT_FLOAT_EQ(Util_GetDistanceSquared3D(Vector3(1, 1, 1), Vector3(4, 5, 1)), 25.0f);
  EXPECT_TRUE(Minimum(Vector3(1, 5, 3), Vector3(2, 4, 3)) == Vector3(1, 4, 3));
  EXPECT_TRUE(Maximum(Vector3(1, 5, 3), Vector3(2, 4, 3)) == Vector3(2, 5, 3));
  EXPECT_TRUE(Interpolate(Vector3(0, 0, 0), Vector3(10, 20, 30), 0.5f) == Vector3(5, 10, 15));
  EXPECT_EQ(Vector3(7, 8, 9)[2], 9.0f);
  // Random has no fixed answer, so 20 draws are only held to the closed range.
  for (int i = 0; i < 20; ++i) {
    Vector3 r = Vector3::Random(-1.0f, 1.0f);
    EXPECT_TRUE(r.x >= -1 && r.x <= 1 && r.y >= -1 && r.y <= 1 && r.z >= -1 && r.z <= 1);
  }
}

TEST(Vector2D, Arithmetic) {
  Vector2D v(3, 4);
  EXPECT_FLOAT_EQ(v.Normalise(), 5.0f);
  EXPECT_FLOAT_EQ(v.x, 0.6f);
  EXPECT_FLOAT_EQ(Util_GetDistance2D(Vector2D(0, 0), Vector2D(3, 4)), 5.0f);
  EXPECT_FLOAT_EQ(DotProduct(Vector2D(1, 2), Vector2D(3, 4)), 11.0f);
  Vector2D zero;
  EXPECT_EQ(zero.Normalise(), 0.0f);
}

TEST(Colour, PackedWordsAndArithmetic) {
  // The word is laid out as alpha, red, green, blue from the top byte down: 80 FF 80 00 gives a
  // 128, r 255, g 128, b 0.
  Colour c(0x80FF8000u);
  EXPECT_EQ(c.r, 255);
  EXPECT_EQ(c.g, 128);
  EXPECT_EQ(c.b, 0);
  EXPECT_EQ(c.a, 128);
  EXPECT_EQ(c.ToPacked(), 0x80FF8000u);
  EXPECT_EQ(Colour().a, 255);

  // Binary + and - give an opaque result, here 255 where the alphas add up to 41. The += below
  // does add them.
  Colour sum = Colour(10, 20, 30, 40) + Colour(1, 1, 1, 1);
  EXPECT_EQ(sum.r, 11);
  EXPECT_EQ(sum.g, 21);
  EXPECT_EQ(sum.b, 31);
  EXPECT_EQ(sum.a, 255);
  Colour accumulated(10, 20, 30, 40);
  accumulated += Colour(1, 1, 1, 1);
  EXPECT_EQ(accumulated.a, 41);
  Colour packedSum = Colour(10, 20, 30, 40) + 0x80010203u;
  EXPECT_EQ(packedSum.r, 11) << "an unsigned word is a packed colour";
  EXPECT_EQ(packedSum.g, 22);
  EXPECT_EQ(packedSum.b, 33);
  EXPECT_EQ(packedSum.a, 255);
  Colour packedDifference = Colour(10, 20, 30, 40) - 0x00010203u;
  EXPECT_EQ(packedDifference.b, 27);
  EXPECT_EQ(packedDifference.a, 255);
  EXPECT_EQ((Colour(10, 20, 30, 40) + 2).b, 32) << "an int adds to each of r, g and b";
  Colour minus = Colour(10, 20, 30, 40) - 15;
  EXPECT_EQ(minus.r, -5) << "no clamping";
  EXPECT_EQ(minus.a, 255);

  EXPECT_TRUE(Colour(1, 2, 3, 4) == Colour(1, 2, 3, 99)) << "alpha is not compared";
  EXPECT_TRUE(Colour(0xFF, 0x80, 0x00) == 0x12FF8000u);
  Colour withAlpha(COLOUR_RED, 7);
  EXPECT_EQ(withAlpha.r, 255);
  EXPECT_EQ(withAlpha.a, 7);
  // The separate alpha argument takes the place of the word's top byte.
  Colour fromRgb(0x00102030u, 9);
  EXPECT_EQ(fromRgb.g, 0x20);
  EXPECT_EQ(fromRgb.a, 9);

  // The last argument is a percentage, not a fraction: 50 gives 127.5, 50 and 1.5, cut to 127, 50
  // and 1.
  Colour half = Interpolate(Colour(0, 0, 0), Colour(255, 100, 3), 50.0f);
  EXPECT_EQ(half.r, 127);
  EXPECT_EQ(half.g, 50);
  EXPECT_EQ(half.b, 1);
  EXPECT_EQ(Interpolate(Colour(10, 10, 10), Colour(0, 0, 0), 15.0f).r, 8) << "8.5 truncated toward zero";
}

TEST(Colour, NamedColours) {
  EXPECT_TRUE(COLOUR_LIMEGREEN == Colour(50, 205, 50));
  EXPECT_TRUE(COLOUR_LIGHTBLUE == Colour(173, 216, 230));
  EXPECT_TRUE(COLOUR_VIOLET == Colour(238, 130, 238));
  EXPECT_TRUE(COLOUR_BANANA == Colour(227, 207, 87));
  EXPECT_TRUE(COLOUR_RED == Colour(255, 0, 0));
  // Equality ignores alpha, so the comparisons above would pass with any alpha.
  EXPECT_EQ(COLOUR_RED.a, 255);
}

TEST(Vector3i, IntegerArithmetic) {
  EXPECT_TRUE(Vector3i(7, 8, 9) / 2 == Vector3i(3, 4, 4));
  // Lengths are cut to whole numbers: (1, 1, 1) has length 1.73 and gives 1.
  EXPECT_EQ(Vector3i(3, 4, 0).Length(), 5);
  EXPECT_EQ(Vector3i(1, 1, 1).Length(), 1);
  EXPECT_EQ(Util_GetDistance3Di(Vector3i(0, 0, 0), Vector3i(2, 3, 6)), 7);
  EXPECT_TRUE(Vector3i(1, 2, 3) + Vector3i(1, 1, 1) != Vector3i(2, 3, 5));
}
