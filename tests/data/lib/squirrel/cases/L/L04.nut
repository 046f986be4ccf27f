try { compilestring("local s = 5.tostring();"); } catch (e) print(e);
print((5).tostring() + "!");
