/* The library the load tests take copies of: a working one with these two functions, and
   the stand-in for a library that lacks a function the program calls. */

int norla_load_test_answer(void)
{
    return 42;
}

int norla_load_test_twice(int value)
{
    return 2 * value;
}
