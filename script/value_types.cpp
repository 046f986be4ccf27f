// The value-type classes Vector2D, VectorScreen and Colour: instances own a
// plain value, their members are served by _get/_set, and the constructor
// makes the default value whatever arguments it is given.
#include <stddef.h>

#include <new>

#include "core/vector.h"
#include "script/classes.h"

namespace {

template <typename T>
void Construct(void* storage) {
  new (storage) T();
}

const SQValueMember kVector2DMembers[] = {
    {"x", true, offsetof(Vector2D, x)}, {"y", true, offsetof(Vector2D, y)}, {nullptr, false, 0}};
const SQValueMember kVectorScreenMembers[] = {
    {"x", false, offsetof(VectorScreen, x)}, {"y", false, offsetof(VectorScreen, y)}, {nullptr, false, 0}};
const SQValueMember kColourMembers[] = {{"r", false, offsetof(Colour, r)},
                                        {"g", false, offsetof(Colour, g)},
                                        {"b", false, offsetof(Colour, b)},
                                        {"a", false, offsetof(Colour, a)},
                                        {nullptr, false, 0}};

}  // namespace

const SQValueClass g_Vector2DClass = {
    {"Vector2D", nullptr, nullptr, nullptr}, sizeof(Vector2D), Construct<Vector2D>, kVector2DMembers};
const SQValueClass g_VectorScreenClass = {
    {"VectorScreen", nullptr, nullptr, nullptr}, sizeof(VectorScreen), Construct<VectorScreen>, kVectorScreenMembers};
const SQValueClass g_ColourClass = {
    {"Colour", nullptr, nullptr, nullptr}, sizeof(Colour), Construct<Colour>, kColourMembers};
