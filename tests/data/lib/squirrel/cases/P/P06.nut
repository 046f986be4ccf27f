print(format("[%+d][% d][%#x][%i][%5.1f][%-6.2e][%G][%%]", 5, 5, 255, -3, 3.14159, 1234.5, 0.000001));
print(format("%s|%s", "a", "b", "extra")); print(format("%c%c", 72, 105.9));
print(format("%.3s|%10.3f|%-10d|", "abcdef", 2.0, 7)); print(format("%o %X %u", -1, -1, 4294967295)); print(format("%d", -7.9));
foreach (f in [@() format("%.123f", 1.0), @() format("%f", "x"), @() format("%d", true), @() format("%ld", 1), @() format("abc%"),
               @() format("abc%", 1), @() format(5), @() format("%d", 2147483648.0)])
  try { print(f()); } catch (e) print(e);
print("[" + strip("\v\f x \r") + "]"); local p = split("  a  b ", " "); print(p.len() + ":" + p[0] + p[1]);
