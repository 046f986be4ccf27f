-- Array appends, indexed reads and writes, and a final pop-down.
local sum = 0
for r = 0, 24 do
  local a = {}
  for i = 0, 99999 do a[#a + 1] = i * 3 % 1001 end
  local n = #a
  for p = 0, 2 do
    for i = 2, n do a[i] = (a[i] + a[i - 1]) % 65521 end
  end
  for i = 1, n, 7 do sum = (sum + a[i]) % 1000000007 end
  while #a > 50000 do sum = sum + (table.remove(a) & 1) end
end
print("checksum " .. sum)
