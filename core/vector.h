// The small value types passed around the whole server: Vector3 (positions,
// rotations, velocities), Vector2D, VectorScreen, Colour (RGBA, packed as
// 0xAARRGGBB), Vector3i, and the named default colours.
#ifndef CORE_VECTOR_H
#define CORE_VECTOR_H

#include <stdint.h>

// Absolute tolerance of vector equality and IsZero.
constexpr float VECTOR_EPSILON = 0.000001f;

struct Vector3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;

  Vector3() = default;
  Vector3(float fX, float fY, float fZ) : x(fX), y(fY), z(fZ) {}

  float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

  bool IsZero() const;
  float Length() const;
  // Divides by the length (a zero vector stays zero); returns the length.
  float Normalise();
  // Each component uniform in [min, max] from the C library's generator.
  static Vector3 Random(float min, float max);

  Vector3 operator-() const { return Vector3(-x, -y, -z); }
  Vector3& operator+=(const Vector3& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
  }
  Vector3& operator-=(const Vector3& v) {
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
  }
  Vector3& operator*=(const Vector3& v) {
    x *= v.x;
    y *= v.y;
    z *= v.z;
    return *this;
  }
  Vector3& operator/=(const Vector3& v) {
    x /= v.x;
    y /= v.y;
    z /= v.z;
    return *this;
  }
  Vector3& operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  Vector3& operator/=(float s) { return *this *= 1.0f / s; }
};

bool operator==(const Vector3& a, const Vector3& b);
inline bool operator!=(const Vector3& a, const Vector3& b) { return !(a == b); }
// Partial ordering: a < b only when every component is strictly less.
bool operator<(const Vector3& a, const Vector3& b);
bool operator>(const Vector3& a, const Vector3& b);
inline Vector3 operator+(Vector3 a, const Vector3& b) { return a += b; }
inline Vector3 operator-(Vector3 a, const Vector3& b) { return a -= b; }
inline Vector3 operator*(Vector3 a, const Vector3& b) { return a *= b; }
inline Vector3 operator/(Vector3 a, const Vector3& b) { return a /= b; }
inline Vector3 operator+(const Vector3& a, float s) { return Vector3(a.x + s, a.y + s, a.z + s); }
inline Vector3 operator-(const Vector3& a, float s) { return Vector3(a.x - s, a.y - s, a.z - s); }
inline Vector3 operator*(Vector3 a, float s) { return a *= s; }
inline Vector3 operator/(Vector3 a, float s) { return a /= s; }

float DotProduct(const Vector3& a, const Vector3& b);
float Util_GetDistance3D(const Vector3& a, const Vector3& b);
float Util_GetDistanceSquared3D(const Vector3& a, const Vector3& b);
// Per component the smaller / larger value; a tie takes the second operand's.
Vector3 Minimum(const Vector3& a, const Vector3& b);
Vector3 Maximum(const Vector3& a, const Vector3& b);
// a + (b - a) * t per component.
Vector3 Interpolate(const Vector3& a, const Vector3& b, float t);

struct Vector2D {
  float x = 0.0f, y = 0.0f;

  Vector2D() = default;
  Vector2D(float fX, float fY) : x(fX), y(fY) {}

  float Length() const;
  float LengthSquared() const { return x * x + y * y; }
  float Normalise();
  static Vector2D Random(float min, float max);

  Vector2D operator-() const { return Vector2D(-x, -y); }
  Vector2D& operator+=(const Vector2D& v) {
    x += v.x;
    y += v.y;
    return *this;
  }
  Vector2D& operator-=(const Vector2D& v) {
    x -= v.x;
    y -= v.y;
    return *this;
  }
  Vector2D& operator*=(const Vector2D& v) {
    x *= v.x;
    y *= v.y;
    return *this;
  }
  Vector2D& operator/=(const Vector2D& v) {
    x /= v.x;
    y /= v.y;
    return *this;
  }
  Vector2D& operator*=(float s) {
    x *= s;
    y *= s;
    return *this;
  }
  Vector2D& operator/=(float s) { return *this *= 1.0f / s; }
};

inline Vector2D operator+(Vector2D a, const Vector2D& b) { return a += b; }
inline Vector2D operator-(Vector2D a, const Vector2D& b) { return a -= b; }
inline Vector2D operator*(Vector2D a, const Vector2D& b) { return a *= b; }
inline Vector2D operator/(Vector2D a, const Vector2D& b) { return a /= b; }
inline Vector2D operator+(const Vector2D& a, float s) { return Vector2D(a.x + s, a.y + s); }
inline Vector2D operator-(const Vector2D& a, float s) { return Vector2D(a.x - s, a.y - s); }
inline Vector2D operator*(Vector2D a, float s) { return a *= s; }
inline Vector2D operator/(Vector2D a, float s) { return a /= s; }

float DotProduct(const Vector2D& a, const Vector2D& b);
float Util_GetDistance2D(const Vector2D& a, const Vector2D& b);
float Util_GetDistanceSquared2D(const Vector2D& a, const Vector2D& b);
Vector2D Minimum(const Vector2D& a, const Vector2D& b);
Vector2D Maximum(const Vector2D& a, const Vector2D& b);
Vector2D Interpolate(const Vector2D& a, const Vector2D& b, float t);

