// Array appends, indexed reads and writes, and a final pop-down.
local sum = 0;
for (local r = 0; r < 25; r++) {
  local a = [];
  for (local i = 0; i < 100000; i++) a.append(i * 3 % 1001);
  local n = a.len();
  for (local p = 0; p < 3; p++) {
    for (local i = 1; i < n; i++) a[i] = (a[i] + a[i - 1]) % 65521;
  }
  for (local i = 0; i < n; i += 7) sum = (sum + a[i]) % 1000000007;
  while (a.len() > 50000) sum += a.pop() & 1;
}
print("checksum " + sum + "\n");
