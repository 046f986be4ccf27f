local out = "";
switch (2) { case 1: out += "1"; case 2: out += "2"; case 3: out += "3"; break; default: out += "d"; }
switch ("z") { case "y": out += "y"; default: out += "D"; }
print(out);