// A screen position for scripts; the server itself never reads one.
struct VectorScreen {
  int32_t x = 0, y = 0;
  VectorScreen() = default;
  VectorScreen(int32_t iX, int32_t iY) : x(iX), y(iY) {}
};

// RGBA colour. No operation clamps a component to 0-255; the senders take the
// low byte of each.
struct Colour {
  int32_t r = 0, g = 0, b = 0, a = 255;

  Colour() = default;
  Colour(int32_t iR, int32_t iG, int32_t iB, int32_t iA = 255) : r(iR), g(iG), b(iB), a(iA) {}
  // From a packed 0xAARRGGBB word.
  explicit Colour(uint32_t packed)
      : r((int32_t)((packed >> 16) & 0xFF)),
        g((int32_t)((packed >> 8) & 0xFF)),
        b((int32_t)(packed & 0xFF)),
        a((int32_t)(packed >> 24)) {}
  // r, g, b from the first argument, alpha from the second.
  Colour(const Colour& rgb, int32_t alpha) : r(rgb.r), g(rgb.g), b(rgb.b), a(alpha) {}
  Colour(uint32_t packedRGB, int32_t alpha) : Colour(Colour(packedRGB), alpha) {}
  Colour(const Colour&) = default;
  Colour& operator=(const Colour&) = default;

  // Packs as 0xAARRGGBB from the low byte of each component.
  uint32_t ToPacked() const {
    return ((uint32_t)(a & 0xFF) << 24) | ((uint32_t)(r & 0xFF) << 16) | ((uint32_t)(g & 0xFF) << 8) |
           (uint32_t)(b & 0xFF);
  }

  // All four components, alpha included.
  Colour& operator+=(const Colour& c) {
    r += c.r;
    g += c.g;
    b += c.b;
    a += c.a;
    return *this;
  }
  Colour& operator-=(const Colour& c) {
    r -= c.r;
    g -= c.g;
    b -= c.b;
    a -= c.a;
    return *this;
  }
};

// Equality compares red, green and blue; alpha is not compared.
inline bool operator==(const Colour& c1, const Colour& c2) { return c1.r == c2.r && c1.g == c2.g && c1.b == c2.b; }
inline bool operator==(const Colour& c, uint32_t packed) { return c == Colour(packed); }
inline bool operator!=(const Colour& c1, const Colour& c2) { return !(c1 == c2); }
// r, g, b added / subtracted; the result's alpha is 255.
inline Colour operator+(const Colour& c1, const Colour& c2) {
  return Colour(c1.r + c2.r, c1.g + c2.g, c1.b + c2.b, 255);
}
inline Colour operator-(const Colour& c1, const Colour& c2) {
  return Colour(c1.r - c2.r, c1.g - c2.g, c1.b - c2.b, 255);
}
// An int adds n to each of r, g and b; an unsigned 32-bit word is a packed
// 0xAARRGGBB colour whose r, g and b are added.
inline Colour operator+(const Colour& c, int32_t n) { return Colour(c.r + n, c.g + n, c.b + n, 255); }
inline Colour operator-(const Colour& c, int32_t n) { return Colour(c.r - n, c.g - n, c.b - n, 255); }
inline Colour operator+(const Colour& c, uint32_t packed) { return c + Colour(packed); }
inline Colour operator-(const Colour& c, uint32_t packed) { return c - Colour(packed); }
// Each of r, g, b = c1 + (c2 - c1) * percent / 100, truncated toward zero.
Colour Interpolate(const Colour& c1, const Colour& c2, float percent);

struct Vector3i {
  int32_t x = 0, y = 0, z = 0;

  Vector3i() = default;
  Vector3i(int32_t iX, int32_t iY, int32_t iZ) : x(iX), y(iY), z(iZ) {}

  int32_t LengthSquared() const { return x * x + y * y + z * z; }
  int32_t Length() const;
};

inline bool operator==(const Vector3i& a, const Vector3i& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline bool operator!=(const Vector3i& a, const Vector3i& b) { return !(a == b); }
inline Vector3i operator+(const Vector3i& a, const Vector3i& b) { return Vector3i(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Vector3i operator-(const Vector3i& a, const Vector3i& b) { return Vector3i(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Vector3i operator*(const Vector3i& a, const Vector3i& b) { return Vector3i(a.x * b.x, a.y * b.y, a.z * b.z); }
inline Vector3i operator/(const Vector3i& a, const Vector3i& b) { return Vector3i(a.x / b.x, a.y / b.y, a.z / b.z); }
inline Vector3i operator+(const Vector3i& a, int32_t n) { return Vector3i(a.x + n, a.y + n, a.z + n); }
inline Vector3i operator-(const Vector3i& a, int32_t n) { return Vector3i(a.x - n, a.y - n, a.z - n); }
inline Vector3i operator*(const Vector3i& a, int32_t n) { return Vector3i(a.x * n, a.y * n, a.z * n); }
inline Vector3i operator/(const Vector3i& a, int32_t n) { return Vector3i(a.x / n, a.y / n, a.z / n); }
int32_t Util_GetDistance3Di(const Vector3i& a, const Vector3i& b);

// The named colours the server uses as defaults (alpha 255).
extern const Colour COLOUR_LIMEGREEN;
extern const Colour COLOUR_LIGHTBLUE;
extern const Colour COLOUR_VIOLET;
extern const Colour COLOUR_BANANA;
extern const Colour COLOUR_RED;

#endif
