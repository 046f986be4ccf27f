function gtry() { try { yield 1; throw "in gen"; } catch (e) { yield "caught " + e; } yield 3; }
local gt = gtry(); print(resume gt); print(resume gt); print(resume gt); print(resume gt == null); print(gt.getstatus());
function self_resume() { yield resume ::g2; }
::g2 <- self_resume();
try { resume ::g2; } catch (e) print(e);
local t = { x = 1, f = function() { yield this.x; } };
print(resume t.f());
