function who() { return typeof this; }
class A { function test() { return who(); } }
print(A().test()); print(who());
