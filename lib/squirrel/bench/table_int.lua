-- Table insertion and lookup with scattered integer keys (hash part on both
-- sides), membership tests and slot updates.
local N = 200000
local t = {}
for i = 0, N - 1 do t[(i * 7919) % 1000003] = i end
local sum = 0
for r = 0, 14 do
  for i = 0, N - 1 do
    local k = (i * 7919) % 1000003
    sum = (sum + t[k]) % 1000000007
    t[k] = t[k] + 1
    if t[k + 1] ~= nil then sum = sum + 1 end
  end
end
local n = 0
for _ in pairs(t) do n = n + 1 end
print("checksum " .. sum .. " " .. n)
