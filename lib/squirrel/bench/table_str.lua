-- Table insertion and lookup with string keys, including field access with
-- constant names on a small record table.
local N = 50000
local keys = {}
for i = 0, N - 1 do keys[#keys + 1] = "key" .. i end
local sum = 0
for r = 0, 15 do
  local t = {}
  for i = 0, N - 1 do t[keys[i + 1]] = i end
  for i = 0, N - 1 do sum = (sum + t[keys[(i * 31) % N + 1]]) % 1000000007 end
end
local rec = { a = 1, b = 2, c = 3, d = 4 }
for i = 0, 3999999 do
  rec.a = rec.b + rec.c
  rec.b = (rec.a + rec.d) % 1000
  rec.c = (rec.c + i) % 777
end
print("checksum " .. sum .. " " .. rec.a .. " " .. rec.b .. " " .. rec.c)
