// String building: concatenation of literals and numbers, growing a line
// piece by piece, byte access, slicing and searching.
local total = 0;
local line = "";
for (local i = 0; i < 600000; i++) {
  local s = "item" + i + ":" + (i * 7 % 1000);
  total += s.len() + s[s.len() - 1];
  line += s;
  if (line.len() > 200) {
    total += line.slice(10, 20).len();
    local p = line.find(":9");
    if (p != null) total += p;
    line = "";
  }
}
print("checksum " + total + " " + line.len() + "\n");
