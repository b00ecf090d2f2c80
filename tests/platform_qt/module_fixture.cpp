// A module for the loader's tests: its one entry tells the test it was loaded.
extern "C" __attribute__((visibility("default"))) int vantorel_tst_entry()
{
    return 42;
}
