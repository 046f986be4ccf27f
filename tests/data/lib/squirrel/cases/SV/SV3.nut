// After the late registration only clock, time and date of the system library exist.
print(("date" in getroottable()) + " " + ("blob" in getroottable()));
function later() {
  local r = getroottable();
  return ["clock", "time", "date", "getenv", "system", "remove", "rename", "format", "file", "blob", "sqrt", "regexp"]
    .map(@(n) n + "=" + (n in r)).reduce(@(a, b) a + " " + b);
}
