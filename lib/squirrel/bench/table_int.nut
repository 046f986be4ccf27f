// Table insertion and lookup with scattered integer keys (hash part on both
// sides), membership tests and slot updates.
local N = 200000;
local t = {};
for (local i = 0; i < N; i++) t[(i * 7919) % 1000003] <- i;
local sum = 0;
for (local r = 0; r < 15; r++) {
  for (local i = 0; i < N; i++) {
    local k = (i * 7919) % 1000003;
    sum = (sum + t[k]) % 1000000007;
    t[k] = t[k] + 1;
    if ((k + 1) in t) sum++;
  }
}
print("checksum " + sum + " " + t.len() + "\n");
