print(abs(-5) + "," + abs(-2.7) + "," + typeof abs(-2.7));
print(floor(2.7) + "," + typeof floor(2.7) + "," + ceil(2.1));
try { sqrt("x"); } catch (e) print(e);
