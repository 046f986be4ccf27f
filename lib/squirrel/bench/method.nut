// Method calls on class instances: field reads and writes through this,
// an inherited method, an overriding method calling its base, and
// construction of short-lived instances.
class Vec {
  x = 0;
  y = 0;
  constructor(ax, ay) { x = ax; y = ay; }
  function dot(o) { return x * o.x + y * o.y; }
  function add(o) { x = (x + o.x) % 10007; y = (y + o.y) % 10007; return this; }
  function weight() { return x + y; }
}
class Vec3 extends Vec {
  z = 0;
  constructor(ax, ay, az) { base.constructor(ax, ay); z = az; }
  function weight() { return base.weight() + z; }
  function bump() { z = (z + 1) % 101; }
}
local a = Vec(1, 2);
local b = Vec3(3, 4, 5);
local sum = 0;
for (local i = 0; i < 1000000; i++) {
  a.add(b);
  b.bump();
  sum = (sum + a.dot(b) + b.weight()) % 1000000007;
  if (i % 10 == 0) {
    local t = Vec(i % 13, i % 17);
    sum = (sum + t.weight()) % 1000000007;
  }
}
print("checksum " + sum + " " + a.x + " " + a.y + "\n");
