// Float arithmetic in a while loop, mixed with integer counters. Every value
// is a multiple of 1/8 below 2^16, exact in both 32-bit and 64-bit floats.
local f = 0.0;
local g = 1.5;
local total = 0;
local i = 0;
while (i < 6000000) {
  f = f + g * 0.5 + 0.125;
  g = g + 0.25;
  if (g > 64.0) g = g - 63.0;
  if (f >= 4096.0) {
    total = total + f.tointeger();
    f = f - 4000.0;
  }
  i++;
}
print("checksum " + total + " " + (f * 8).tointeger() + "\n");
