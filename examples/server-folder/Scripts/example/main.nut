// Example game mode: greets players, keeps a count of chat lines, answers a
// few console commands and shows the Vector class and the hashing module.

spawn <- Vector(-1190.0, -380.0, 10.0);
chatLines <- 0;
hashing <- false;

function onScriptLoad() {
  hashing = LoadModule("hashing");
  print("Example mode loaded (hashing module " + (hashing ? "ready" : "missing") + ")");
}

function onScriptUnload() {
  print("Example mode unloaded after " + chatLines + " chat lines");
}

function onServerStart() {
  print("Example mode: spawn point " + spawn + ", " + MAX_PLAYERS + " players at most");
}

function onPlayerJoin(player) {
  print("Example mode: welcome, " + player);
}

function onPlayerChat(player, text) {
  chatLines += 1;
  // A line of only capitals is not passed on.
  if (text != null && text.len() > 3 && text == text.toupper()) return 0;
  return 1;
}

// Console lines the server does not know come here.
function onConsoleInput(command, parameters) {
  switch (command) {
    case "hash":
      if (!hashing) print("The hashing module is not loaded");
      else if (parameters == null) print("Usage: hash <text>");
      else print("md5 " + MD5(parameters) + " sha1 " + SHA1(parameters));
      break;
    case "distance": {
      local point = Vector(0, 0, 0);
      if (parameters != null) {
        local parts = split(parameters, " ");
        if (parts.len() == 3) point = Vector(parts[0].tofloat(), parts[1].tofloat(), parts[2].tofloat());
      }
      print(format("Distance from the spawn point: %.2f", spawn.Distance(point)));
      break;
    }
    default:
      print("Unknown command: " + command);
  }
}
