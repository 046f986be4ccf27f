# hash comment
local a = 1 // line comment
/* block
   comment */ print(a + 1)
