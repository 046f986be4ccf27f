-- String building: concatenation of literals and numbers, growing a line
-- piece by piece, byte access, slicing and searching.
local total = 0
local line = ""
for i = 0, 599999 do
  local s = "item" .. i .. ":" .. (i * 7 % 1000)
  total = total + #s + s:byte(#s)
  line = line .. s
  if #line > 200 then
    total = total + #line:sub(11, 20)
    local p = line:find(":9", 1, true)
    if p ~= nil then total = total + p - 1 end
    line = ""
  end
end
print("checksum " .. total .. " " .. #line)
