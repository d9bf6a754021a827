// tm_nofactory: a library without a factory.
extern "C" __attribute__((visibility("default"))) int NotAFactory() { return 0; }
