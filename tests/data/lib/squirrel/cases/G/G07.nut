x <- "g"; local x = x + "!"; print(x);
{ local x = 5; print(x); }
print(x);
