print(_version_); print(_versionnumber_ + "," + _intsize_ + "," + _floatsize_ + "," + _charsize_);
print(type(1.5) + type(null) + type(print) + type([])); print(array(3, 0).len());
