// Table insertion and lookup with string keys, including field access with
// constant names on a small record table.
local N = 50000;
local keys = [];
for (local i = 0; i < N; i++) keys.append("key" + i);
local sum = 0;
for (local r = 0; r < 16; r++) {
  local t = {};
  for (local i = 0; i < N; i++) t[keys[i]] <- i;
  for (local i = 0; i < N; i++) sum = (sum + t[keys[(i * 31) % N]]) % 1000000007;
}
local rec = { a = 1, b = 2, c = 3, d = 4 };
for (local i = 0; i < 4000000; i++) {
  rec.a = rec.b + rec.c;
  rec.b = (rec.a + rec.d) % 1000;
  rec.c = (rec.c + i) % 777;
}
print("checksum " + sum + " " + rec.a + " " + rec.b + " " + rec.c + "\n");
