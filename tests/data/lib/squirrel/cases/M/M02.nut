print(sqrt(16)); print(pow(2, 10)); print(fabs(-1.5)); print(atan2(1, 1)); print(PI);
