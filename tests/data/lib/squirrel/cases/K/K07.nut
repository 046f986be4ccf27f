try { print(typeof TT); } catch (e) print(e);
const TT = 1;
print(TT);
