// The registered API as a script sees it: constants (values, count, refused
// assignment), the Vector class, the value types, the classes' type names
// and the parameter checks of registered functions.
#include <gtest/gtest.h>

#include <string>

#include "core/vector.h"
#include "script/api.h"
#include "script/classes.h"
#include "script_test_support.h"

namespace {

using script_test::ScriptFixture;

// Loads the api package for every test and evaluates script expressions in it, so that results and
// errors can both be compared as plain text.
class ApiTest : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    // A failed load ends SetUp with a fatal failure, and gtest then skips the test body. Eval can
    // therefore count on finding its script.
    ASSERT_TRUE(Load("api"));
    // Drops whatever was printed while loading, so it cannot mix with later output.
    m_Console.Take();
  }

 public:
  // The value of a script expression as text, or "error: <message>".
  std::string Eval(const std::string& expression) {
    CScript* script = Script_FindByName("Scripts/api/eval.nut");
    // The call is built up in order: name the function, push its arguments, then run it. The
    // expression travels as a string and is evaluated on the script side.
    script->BeginCall("Eval");
    script->PushString(expression.c_str());
    CScriptValue value = script->CallWithResult();
    // A result that is not a string becomes a marker text that no case expects, so it appears as
    // an ordinary mismatch.
    return value.m_uiKind == SCRIPTARG_STRING ? value.m_szString : "<no text>";
  }
};

struct Case {
  const char* expression;
  const char* expected;
};

// Runs every case even after a failure and adds the expression to the message, since all the cases
// share this one source line. The method comes in as a member pointer and is called on the given
// test.
void ExpectAll(ApiTest* test, std::initializer_list<Case> cases, std::string (ApiTest::*eval)(const std::string&)) {
  for (const Case& c : cases) EXPECT_EQ((test->*eval)(c.expression), c.expected) << c.expression;
}

TEST_F(ApiTest, Constants) {
  EXPECT_EQ(Eval("MAX_PLAYERS"), "128");
  EXPECT_EQ(Eval("VEH_GHOST"), "150");
  EXPECT_EQ(Eval("VEH_LANDSTALKER"), "90");
  EXPECT_EQ(Eval("BLIP_AMMU"), "20");
  EXPECT_EQ(Eval("STAUNTON_BOMSHOP_GARAGE"), "9");
  EXPECT_EQ(Eval("DONALD_LOVES_STASH_GARAGE"), "26");
  EXPECT_EQ(Eval("HANDLING_REARLIGHTS"), "26");
  EXPECT_EQ(Eval("WEAPONINFO_MODELID"), "13");
  EXPECT_EQ(Eval("KEY_INCAR_LOOKLEFT"), "8192");
  EXPECT_EQ(Eval("BODYPART_HEAD"), "6");
  EXPECT_EQ(Eval("SHARED_VIRTUAL_WORLD"), "255");
  EXPECT_EQ(Eval("SetConstant()"), "error: setVar(): Cannot write to constant: MAX_PLAYERS");
  EXPECT_EQ(Eval("NotDefinedAnywhere"), "error: getVarInfo: Could not retrieve UserData");
  // Two nested tables are walked: the outer one ends at a null group pointer, each group at an
  // entry with a null name. A constant added or removed anywhere changes the total, and the number
  // below has to follow.
  size_t count = 0;
  for (const SQScriptConstant* const* group = g_ScriptConstants; *group; ++group)
    for (const SQScriptConstant* constant = *group; constant->name; ++constant) ++count;
  EXPECT_EQ(count, 260u);
}

