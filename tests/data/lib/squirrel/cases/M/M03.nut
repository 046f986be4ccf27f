print(RAND_MAX); srand(1); print(rand()); print(rand());
