// deeply nested generators whose frames hold captured locals keep every variable
// in its own cell across yields and resumes
function gen(n) {
  local mine = n;
  local get = function() { return mine; };
  if (n == 0) { yield get(); mine = -1; yield get(); return; }
  local inner = gen(n - 1);
  local set = function(x) { mine = x; };
  foreach (v in (function() { return inner; })()) {
    set(mine + 1);
    yield v * 1000 + get();
  }
}
local out = [];
foreach (v in gen(3)) out.append(v);
print(out[0] + " " + out[1]);
local s = 0, k = 0;
foreach (v in gen(2000)) { s += v; k++; }
print(k + " " + s);
local a = 1;
local outer = function() { return a; };
local g = (function() { local b = 2; local f = @() b; yield f(); b = 3; yield f() + outer(); })();
local c = 10;
local h = @() c;
print((resume g) + " " + h() + " " + (resume g));