// Covers construction, member access by name and index, arithmetic, comparison and the methods.
// Ordering does not go component by component: (1, 1, 1) has the larger x and z but still counts
// as less than (0, 5, 0).
TEST_F(ApiTest, VectorClass) {
  // The near-equal pairs separate the operators: 1.0000001 differs from 1 under ==, while IsZero
  // accepts 0.0000005 and refuses 0.1. The distances are whole by choice: from (1, 1, 1) to (1, 4,
  // 5) the differences are 0, 3 and 4, which gives 5.
  ExpectAll(
      this,
      {
          {"Vector()", "0.00 0.00 0.00"},
          {"Vector(5)", "0.00 0.00 0.00"},
          {"Vector(1.5, -2, 3.256)", "1.50 -2.00 3.26"},
          {"Vector(Vector(1, 2, 3))", "1.00 2.00 3.00"},
          {"Vector(1, 2)", "error: Vector3() wrong parameters"},
          {"Vector(1, 2, 3, 4)", "error: Vector3() wrong parameters"},
          {"Vector(Colour())", "error: invalid instance type"},
          {"Vector(Vector.instance())", "error: Vector3() invalid instance type"},
          {"Vector(\"a\")", "error: parameter 1 has an invalid type 'string' ; expected: 'integer|float|instance'"},
          {"typeof Vector()", "Vector"},
          {"SetMember(\"xyz\", 7)", "7.00 0.00 0.00"},
          {"SetMember(2, 7)", "0.00 0.00 7.00"},
          {"SetMember(\"w\", 7)", "error: 'w' is not a member of Vector"},
          {"SetMember(3, 7)", "error: '3' is not a member of Vector"},
          {"Vector(4, 5, 6).y", "5"},
          {"Vector(4, 5, 6)[2]", "6"},
          {"Vector(4, 5, 6).xpos", "error: 'xpos' is not a member of Vector"},
          {"Vector(4, 5, 6)[7]", "error: '7' is not a member of Vector"},
          {"Vector(1, 2, 3) + Vector(1, 1, 1)", "2.00 3.00 4.00"},
          {"Vector(1, 2, 3) - Vector(1, 1, 1)", "0.00 1.00 2.00"},
          {"Vector(1, 2, 3) * 2", "2.00 4.00 6.00"},
          {"Vector(1, 2, 3) / 0", "inf inf inf"},
          {"Vector(1, 2, 3) + 1", "error: parameter 1 has an invalid type 'integer' ; expected: 'instance'"},
          {"Vector(1, 1, 1) > Vector(0, 5, 0)", "false"},
          {"Vector(1, 1, 1) < Vector(0, 5, 0)", "true"},
          {"Vector(1, 1, 1) > Vector(0, 0, 0)", "true"},
          {"Vector(1, 1, 1) == Vector(1, 1, 1.0000001)", "false"},
          {"Vector(1, 1, 1) <= Vector(1, 1, 1.0000001)", "true"},
          {"Vector(0.0000005, 0, 0).IsZero()", "true"},
          {"Vector(0.1, 0, 0).IsZero()", "false"},
          {"Vector(3, 4, 0).Length()", "5"},
          {"Vector(1, 1, 1).Distance(Vector(1, 4, 5))", "5"},
          {"Vector.IsZero.call(Colour())", "error: invalid instance type"},
      },
      &ApiTest::Eval);
}

// These types behave differently from Vector: typeof gives plain "instance", and an integer index
// is refused by its type. Numbers lose their fraction where a whole one is stored, so 5.7 reads
// back as 5 and 2.9 as 2.
TEST_F(ApiTest, ValueTypes) {
  ExpectAll(this,
            {
                {"ColourText(Colour())", "0 0 0 255"},
                {"ColourText(Colour(255, 0, 0))", "0 0 0 255"},
                {"SetColourRed(5.7)", "5"},
                {"SetColourRed(\"x\")", "0"},
                {"SetColourRed(null)",
                 "error: parameter 2 has an invalid type 'null' ; expected: 'integer|float|bool|string|instance'"},
                {"Colour().q", "error: getInstanceVarInfo: Could not retrieve UserData"},
                {"Colour()[0]", "error: parameter 1 has an invalid type 'integer' ; expected: 'string'"},
                {"typeof Colour()", "instance"},
                {"Vector2DText(2)", "2 0.5"},
                {"VectorScreenText(2.9)", "2 0"},
            },
            &ApiTest::Eval);
}

TEST_F(ApiTest, ClassesAreRegisteredWithTheirNames) {
  // In Squirrel, instance() makes an object without running the constructor, so even Player or
  // Socket can be asked for its type name with nothing real behind it.
  for (const char* name : {"Player", "Vehicle", "Object", "Pickup", "Checkpoint", "Sphere", "SpawnClass", "Blip",
                           "Sound", "Timer", "Socket", "XmlDocument", "XmlElement", "HashTable", "Vector"})
    EXPECT_EQ(Eval(std::string("typeof ") + name + ".instance()"), name) << name;
}

// The typed fetch that later script functions use on value-type arguments.
SQInteger ColourArgument(HSQUIRRELVM v) {
  Colour colour;
  // Stack index 1 holds the script's "this", so the first argument is at 2. The class descriptor
  // passed in decides which instances are accepted.
  if (!Bind_GetValue(v, 2, &g_ColourClass, &colour)) return Bind_InvalidArgumentType(v);
  // The small change shows that the value went in and came back: green 0 returns as 1 and the
  // other channels stay as they were.
  colour.g += 1;
  // A native function returns 1 to say that its result is on top of the stack, and a negative
  // number to raise an error.
  return Bind_PushValue(v, &g_ColourClass, &colour) ? 1 : -1;
}

TEST_F(ApiTest, ValueArgumentsAreFetchedByTheirClass) {
  // The type mask "." lets any argument through, so the refusals below come from the typed fetch
  // and not from the parameter check. Colour.instance() has the right class but never ran its
  // constructor, and it is refused too.
  Script_RegisterFunction(Script_FindByName("Scripts/api/eval.nut")->GetVM(), ColourArgument, "ColourArgument", 1, ".");
  ExpectAll(this,
            {
                {"ColourText(ColourArgument(Colour()))", "0 1 0 255"},
                {"ColourArgument(5)", "error: GetInstance: Invalid argument type"},
                {"ColourArgument(Vector())", "error: GetInstance: Invalid argument type"},
                {"ColourArgument(Colour.instance())", "error: GetInstance: Invalid argument type"},
            },
            &ApiTest::Eval);
}

}  // namespace
