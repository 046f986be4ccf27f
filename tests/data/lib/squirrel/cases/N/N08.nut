print(1 == 1.0); print(2 > 1.5); print("abc" < "abd"); print("10" < "9");
print(null < 0); print(null == false); print(0 == false);
print(1 <=> 2); print(2 <=> 2); print(3 <=> 2.5); print(("b" <=> "a") > 0);
