// Evaluates an expression for the API tests: its value as text, or the
// error it raised.
function Eval(expression) {
  try {
    local value = compilestring("return (" + expression + ");")();
    return "" + value;
  } catch (error) {
    return "error: " + error;
  }
}
function SetConstant() { MAX_PLAYERS = 5; }
function SetMember(name, value) { local v = Vector(); v[name] = value; return v; }
function ColourText(c) { return c.r + " " + c.g + " " + c.b + " " + c.a; }
function SetColourRed(value) { local c = Colour(); c.r = value; return c.r; }
function Vector2DText(x) { local v = Vector2D(); v.x = x; v.y = 0.5; return v.x + " " + v.y; }
function VectorScreenText(x) { local v = VectorScreen(); v.x = x; return v.x + " " + v.y; }
