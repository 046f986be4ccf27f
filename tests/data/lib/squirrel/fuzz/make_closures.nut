// Writes one closure stream per conformance case into a folder, the seeds of
// the closure-stream and execution fuzzers:
//   sq make_closures.nut closures ../cases/*/*.nut   (run in this folder)
local out = vargv[0];
for (local i = 1; i < vargv.len(); i++) {
  local path = vargv[i];
  local name = path.slice(path.len() - 7 < 0 ? 0 : path.len() - 7, path.len() - 4);
  try {
    local src = file(path, "rb");
    local text = src.readblob(src.len());
    src.close();
    local s = "";
    foreach (b in text) s += b.tochar();
    writeclosuretofile(out + "/" + name + ".cnut", compilestring(s, name + ".nut"));
  } catch (e) {
    print(path + ": " + e + "\n");
  }
}
