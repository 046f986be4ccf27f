// suspend() without a value hands the resumer the this of the suspend call
local env = {name = "env"};
local cases = [
  ["plain", function() { suspend(); }, getroottable()],
  ["bindenv", (function() { suspend(); }).bindenv(env), env],
  ["method", function() { local t = {s = suspend}; t.s(); }, null],
  ["value", function() { suspend(5); }, 5],
  ["null value", function() { suspend(null); }, null],
];
foreach (c in cases) {
  local th = newthread(c[1]);
  local r = th.call();
  local want = c[2];
  if (c[0] == "method") print(c[0] + ": " + (typeof r) + " " + ("s" in r));
  else print(c[0] + ": " + (r == want));
}
local th = newthread(function() { local a = suspend(); local b = suspend(); return [a, b]; });
print(th.call() == getroottable());
print(th.wakeup() == getroottable());
local res = th.wakeup("v");
print(typeof res[0] + " " + res[1]);
