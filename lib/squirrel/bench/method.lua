-- Method calls on class instances: field reads and writes through self,
-- an inherited method, an overriding method calling its base, and
-- construction of short-lived instances.
local Vec = {}
Vec.__index = Vec
function Vec.init(o, ax, ay) o.x = ax; o.y = ay end
function Vec.new(ax, ay)
  local o = setmetatable({ x = 0, y = 0 }, Vec)
  Vec.init(o, ax, ay)
  return o
end
function Vec:dot(o) return self.x * o.x + self.y * o.y end
function Vec:add(o) self.x = (self.x + o.x) % 10007; self.y = (self.y + o.y) % 10007; return self end
function Vec:weight() return self.x + self.y end
local Vec3 = setmetatable({}, { __index = Vec })
Vec3.__index = Vec3
function Vec3.new(ax, ay, az)
  local o = setmetatable({ x = 0, y = 0, z = 0 }, Vec3)
  Vec.init(o, ax, ay)
  o.z = az
  return o
end
function Vec3:weight() return Vec.weight(self) + self.z end
function Vec3:bump() self.z = (self.z + 1) % 101 end
local a = Vec.new(1, 2)
local b = Vec3.new(3, 4, 5)
local sum = 0
for i = 0, 999999 do
  a:add(b)
  b:bump()
  sum = (sum + a:dot(b) + b:weight()) % 1000000007
  if i % 10 == 0 then
    local t = Vec.new(i % 13, i % 17)
    sum = (sum + t:weight()) % 1000000007
  end
end
print("checksum " .. sum .. " " .. a.x .. " " .. a.y)
