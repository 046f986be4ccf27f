// Geometry of the value types; equality uses an absolute tolerance only.
#include "core/vector.h"

#include <math.h>
#include <stdlib.h>

// The constructor is not constexpr, so these may be set during start-up: a static initialiser in
// another source file must not rely on them.
const Colour COLOUR_LIMEGREEN(50, 205, 50);
const Colour COLOUR_LIGHTBLUE(173, 216, 230);
const Colour COLOUR_VIOLET(238, 130, 238);
const Colour COLOUR_BANANA(227, 207, 87);
const Colour COLOUR_RED(255, 0, 0);

namespace {

bool Near(float a, float b) { return b - VECTOR_EPSILON <= a && a <= b + VECTOR_EPSILON; }
// On a tie the second operand's component.
float Smaller(float a, float b) { return a < b ? a : b; }
float Larger(float a, float b) { return a > b ? a : b; }
// Both 0 and 1 can come out, so Random can return either of its limits exactly.
float RandomFraction() { return (float)rand() / (float)RAND_MAX; }

}  // namespace

bool operator==(const Vector3& a, const Vector3& b) { return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z); }
// Neither this nor operator> holds for (1, 5, 0) and (2, 3, 1), so these operators cannot serve as
// a sort order.
bool operator<(const Vector3& a, const Vector3& b) { return a.x < b.x && a.y < b.y && a.z < b.z; }
bool operator>(const Vector3& a, const Vector3& b) { return a.x > b.x && a.y > b.y && a.z > b.z; }

bool Vector3::IsZero() const { return Near(x, 0.0f) && Near(y, 0.0f) && Near(z, 0.0f); }
float Vector3::Length() const { return sqrtf(x * x + y * y + z * z); }

// The length is taken before scaling: (3, 4, 0) returns 5 and becomes about (0.6, 0.8, 0). The
// exact zero test prevents a division by zero; tiny components whose squares underflow to 0 are
// cleared there too.
float Vector3::Normalise() {
  float length = Length();
  if (length == 0.0f) {
    x = y = z = 0.0f;
    return 0.0f;
  }
  *this *= 1.0f / length;
  return length;
}

// Takes three draws in the order x, y, z; changing that order changes the vectors a given seed
// produces.
Vector3 Vector3::Random(float min, float max) {
  Vector3 v;
  v.x = min + RandomFraction() * (max - min);
  v.y = min + RandomFraction() * (max - min);
  v.z = min + RandomFraction() * (max - min);
  return v;
}

float DotProduct(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Util_GetDistance3D(const Vector3& a, const Vector3& b) { return (a - b).Length(); }
// Saves the square root, so compare the result with a squared radius: 62500 for 250.
float Util_GetDistanceSquared3D(const Vector3& a, const Vector3& b) {
  Vector3 d = a - b;
  return d.x * d.x + d.y * d.y + d.z * d.z;
}
// The result can mix both operands: (1, 5, 0) and (2, 3, 1) give (1, 3, 0).
Vector3 Minimum(const Vector3& a, const Vector3& b) {
  return Vector3(Smaller(a.x, b.x), Smaller(a.y, b.y), Smaller(a.z, b.z));
}
Vector3 Maximum(const Vector3& a, const Vector3& b) {
  return Vector3(Larger(a.x, b.x), Larger(a.y, b.y), Larger(a.z, b.z));
}
// t is not clamped: 0.5 gives the midpoint, and 1.5 goes beyond b.
Vector3 Interpolate(const Vector3& a, const Vector3& b, float t) { return a + (b - a) * t; }

float Vector2D::Length() const { return sqrtf(x * x + y * y); }

float Vector2D::Normalise() {
  float length = Length();
  if (length == 0.0f) {
    x = y = 0.0f;
    return 0.0f;
  }
  *this *= 1.0f / length;
  return length;
}

Vector2D Vector2D::Random(float min, float max) {
  Vector2D v;
  v.x = min + RandomFraction() * (max - min);
  v.y = min + RandomFraction() * (max - min);
  return v;
}

float DotProduct(const Vector2D& a, const Vector2D& b) { return a.x * b.x + a.y * b.y; }
float Util_GetDistance2D(const Vector2D& a, const Vector2D& b) { return (a - b).Length(); }
float Util_GetDistanceSquared2D(const Vector2D& a, const Vector2D& b) { return (a - b).LengthSquared(); }
Vector2D Minimum(const Vector2D& a, const Vector2D& b) { return Vector2D(Smaller(a.x, b.x), Smaller(a.y, b.y)); }
Vector2D Maximum(const Vector2D& a, const Vector2D& b) { return Vector2D(Larger(a.x, b.x), Larger(a.y, b.y)); }
Vector2D Interpolate(const Vector2D& a, const Vector2D& b, float t) { return a + (b - a) * t; }

// The scale is 0 to 100, unlike the vectors' t. From 255 to 0 at 50 percent, 127.5 is cut to 127.
Colour Interpolate(const Colour& c1, const Colour& c2, float percent) {
  return Colour((int32_t)(c1.r + (c2.r - c1.r) * percent / 100.0f), (int32_t)(c1.g + (c2.g - c1.g) * percent / 100.0f),
                (int32_t)(c1.b + (c2.b - c1.b) * percent / 100.0f), 255);
}

// The root is cut to a whole number: (1, 1, 1) gives 1. The squares are summed in 32 bits, so a
// lone component may reach 46340 at most.
int32_t Vector3i::Length() const { return (int32_t)sqrt((double)LengthSquared()); }
int32_t Util_GetDistance3Di(const Vector3i& a, const Vector3i& b) { return (a - b).Length(); }
