// Integer arithmetic in nested loops: + - * / % and bit operations.
// Values stay below 2^31 so 32-bit and 64-bit integers give the same sums.
local acc = 0;
local x = 1;
for (local i = 0; i < 6000; i++) {
  for (local j = 0; j < 1000; j++) {
    x = (x * 1103 + j) % 1000003;
    acc = acc + ((x ^ i) & 1023) - (x / 1000) % 7 + (j << 2 | 1);
    if (acc > 1000000000) acc -= 999999937;
  }
}
print("checksum " + acc + " " + x + "\n");
